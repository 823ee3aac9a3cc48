if(TARGET PkgConfig::HTTPLIB)
  zem_bench(bench_shipping SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_shipping.cpp
    DEPS services_shipping engine_store engine_device PkgConfig::HTTPLIB)
endif()
