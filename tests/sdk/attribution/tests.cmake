# The attribution SDK stand-in: switches, start, conversion data to a listener, the parser and
# the install id.
zem_test(sdk_attribution LABEL services FOLDERS sdk/attribution DEPS sdk_attribution engine_store)
