# The fuzz targets: name, then the libraries the target's source needs. Adding a target is
# one line here plus its <name>_fuzz.cpp.
set(ZEM_FUZZ_TARGETS scene store texture remote_config ads feedback privacy social conversion outbox_row)
set(ZEM_FUZZ_DEPS_scene game)
set(ZEM_FUZZ_DEPS_store engine_store engine_device)
set(ZEM_FUZZ_DEPS_texture engine_paint)
set(ZEM_FUZZ_DEPS_remote_config sdk_analytics nlohmann_json::nlohmann_json)
set(ZEM_FUZZ_DEPS_ads services_ads sdk_ads sdk_attribution)
set(ZEM_FUZZ_DEPS_feedback services_review sdk_review)
set(ZEM_FUZZ_DEPS_privacy services_privacy)
set(ZEM_FUZZ_DEPS_social sdk_social)
set(ZEM_FUZZ_DEPS_conversion sdk_attribution nlohmann_json::nlohmann_json)
set(ZEM_FUZZ_DEPS_outbox_row services_shipping nlohmann_json::nlohmann_json)

# zem_fuzz_executable(EXE TARGET MAIN...): the target's code, its support file and a main
# (libFuzzer's, or the replay main).
function(zem_fuzz_executable exe target)
  set(dir ${CMAKE_SOURCE_DIR}/tests/fuzz)
  add_executable(${exe} ${dir}/${target}_fuzz.cpp ${dir}/fuzz_support.cpp ${ARGN})
  target_include_directories(${exe} PRIVATE ${dir})
  target_link_libraries(${exe} PRIVATE ${ZEM_FUZZ_DEPS_${target}})
  target_compile_definitions(${exe} PRIVATE ZEM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  zem_use_pch(${exe})
  set_target_properties(${exe} PROPERTIES ZEM_OPTIMIZED ON)  # the libraries' precompiled header
endfunction()
