# The social SDK stand-in: its settings and its script.
zem_test(sdk_social LABEL services FOLDERS sdk/social DEPS sdk_social)
