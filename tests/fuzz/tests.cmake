# Regression tests of the fuzz targets, with any compiler: every input a fuzzer found that
# made a target fail is kept in crashes/<target>/ and replayed as a test of its own; the seed
# inputs are replayed too, so the targets themselves stay working.
include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)

# Kept inputs whose fault is not fixed yet, by file name: the test is there but disabled.
# Each entry says what the input does.
set(ZEM_FUZZ_KNOWN_FAILING)

add_executable(fuzz_seeds ${CMAKE_CURRENT_LIST_DIR}/fuzz_seeds.cpp)
target_link_libraries(fuzz_seeds PRIVATE engine_store engine_device PkgConfig::STB)
target_compile_definitions(fuzz_seeds PRIVATE ZEM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_test(NAME fuzz_seeds COMMAND fuzz_seeds ${CMAKE_CURRENT_BINARY_DIR}/fuzz-seeds)
set_tests_properties(fuzz_seeds PROPERTIES LABELS fuzz FIXTURES_SETUP fuzz_seeds)

foreach(target IN LISTS ZEM_FUZZ_TARGETS)
  zem_fuzz_executable(fuzz_replay_${target} ${target} ${CMAKE_CURRENT_LIST_DIR}/replay_main.cpp)
  if(target STREQUAL "scene")
    file(GLOB seeds CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/*.json ${CMAKE_SOURCE_DIR}/data/levels/*.json)
    add_test(NAME fuzz_${target}_seeds COMMAND fuzz_replay_${target} ${seeds})
  else()
    add_test(NAME fuzz_${target}_seeds COMMAND fuzz_replay_${target} ${CMAKE_CURRENT_BINARY_DIR}/fuzz-seeds/${target})
    set_tests_properties(fuzz_${target}_seeds PROPERTIES FIXTURES_REQUIRED fuzz_seeds)
  endif()
  set_tests_properties(fuzz_${target}_seeds PROPERTIES LABELS fuzz)
  file(GLOB crashes CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/crashes/${target}/*)
  foreach(crash IN LISTS crashes)
    get_filename_component(name ${crash} NAME)
    add_test(NAME fuzz_${target}_${name} COMMAND fuzz_replay_${target} ${crash})
    set_tests_properties(fuzz_${target}_${name} PROPERTIES LABELS fuzz TIMEOUT 120)
    if(name IN_LIST ZEM_FUZZ_KNOWN_FAILING)
      set_tests_properties(fuzz_${target}_${name} PROPERTIES DISABLED TRUE)
    endif()
  endforeach()
endforeach()
