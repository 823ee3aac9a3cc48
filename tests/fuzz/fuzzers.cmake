# libFuzzer builds of the fuzz targets (clang only; configure with -DZEM_FUZZ=ON and
# -DCMAKE_BUILD_TYPE=Fuzz, as scripts/fuzz does): fuzz_<target>, and fuzz_seeds, which writes
# the seed inputs of the targets that have no data files to start from.
include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)
foreach(target IN LISTS ZEM_FUZZ_TARGETS)
  zem_fuzz_executable(fuzz_${target} ${target})
  target_link_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
endforeach()
if(NOT TARGET fuzz_seeds)  # the test build has it too
  add_executable(fuzz_seeds ${CMAKE_CURRENT_LIST_DIR}/fuzz_seeds.cpp)
  target_link_libraries(fuzz_seeds PRIVATE engine_store engine_device PkgConfig::STB)
  target_compile_definitions(fuzz_seeds PRIVATE ZEM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
