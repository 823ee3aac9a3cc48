#pragma once
// The privacy screens of fixtures/privacy_scene.json on a fresh engine, with the ad and
// analytics stand-ins and the engine's recording link opener.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/data/registry.hpp"
#include "engine/data/scene_loader.hpp"
#include "engine/device/device.hpp"
#include "engine/device/links.hpp"
#include "engine/store/store.hpp"
#include "engine/ui/ui.hpp"
#include "engine/ui/ui_types.hpp"
#include "sdk/ads/desktop_ads.hpp"
#include "sdk/analytics/analytics_sdk.hpp"
#include "services/consent/privacy/privacy_types.hpp"
#include "services/consent/privacy/vorbel_privacy_manager.hpp"
#include "services/consent/privacy/vorbel_privacy_ui.hpp"
#include "support/scene_test.hpp"

namespace zem::test {

using VorbelSDK::VorbelPrivacyManager;
using VorbelSDK::VorbelPrivacyUI;

class PrivacyTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    RegisterUiTypes(data::Registry::Global());
    RegisterPrivacyTypes(data::Registry::Global());
    ads = &sdk::Ads::UseStandIn(*engine);
    analytics = &sdk::Analytics::UseStandIn(*engine);
    ASSERT_NE(ads, nullptr);
    ASSERT_NE(analytics, nullptr);
    // The default keeps the consent form hidden; a test that wants it scripts "applies" before
    // initializing.
    Script("does_not_apply");
  }

  // The ad stand-in reports itself initialized at the next frame with this dialog state.
  void Script(const std::string& consentDialogState) {
    std::string error;
    // The state is pasted into the JSON unescaped, so it must contain no quote or backslash.
    auto script = sdk::AdScript::FromJson(
        R"({"initializeSeconds": 0, "consentDialogState": ")" + consentDialogState + R"("})", &error);
    ASSERT_TRUE(script) << error;
    ads->SetScript(*script);
  }

  void Load(const std::string& fixture = "tests/services/consent/privacy/fixtures/privacy_scene.json") {
    data::LoadResult loaded = data::LoadScene(*engine, SourcePath(fixture));
    ASSERT_TRUE(loaded.ok) << loaded.error;
    manager = engine->Find("Privacy")->GetComponent<VorbelPrivacyManager>();
    // The screens are hidden after loading, hence the true, which takes in inactive objects.
    ui = engine->Find("Privacy")->GetComponentInChildren<VorbelPrivacyUI>(true);
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(ui, nullptr);
  }

  Object* Find(const std::string& path) const { return engine->Find("Privacy")->Find(path); }
  // Looks at the whole chain of parents: a page whose own flag is on still counts as hidden while
  // Screens is off.
  bool Active(const std::string& path) const { return Find(path)->activeInHierarchy(); }
  Toggle& ToggleAt(const std::string& path) const { return *Find(path)->GetComponent<Toggle>(); }
  void Click(const std::string& path) const { Find(path)->GetComponent<Button>()->Click(); }

  KeyValueStore& store() const { return KeyValueStore::Default(); }
  // One entry per opened link, in order, each holding the command and its argument.
  std::vector<std::vector<std::string>> Opened() const { return Device::RecordedLinks(*engine)->runs; }

  sdk::DesktopAds* ads = nullptr;
  sdk::DesktopAnalytics* analytics = nullptr;
  VorbelPrivacyManager* manager = nullptr;
  VorbelPrivacyUI* ui = nullptr;
};

}  // namespace zem::test
