# The fuzz targets: name, then the libraries the target's source needs. Adding a target is
# one line here plus its <name>_fuzz.cpp.
set(ZEM_FUZZ_TARGETS scene store texture)
set(ZEM_FUZZ_DEPS_scene game)
set(ZEM_FUZZ_DEPS_store engine_store engine_device)
set(ZEM_FUZZ_DEPS_texture engine_paint)

# zem_fuzz_executable(EXE TARGET MAIN...): the target's code, its support file and a main
# (libFuzzer's, or the replay main).
function(zem_fuzz_executable exe target)
  set(dir ${CMAKE_SOURCE_DIR}/tests/fuzz)
  add_executable(${exe} ${dir}/${target}_fuzz.cpp ${dir}/fuzz_support.cpp ${ARGN})
  target_include_directories(${exe} PRIVATE ${dir})
  target_link_libraries(${exe} PRIVATE ${ZEM_FUZZ_DEPS_${target}})
  target_compile_definitions(${exe} PRIVATE ZEM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  zem_use_pch(${exe})
endfunction()
