# The ad manager on game time with the SDK stand-ins: start-up, interstitials, rewarded
# videos, banners, retries, revenue records, attribution and the deployment settings.
zem_test(services_ads LABEL services FOLDERS services/ads
  DEPS services_ads sdk_ads sdk_attribution sdk_analytics engine_store nlohmann_json::nlohmann_json)
# The default scene in a hidden window: the banner, and a rewarded video from the debug key.
zem_test(services_ads_window LABEL services FOLDERS services/ads/window DEPS app SDL2::SDL2)
