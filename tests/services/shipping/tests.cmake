# The event shipper against a local collector on 127.0.0.1.
if(TARGET PkgConfig::HTTPLIB)
  zem_test(services_shipping LABEL services FOLDERS services/shipping
    DEPS services_shipping services_privacy PkgConfig::HTTPLIB nlohmann_json::nlohmann_json)
else()
  message(STATUS "test services_shipping: cpp-httplib not found, skipped")
endif()
