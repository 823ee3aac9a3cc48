# Leak checking off here: the GL driver stays loaded with its rasterizer threads running at
# exit, and LeakSanitizer's tracer has crashed (signal 11) stopping them after every test had
# passed (a 2-core run). What these programs make is leak-checked in the engine and app tests.
# The review and feedback dialogs, the review flow and its automatic trigger, and feedback
# pages posted to a local server on 127.0.0.1 (the country look-up too).
if(TARGET PkgConfig::HTTPLIB)
  zem_test(services_review LABEL services FOLDERS services/consent/review
    DEPS services_review sdk_review sdk_attribution engine_ui engine_web PkgConfig::HTTPLIB nlohmann_json::nlohmann_json)
else()
  message(STATUS "test services_review: cpp-httplib not found, skipped")
endif()
# Both dialogs of the default scene as a player sees them, drawn offscreen at a phone's size.
# The pictures are kept in $ZEM_REVIEW_PICTURES when it is set.
zem_test(services_review_look LABEL services FOLDERS services/consent/review/look DEPS app PkgConfig::STB
  ENV "ASAN_OPTIONS=detect_leaks=0")  # see above
# The default scene in a hidden window: the debug keys S and F open the dialogs; the feedback
# field takes typed text and a paste.
zem_test(services_review_window LABEL services FOLDERS services/consent/review/window DEPS app SDL2::SDL2
  ENV "ASAN_OPTIONS=detect_leaks=0")  # see above
