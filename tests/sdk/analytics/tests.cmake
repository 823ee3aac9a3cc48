# The analytics stand-in: events, start-up and remote configuration (fetched from local
# servers on 127.0.0.1).
if(TARGET PkgConfig::HTTPLIB)
  zem_test(sdk_analytics LABEL services FOLDERS sdk/analytics
    DEPS sdk_analytics engine_store nlohmann_json::nlohmann_json PkgConfig::HTTPLIB)
else()
  message(STATUS "test sdk_analytics: cpp-httplib not found, skipped")
endif()
