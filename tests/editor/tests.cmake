# The level editor's operations on an engine without a window, and the level files' layout.
zem_test(editor LABEL editor FOLDERS editor DEPS editor nlohmann_json::nlohmann_json)
# The editor in a real window under Xvfb, driven by xdotool: label `window`.
file(GLOB edit_window_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/window/*.cpp)
add_executable(test_editor_window ${edit_window_srcs})
target_link_libraries(test_editor_window PRIVATE editor nlohmann_json::nlohmann_json test_support zem_gtest_main)
target_compile_definitions(test_editor_window PRIVATE ZEM_CLEANER_EXE="$<TARGET_FILE:zem-cleaner>")
add_dependencies(test_editor_window zem-cleaner)
add_test(NAME editor_window COMMAND test_editor_window)
set_tests_properties(editor_window PROPERTIES LABELS "editor;window" TIMEOUT 600 COST 13
  SKIP_RETURN_CODE 77 ENVIRONMENT "SDL_AUDIODRIVER=dummy;ZEM_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
