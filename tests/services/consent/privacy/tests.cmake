# Leak checking off here: the GL driver stays loaded with its rasterizer threads running at
# exit, and LeakSanitizer's tracer has crashed (signal 11) stopping them after every test had
# passed (a 2-core run). What these programs make is leak-checked in the engine and app tests.
# The privacy consent manager and its screens on a small scene, with the ad and analytics
# stand-ins and a recording link opener.
zem_test(services_privacy LABEL services FOLDERS services/consent/privacy
  DEPS services_privacy sdk_ads sdk_analytics engine_store engine_ui engine_device nlohmann_json::nlohmann_json)
# The shipped scene's privacy pages, tapped through the game's session, and their pictures.
zem_test(services_privacy_scene LABEL services FOLDERS services/consent/privacy/scene DEPS app
  ENV "ASAN_OPTIONS=detect_leaks=0")  # see above
