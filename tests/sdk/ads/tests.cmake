# The ad SDK stand-in: scripted answers on the real clock, the test ads and banners it puts on
# screen, revenue reported to analytics.
zem_test(sdk_ads LABEL services FOLDERS sdk/ads DEPS sdk_ads sdk_analytics engine_ui engine_input)
