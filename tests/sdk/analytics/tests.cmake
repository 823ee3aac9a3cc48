# The analytics stand-in.
zem_test(sdk_analytics LABEL services FOLDERS sdk/analytics DEPS sdk_analytics nlohmann_json::nlohmann_json)
