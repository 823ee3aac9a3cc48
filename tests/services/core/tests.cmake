# The publisher services core: the service base, progress reporting, analytics start-up and
# remote configuration, session tracking.
zem_test(services_core LABEL services FOLDERS services/core DEPS services_core sdk_analytics)
