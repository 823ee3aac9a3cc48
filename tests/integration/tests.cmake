# Against real servers started by the test itself (Debian's clickhouse-server on 127.0.0.1):
# CTest label "integration". Skipped, with a message, where the server is not installed.
if(TARGET PkgConfig::HTTPLIB)
  zem_test(integration LABEL integration FOLDERS integration
    DEPS app engine_store PkgConfig::HTTPLIB nlohmann_json::nlohmann_json)
  if(TARGET test_integration)
    target_compile_definitions(test_integration PRIVATE ZEM_CLEANER_EXE="$<TARGET_FILE:zem-cleaner>")
    add_dependencies(test_integration zem-cleaner)
    set_tests_properties(integration PROPERTIES TIMEOUT 600)
  endif()
else()
  message(STATUS "test integration: cpp-httplib not found, skipped")
endif()
