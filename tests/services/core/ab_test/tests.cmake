# The A/B test manager over the real ad and overlay managers, with a recording ad SDK and a
# recording Java bridge (no VM needed); and the default scene in a game session.
zem_test(services_abtest LABEL services FOLDERS services/core/ab_test
  DEPS services_abtest services_ads services_overlay sdk_ads sdk_analytics sdk_android)
zem_test(services_abtest_game LABEL services FOLDERS services/core/ab_test/game DEPS services_abtest app)
