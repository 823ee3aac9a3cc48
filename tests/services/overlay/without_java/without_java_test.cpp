// The overlay where there is no Java (the desktop game's bridge): creating the instance fails,
// the failure is remembered and repeated without a second try, Launch carries it in its
// result, and the manager's Initialize stops at its first step with one error line.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "app/game_session.hpp"
#include "engine/data/registry.hpp"
#include "engine/data/scene_loader.hpp"
#include "scene_test.hpp"
#include "sdk/android/java_bridge.hpp"
#include "services/core/service_types.hpp"
#include "services/overlay/oskin.hpp"
#include "services/overlay/overlay_types.hpp"
#include "services/overlay/vorbel_oskin_manager.hpp"

namespace zem::test {
namespace {

using VorbelSDK::Oskin;
using VorbelSDK::OverlaySide;
using VorbelSDK::VorbelOskinManager;

// The none bridge, counting what it is asked (for the whole process).
std::atomic<int> gBridgeCalls{0};
class CountingNoJava : public sdk::NoneJavaBridge {
 public:
  sdk::JavaObject NewObject(const std::string& c, const sdk::JavaArgs& a) override {
    ++gBridgeCalls;
    return NoneJavaBridge::NewObject(c, a);
  }
  sdk::JavaValue GetStatic(const std::string& c, const std::string& f) override {
    ++gBridgeCalls;
    return NoneJavaBridge::GetStatic(c, f);
  }
  sdk::JavaValue CallStatic(const std::string& c, const std::string& m, const sdk::JavaArgs& a) override {
    ++gBridgeCalls;
    return NoneJavaBridge::CallStatic(c, m, a);
  }
  sdk::JavaObject NewProxy(std::shared_ptr<sdk::JavaProxy> p) override {
    ++gBridgeCalls;
    return NoneJavaBridge::NewProxy(p);
  }
};

const std::string kNoJava = "there is no Java on this platform: cannot make com.vorbel.oskin.Oskin";

class OskinWithoutJava : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    RegisterServiceTypes(data::Registry::Global());
    RegisterOverlayTypes(data::Registry::Global());
    sdk::Java::Use(*engine, std::make_unique<CountingNoJava>());
  }
  template <class F>
  std::string Failure(F&& f) {
    try {
      f();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no exception";
  }
  std::vector<std::string> Errors() {
    std::vector<std::string> out;
    for (const LogLine& l : Log::Captured())
      if (l.level == LogLevel::Error) out.push_back(l.text);
    return out;
  }
};

TEST_F(OskinWithoutJava, TheFailureIsRememberedAndRepeated) {
  EXPECT_EQ(Failure([] { Oskin::SetOverlaySide(OverlaySide::right); }), kNoJava);
  const int asked = gBridgeCalls;
  EXPECT_LE(asked, 1);  // at most the one creation of the process
  EXPECT_EQ(Failure([] { Oskin::SetOverlayTopPadding(80); }), kNoJava);
  EXPECT_EQ(Failure([] { Oskin::SubscribeToEvents([](const std::string&) {}); }), kNoJava);
  EXPECT_EQ(Failure([] { Oskin::Close(); }), kNoJava);
  VorbelSDK::Pending<bool> launch = Oskin::Launch();  // does not throw: its result carries it
  ASSERT_TRUE(launch.IsComplete());
  EXPECT_TRUE(launch.Failed());
  EXPECT_EQ(Failure([&] { launch.Get(); }), kNoJava);
  EXPECT_EQ(gBridgeCalls, asked);  // nothing was tried again
  EXPECT_TRUE(Errors().empty());   // the operations themselves log nothing
}

TEST_F(OskinWithoutJava, InitializeStopsAtTheFirstStepWithOneErrorLine) {
  const data::LoadResult r = data::LoadSceneText(*engine, R"({"objects": [
      {"name": "VorbelOskin", "components": [{"type": "VorbelOskinManager", "initializeByDefault": true,
                                              "overlaySide": "right"}]}]})",
                                                 "overlay.json");
  ASSERT_TRUE(r.ok) << r.error;
  const std::string line =
      "<b>[VorbelOskinManager]</b> Initialize: setting the overlay side failed, so the overlay "
      "is not started: " +
      kNoJava;
  EXPECT_EQ(Errors(), std::vector<std::string>{line});
  auto* manager = engine->Find("VorbelOskin")->GetComponent<VorbelOskinManager>();
  EXPECT_FALSE(manager->object().surviveSceneLoads());  // step 5 did not run

  const int asked = gBridgeCalls;
  manager->Initialize();  // every call fails the same way, once more
  EXPECT_EQ(Errors(), (std::vector<std::string>{line, line}));
  EXPECT_EQ(gBridgeCalls, asked);
  EXPECT_FALSE(manager->object().surviveSceneLoads());
}

TEST_F(OskinWithoutJava, TheDesktopGameCarriesTheManagerAndItStopsAtTheFirstStep) {
  engine.reset();  // the session makes its own
  app::SessionOptions options;
  options.dataDir = dataDir.string();
  options.logToStderr = false;
  options.captureLog = true;
  std::string error;
  auto session = app::GameSession::Open(options, &error);
  ASSERT_TRUE(session) << error;
  auto* manager = VorbelOskinManager::Instance();
  ASSERT_TRUE(manager);
  EXPECT_TRUE(Errors().empty());  // the scene leaves the start to the A/B test
  manager->Initialize();
  const auto errors = Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Initialize: setting the overlay side failed"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("there is no Java on this platform"), std::string::npos) << errors[0];
}

}  // namespace
}  // namespace zem::test
