# The whole game played by the autoplay bot, headless, on the default scene; the program
# itself started, signalled and killed; runs recorded and replayed.
zem_test(e2e LABEL e2e FOLDERS e2e DEPS app nlohmann_json::nlohmann_json SDL2::SDL2)
if(TARGET test_e2e)
  target_compile_definitions(test_e2e PRIVATE ZEM_CLEANER_EXE="$<TARGET_FILE:zem-cleaner>")
  add_dependencies(test_e2e zem-cleaner)
endif()
# The version line: the project's version and the commit it was built from.
add_test(NAME version COMMAND zem-cleaner --version)
string(REPLACE "." "\\." version_re "${PROJECT_VERSION}")
set_tests_properties(version PROPERTIES LABELS e2e
  PASS_REGULAR_EXPRESSION "^zem-cleaner ${version_re} \\(commit ([0-9a-f]+(-dirty)?|unknown)\\)\n$")

# The program in a real window under Xvfb at phone sizes, the bot playing every level: one
# CTest entry per size, so they run side by side. They draw every frame in software for a
# minute or two, so they also carry the label `window` (ctest -LE window leaves them out).
file(GLOB window_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/e2e/window/*.cpp)
add_executable(test_e2e_window ${window_srcs})
target_link_libraries(test_e2e_window PRIVATE app nlohmann_json::nlohmann_json test_support zem_gtest_main)
target_compile_definitions(test_e2e_window PRIVATE ZEM_CLEANER_EXE="$<TARGET_FILE:zem-cleaner>")
add_dependencies(test_e2e_window zem-cleaner)
# 720x1280_gles: drawn with OpenGL ES 3.0, as on a phone.
foreach(size 720x1280 1080x2400 720x1280_gles)
  add_test(NAME e2e_window_${size} COMMAND test_e2e_window --gtest_filter=*/${size})
  set_tests_properties(e2e_window_${size} PROPERTIES LABELS "e2e;window" TIMEOUT 900
    SKIP_RETURN_CODE 77 ENVIRONMENT "SDL_AUDIODRIVER=dummy;ZEM_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endforeach()
# --frames N in a window: exactly N frames.
add_test(NAME e2e_window_frames COMMAND test_e2e_window --gtest_filter=FramesAsked.*)
set_tests_properties(e2e_window_frames PROPERTIES LABELS "e2e;window" TIMEOUT 300
  SKIP_RETURN_CODE 77 ENVIRONMENT "SDL_AUDIODRIVER=dummy;ZEM_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
# Drags aimed at the bin with a real mouse (xdotool) in a 540 x 960 window: every item of the
# first level, the pointer ending on the bin's mouth or the item drawn over it, at three speeds.
add_test(NAME e2e_window_drag COMMAND test_e2e_window --gtest_filter=Aims/WindowDragTest.*)
set_tests_properties(e2e_window_drag PROPERTIES LABELS "e2e;window" TIMEOUT 900
  SKIP_RETURN_CODE 77 ENVIRONMENT "SDL_AUDIODRIVER=dummy;ZEM_SOURCE_DIR=${CMAKE_SOURCE_DIR}")

# Installs this build tree into a temporary prefix and plays a level with the installed program
# from another working directory.
add_test(NAME install COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/install_test.sh ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR})
set_tests_properties(install PROPERTIES LABELS e2e TIMEOUT 300
  ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")

# The game killed at random moments and at random save writes, many times over on one data
# directory: the real executable, with a preloaded library that does the killing.
zem_test(e2e_kill LABEL e2e FOLDERS e2e/kill DEPS nlohmann_json::nlohmann_json)
add_library(zem_kill_shim MODULE ${CMAKE_CURRENT_LIST_DIR}/kill/kill_shim.c)
target_compile_options(zem_kill_shim PRIVATE -fno-sanitize=all)  # loaded before any sanitizer runtime
target_link_libraries(zem_kill_shim PRIVATE ${CMAKE_DL_LIBS})
add_dependencies(test_e2e_kill zem-cleaner zem_kill_shim)
target_compile_definitions(test_e2e_kill PRIVATE ZEM_GAME_EXE="$<TARGET_FILE:zem-cleaner>"
                                                 ZEM_KILL_SHIM="$<TARGET_FILE:zem_kill_shim>")

# The longest tests start first where CTest has no timings of its own yet (a fresh tree): a
# minute or more in a window each, mostly waiting on real time, so the short ones fill the
# other slots beside them. Seconds on a 2-core machine.
set_tests_properties(e2e_window_drag PROPERTIES COST 95)
set_tests_properties(e2e_window_1080x2400 PROPERTIES COST 60)
set_tests_properties(e2e_window_720x1280 e2e_window_720x1280_gles PROPERTIES COST 42)
set_tests_properties(e2e PROPERTIES COST 20)
