# Precompiled headers: the standard library, glm and nlohmann/json (which nearly every source
# reaches through the engine's headers) compiled once per build tree, and GoogleTest and
# GoogleMock once more for the tests. They take about a third of the compile time of the tree
# otherwise. ZEM_PCH=OFF builds without them, which also shows a source that forgot an include.
option(ZEM_PCH "Precompile the standard and third-party headers most sources include" ON)

set(zem_pch_headers
    <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring>
    <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <set> <sstream> <string>
    <string_view> <thread> <type_traits> <unordered_map> <utility> <vector>
    <glm/glm.hpp> <glm/gtc/matrix_transform.hpp> <glm/gtc/quaternion.hpp> <glm/gtx/quaternion.hpp>
    <nlohmann/json.hpp>)

# The owners of the two headers: targets of one empty source each, so that every other target
# takes its header from them (REUSE_FROM) instead of compiling its own.
if(ZEM_PCH)
  # clang rejects a precompiled header when a header it read has a new time stamp; a package
  # reinstalled during the build touches its headers without changing them, so compare contents.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fpch-validate-input-files-content>)
  endif()
  add_library(zem_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/pch/empty.cpp)
  target_link_libraries(zem_pch PRIVATE glm::glm nlohmann_json::nlohmann_json)
  target_precompile_headers(zem_pch PRIVATE ${zem_pch_headers})
endif()

# zem_use_pch(TARGET [test]): TARGET's C++ sources include the precompiled header (the tests'
# one with `test`).
function(zem_use_pch target)
  if(NOT ZEM_PCH)
    return()
  endif()
  if(ARGV1 STREQUAL "test")
    if(NOT TARGET zem_test_pch)
      add_library(zem_test_pch OBJECT ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/pch/empty.cpp)
      target_link_libraries(zem_test_pch PRIVATE glm::glm nlohmann_json::nlohmann_json GTest::gtest GTest::gmock)
      target_compile_definitions(zem_test_pch PRIVATE ZEM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
      target_precompile_headers(zem_test_pch PRIVATE ${zem_pch_headers} <gtest/gtest.h> <gmock/gmock.h>)
    endif()
    target_precompile_headers(${target} REUSE_FROM zem_test_pch)
  else()
    target_precompile_headers(${target} REUSE_FROM zem_pch)
  endif()
endfunction()
