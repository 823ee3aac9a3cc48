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
zem_test(services_review_look LABEL services FOLDERS services/consent/review/look DEPS app PkgConfig::STB)
# The default scene in a hidden window: the debug keys S and F open the dialogs; the feedback
# field takes typed text and a paste.
zem_test(services_review_window LABEL services FOLDERS services/consent/review/window DEPS app SDL2::SDL2)
