# The whole game played by the autoplay bot, headless, on the default scene; the program
# itself started, signalled and killed; runs recorded and replayed.
zem_test(e2e LABEL e2e FOLDERS e2e DEPS app nlohmann_json::nlohmann_json SDL2::SDL2)
if(TARGET test_e2e)
  target_compile_definitions(test_e2e PRIVATE ZEM_CLEANER_EXE="$<TARGET_FILE:zem-cleaner>")
  add_dependencies(test_e2e zem-cleaner)
endif()
