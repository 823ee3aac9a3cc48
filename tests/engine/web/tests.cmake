# Web requests against local servers on 127.0.0.1.
if(TARGET PkgConfig::HTTPLIB)
  zem_test(engine_web LABEL services FOLDERS engine/web DEPS engine_web PkgConfig::HTTPLIB)
else()
  message(STATUS "test engine_web: cpp-httplib not found, skipped")
endif()
