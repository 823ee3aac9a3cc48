include(${CMAKE_CURRENT_LIST_DIR}/pch.cmake)

# zem_library(NAME FOLDERS folder... [EXCLUDE folder...] DEPS ...): one library per source
# folder. Each target sees only its own folders and those of the targets it links, through a
# private include tree of links, so an include against the dependency direction fails to
# build. EXCLUDE leaves out sub-folders that are libraries of their own.
function(zem_library name)
  cmake_parse_arguments(A "" "" "FOLDERS;EXCLUDE;DEPS;PRIVATE_DEPS" ${ARGN})
  set(srcs)
  set(inc ${CMAKE_BINARY_DIR}/include/${name})
  foreach(folder IN LISTS A_FOLDERS)
    file(GLOB_RECURSE s CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
    foreach(excluded IN LISTS A_EXCLUDE)
      list(FILTER s EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/src/${excluded}/")
    endforeach()
    list(APPEND srcs ${s})
    get_filename_component(parent ${inc}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT EXISTS ${inc}/${folder})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${folder} ${inc}/${folder} SYMBOLIC)
    endif()
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${inc})
    target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
    zem_use_pch(${name})
  else()  # folder not written yet
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${inc})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
endfunction()

# zem_test(NAME LABEL label FOLDERS tests/... DEPS ...): one test executable under CTest.
function(zem_test name)
  cmake_parse_arguments(A "" "LABEL" "FOLDERS;DEPS;ENV" ${ARGN})
  set(srcs)
  foreach(folder IN LISTS A_FOLDERS)
    file(GLOB s CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp)
    list(APPEND srcs ${s})
  endforeach()
  if(NOT srcs)  # declared before its sources landed
    message(STATUS "test ${name}: no sources yet, skipped")
    return()
  endif()
  add_executable(test_${name} ${srcs})
  target_link_libraries(test_${name} PRIVATE ${A_DEPS} test_support zem_gtest_main GTest::gmock)
  target_compile_definitions(test_${name} PRIVATE ZEM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  zem_use_pch(test_${name} test)
  add_test(NAME ${name} COMMAND test_${name})
  # A program whose tests passed but skipped some (GTEST_SKIP) counts as skipped (tests/support/
  # main); matching "[  SKIPPED ]" in the output instead would also count a failure as a skip.
  set_tests_properties(${name} PROPERTIES LABELS "${A_LABEL}" TIMEOUT 900 SKIP_RETURN_CODE 77
    ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;ZEM_SOURCE_DIR=${CMAKE_SOURCE_DIR};${A_ENV}")
endfunction()
