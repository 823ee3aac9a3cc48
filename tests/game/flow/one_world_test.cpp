// Everything that changes during a run belongs to its engine: after an engine is destroyed,
// the next one starts from nothing, with no set-up or reset by hand.
#include <gtest/gtest.h>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/device/device.hpp"
#include "engine/device/haptics.hpp"
#include "engine/input/input.hpp"
#include "engine/store/store.hpp"
#include "engine/ui/ui.hpp"
#include "game/flow/zem_state.hpp"
#include "game/flow/zem_storage.hpp"
#include "sdk/analytics/analytics_sdk.hpp"
#include "services/core/vorbel_analytics_manager.hpp"
#include "support/scene_test.hpp"

namespace zem::test {
namespace {

using OneWorldTest = SceneTest;

TEST_F(OneWorldTest, ANewEngineSeesAFreshStoreLogHubSelectionAndAnalytics) {
  // Leave a mark in every piece of the first engine.
  sdk::Analytics::UseStandIn(*engine);
  KeyValueStore::Default().SetInt("k", 1);
  Log::Info("first engine");
  Zem_State::DoAction("main", "start_wash");
  Object& b = engine->CreateObject("Button");
  EventSystem::SetSelected(&b.AddComponent<Button>());
  Zem_Storage& storage = engine->CreateObject("Storage").AddComponent<Zem_Storage>();
  VorbelSDK::VorbelAnalyticsManager::StartLevel(1);
  Zem_State::Vibrate(true);
  ASSERT_EQ(Zem_Storage::code.get(), &storage);
  ASSERT_NE(EventSystem::selected(), nullptr);
  ASSERT_EQ(sdk::Analytics::StandIn(*engine)->Events().size(), 1u);
  ASSERT_EQ(Haptics::Recorded().size(), 1u);
  engine.reset();
  ASSERT_FALSE(Engine::HasCurrent());

  NewEngine();
  const auto otherDir = TempDir("second");
  Device::SetDataDirectory(otherDir.string());
  EXPECT_FALSE(KeyValueStore::Default().Has("k"));
  EXPECT_EQ(KeyValueStore::Default().path(), (otherDir / "store.sqlite3").string());
  EXPECT_TRUE(Log::Captured().empty());
  EXPECT_EQ(Zem_State::stage(), Stages::start);
  EXPECT_EQ(EventSystem::selected(), nullptr);
  EXPECT_EQ(Zem_Storage::code.get(), nullptr);
  EXPECT_EQ(sdk::Analytics::StandIn(*engine), nullptr) << "a new engine has the null implementation";
  EXPECT_TRUE(Haptics::Recorded().empty());
  std::filesystem::remove_all(otherDir);
}

}  // namespace
}  // namespace zem::test
