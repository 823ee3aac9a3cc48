# The whole game played by the autoplay bot, headless, on the default scene.
zem_test(e2e LABEL e2e FOLDERS e2e DEPS app nlohmann_json::nlohmann_json)
# The game killed at random moments and at random save writes, many times over on one data
# directory: the real executable, with a preloaded library that does the killing.
zem_test(e2e_kill LABEL e2e FOLDERS e2e/kill DEPS nlohmann_json::nlohmann_json)
add_library(zem_kill_shim MODULE ${CMAKE_CURRENT_LIST_DIR}/kill/kill_shim.c)
target_compile_options(zem_kill_shim PRIVATE -fno-sanitize=all)  # loaded before any sanitizer runtime
target_link_libraries(zem_kill_shim PRIVATE ${CMAKE_DL_LIBS})
add_dependencies(test_e2e_kill zem-cleaner zem_kill_shim)
target_compile_definitions(test_e2e_kill PRIVATE ZEM_GAME_EXE="$<TARGET_FILE:zem-cleaner>"
                                                 ZEM_KILL_SHIM="$<TARGET_FILE:zem_kill_shim>")
