# The program fetching its remote configuration from local servers on 127.0.0.1: what a run
# writes about the address, and a run that ends before the answer.
if(TARGET PkgConfig::HTTPLIB)
  zem_test(e2e_remote LABEL e2e FOLDERS e2e/remote DEPS app PkgConfig::HTTPLIB)
else()
  message(STATUS "test e2e_remote: cpp-httplib not found, skipped")
endif()
