#pragma once
// The ad manager on a fresh engine with the SDK stand-ins (or recording fakes), stepped with a
// fixed frame delta of 1/8 s so that game and real times add up exactly.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "sdk/ads/desktop_ads.hpp"
#include "sdk/analytics/analytics_sdk.hpp"
#include "sdk/attribution/desktop_attribution.hpp"
#include "services/ads/vorbel_advertising_manager.hpp"
#include "support/scene_test.hpp"

namespace zem::test {

using VorbelSDK::VorbelAdvertisingManager;
using RewardType = VorbelAdvertisingManager::RewardedVideoAdType;
using Kind = sdk::DesktopAds::Request::Kind;

constexpr float kDelta = 0.125f;

class AdsManagerTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    ads = &sdk::Ads::UseStandIn(*engine);
    attribution = &sdk::Attribution::UseStandIn(*engine);
    sdk::Analytics::UseStandIn(*engine);
    ASSERT_NE(ads, nullptr);
    ASSERT_NE(attribution, nullptr);
    Script(R"({"initializeSeconds": 0, "loadSeconds": 0, "countdownSeconds": 1, "headlessCloseSeconds": 1})");
  }

  void Script(const std::string& json) {
    std::string error;
    auto script = sdk::AdScript::FromJson(json, &error);
    ASSERT_TRUE(script) << error;
    ads->SetScript(*script);
  }

  // A manager on its own object; configure runs before its start notification.
  VorbelAdvertisingManager& Make(const std::function<void(VorbelAdvertisingManager&)>& configure = {}) {
    auto& m = engine->CreateObject("Ads").AddComponent<VorbelAdvertisingManager>();
    if (configure) configure(m);
    return m;
  }
  // The usual units, interstitials and banners started with the SDK.
  VorbelAdvertisingManager& MakeStarted(const std::function<void(VorbelAdvertisingManager&)>& configure = {}) {
    VorbelAdvertisingManager& m = Make([&](VorbelAdvertisingManager& m) {
      m.RewardedVideoAdUnitAndroid = "rew";
      m.InterstitialAdUnitAndroid = "int";
      m.BannerAdUnitAndroid = "ban";
      m.initializeByDefault = true;
      if (configure) configure(m);
    });
    RunUntilUp();
    return m;
  }
  void RunUntilUp() {
    ASSERT_TRUE(engine->RunUntil([&] { return ads->IsInitialized(); }, 100, kDelta));
  }
  void Run(int frames) { engine->RunFrames(frames, kDelta); }
  bool RunUntil(const std::function<bool()>& pred, int frames = 4000) { return engine->RunUntil(pred, frames, kDelta); }

  std::size_t Asked(Kind kind) const { return ads->Requests(kind).size(); }
  std::vector<std::string> Lines() const { return Log::CapturedTexts(); }

  sdk::DesktopAds* ads = nullptr;
  sdk::DesktopAttribution* attribution = nullptr;
};

}  // namespace zem::test
