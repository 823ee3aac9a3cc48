# Level progress reporting.
zem_test(services_core LABEL services FOLDERS services/core DEPS services_core sdk_analytics)
