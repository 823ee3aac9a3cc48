# Leak checking off here: the GL driver stays loaded with its rasterizer threads running at
# exit, and LeakSanitizer's tracer has crashed (signal 11) stopping them after every test had
# passed (a 2-core run). What these programs make is leak-checked in the engine and app tests.
# The ad manager on game time with the SDK stand-ins: start-up, interstitials, rewarded
# videos, banners, retries, revenue records, attribution and the deployment settings.
zem_test(services_ads LABEL services FOLDERS services/ads
  DEPS services_ads sdk_ads sdk_attribution sdk_analytics engine_store nlohmann_json::nlohmann_json)
# The default scene in a hidden window: the banner, and a rewarded video from the debug key.
zem_test(services_ads_window LABEL services FOLDERS services/ads/window DEPS app SDL2::SDL2
  ENV "ASAN_OPTIONS=detect_leaks=0")  # see above
