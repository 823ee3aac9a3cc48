#pragma once
// A scene test whose engine uses the JNI bridge over the fake overlay plug-in (Java classes in
// java/: com.vorbel.oskin.Oskin, the player class and its activity, and FakeOverlay, which
// records the plug-in's calls and answers as told), the analytics stand-in, and a manual
// timer for launch time limits, so that ten seconds pass when the test says so.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/data/registry.hpp"
#include "scene_test.hpp"
#include "sdk/analytics/analytics_sdk.hpp"
#include "sdk/android_jni/test_vm.hpp"
#include "services/core/service_types.hpp"
#include "services/overlay/delay_timer.hpp"
#include "services/overlay/oskin.hpp"
#include "services/overlay/overlay_types.hpp"

namespace zem::test {

class OverlayTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    RegisterServiceTypes(data::Registry::Global());
    RegisterOverlayTypes(data::Registry::Global());
    auto bridge = TestJavaBridge();
    ASSERT_TRUE(bridge);
    java = bridge.get();
    sdk::Java::Use(*engine, std::move(bridge));
    sdk::Analytics::Use(*engine, std::make_unique<sdk::DesktopAnalytics>());
    timer = std::make_shared<VorbelSDK::DelayTimer>(VorbelSDK::DelayTimer::Time::Manual);
    VorbelSDK::Oskin::UseTimer(timer);
    Fake("reset");
  }
  void TearDown() override {
    if (java) Fake("reset");
    VorbelSDK::Oskin::UseTimer(nullptr);
    timer.reset();
    SceneTest::TearDown();
  }

  // A static method of FakeOverlay.
  sdk::JavaValue Fake(const std::string& method, const sdk::JavaArgs& args = {}) {
    return java->CallStatic("zem.test.overlay.FakeOverlay", method, args);
  }
  std::string FakeText(const std::string& method, const sdk::JavaArgs& args = {}) {
    return std::get<std::string>(Fake(method, args));
  }
  int FakeCount(const std::string& method) { return std::get<std::int32_t>(Fake(method)); }
  // The plug-in's calls so far, joined by ';'.
  std::string Calls() { return FakeText("calls"); }
  // Answers launch number index from a plug-in thread and waits for it.
  void Answer(int index, bool isSuccess) { EXPECT_EQ(FakeText("answer", {index, isSuccess}), ""); }

  sdk::DesktopAnalytics& analytics() { return *sdk::Analytics::StandIn(*engine); }

  sdk::JniJavaBridge* java = nullptr;
  std::shared_ptr<VorbelSDK::DelayTimer> timer;
};

}  // namespace zem::test
