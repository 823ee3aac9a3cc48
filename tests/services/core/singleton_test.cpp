// The service base: one live instance per service class, survival across scene loads, the
// service log line, an absent instance, and the player id.
#include "services/core/singleton.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/data/registry.hpp"
#include "engine/data/scene_loader.hpp"
#include "engine/store/device_identifier.hpp"
#include "engine/store/store.hpp"
#include "scene_test.hpp"
#include "services/core/player_id.hpp"

namespace zem::test {
namespace {

using VorbelSDK::Singleton;

// OnAwake calls and starts per object name, across engines of one test.
std::map<std::string, int> gAwakes, gStarts;

// Counts its hooks per object name. A newcomer turned away by the base never reaches OnAwake, so a
// name missing from gAwakes means that the object did not get the slot.
class TestService : public Singleton<TestService> {
 public:
  ZEM_COMPONENT(TestService);
  static void Describe(data::TypeBuilder<TestService>& t) { DescribeBase(t); }
  void OnStart() override { ++gStarts[object().name()]; }
  // Takes raw pointers, not strings, so that a test can pass null as a message and see what the
  // log line becomes.
  void Say(const char* info, const char* warning, const char* error) {
    Log(info);
    Warning(warning);
    Error(error);
  }

 protected:
  void OnAwake() override { ++gAwakes[object().name()]; }
};

class OtherService : public Singleton<OtherService> {
 public:
  ZEM_COMPONENT(OtherService);
  static void Describe(data::TypeBuilder<OtherService>& t) { DescribeBase(t); }

 protected:
  // The prefix keeps these counts apart from TestService's, since both classes write to the same
  // map under the object's name.
  void OnAwake() override { ++gAwakes["other:" + object().name()]; }
};

// Not registered: its class name comes from the C++ type.
class Unregistered : public Singleton<Unregistered> {
 public:
  void Say(const std::string& s) { Log(s); }
};

// A second component on a service's object.
class Passenger : public Component {
 public:
  ZEM_COMPONENT(Passenger);
  // Shares an object with a service, so a missing start here shows that the whole object was
  // destroyed and not just the service component.
  void OnStart() override { ++gStarts["passenger:" + object().name()]; }
};

class SingletonTest : public SceneTest {
 protected:
  // Scene text names components by type, so the three used there are registered before a test
  // loads anything. The count maps are globals that outlive the fixture; without the clearing, an
  // earlier test in the same process would add to the exact maps compared here.
  void SetUp() override {
    SceneTest::SetUp();
    auto& r = data::Registry::Global();
    r.Register<TestService>();
    r.Register<OtherService>();
    r.Register<Passenger>();
    gAwakes.clear();
    gStarts.clear();
  }

  // A failed ASSERT_TRUE returns from this helper only; the calling test carries on after it.
  void Load(const std::string& text) {
    const data::LoadResult r = data::LoadSceneText(*engine, text, "test.json");
    ASSERT_TRUE(r.ok) << r.error;
  }

  // Builds one object holding a service and a Passenger. Service("kept", true) gives {"name":
  // "kept", "components": [{"type": "TestService", "dontDestroyOnLoad": true}, {"type":
  // "Passenger"}]}. The name goes in unescaped, so it must not hold quotes or backslashes.
  static std::string Service(const std::string& name, bool survive, const std::string& type = "TestService") {
    return R"({"name": ")" + name + R"(", "components": [{"type": ")" + type + R"(", "dontDestroyOnLoad": )" +
           (survive ? "true" : "false") + R"(}, {"type": "Passenger"}]})";
  }
  // The caller puts the commas between objects.
  static std::string Scene(const std::string& objects) { return R"({"objects": [)" + objects + "]}"; }
};

TEST_F(SingletonTest, SecondInstanceOfAServiceIsDestroyedWithoutItsAwake) {
  Load(Scene(Service("first", false) + "," + Service("second", false) + "," + Service("other", false, "OtherService")));
  TestService* instance = TestService::Instance();
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->object().name(), "first");
  // Looked up before the first Step, so the removal has to happen within the load itself.
  Object* second = engine->Find("second");
  EXPECT_EQ(second, nullptr);  // destroyed at once: no longer found
  Step(2);
  // The maps are compared whole: an entry appears only when a hook runs, so "second" must be
  // absent, not zero.
  EXPECT_EQ(gAwakes, (std::map<std::string, int>{{"first", 1}, {"other:other", 1}}));
  // The newcomer's whole object went: neither the service nor its passenger ever started.
  EXPECT_EQ(gStarts, (std::map<std::string, int>{{"first", 1}, {"passenger:first", 1}, {"passenger:other", 1}}));
  ASSERT_NE(OtherService::Instance(), nullptr);  // another class has its own slot
  EXPECT_EQ(OtherService::Instance()->object().name(), "other");
  EXPECT_EQ(engine->roots().size(), 2u);
}

struct SurviveCase {
  const char* name;
  bool survive;
  const char* instanceAfter;          // the object holding the slot after the second load
  std::map<std::string, int> awakes;  // OnAwake calls over both loads
};

class SingletonSurviveTest : public SingletonTest, public ::testing::WithParamInterface<SurviveCase> {};

// With survive true, "kept" still holds the slot when "copy" arrives, so "copy" is destroyed and
// only "kept" awakes. With false, "kept" goes with its scene and "copy" takes the free slot,
// giving one awake each. Either way one root is left.
TEST_P(SingletonSurviveTest, SceneLoadKeepsOrReplacesTheInstance) {
  const SurviveCase& c = GetParam();
  Load(Scene(Service("kept", c.survive)));
  Step();
  Load(Scene(Service("copy", c.survive)));  // the next scene holds the service again
  Step();
  ASSERT_NE(TestService::Instance(), nullptr);
  EXPECT_EQ(TestService::Instance()->object().name(), c.instanceAfter);
  EXPECT_EQ(gAwakes, c.awakes);
  EXPECT_EQ(engine->roots().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Loads, SingletonSurviveTest,
                         ::testing::Values(SurviveCase{"Survives", true, "kept", {{"kept", 1}}},
                                           SurviveCase{"DiesWithItsScene", false, "copy", {{"kept", 1}, {"copy", 1}}}),
                         [](const ::testing::TestParamInfo<SurviveCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(SingletonTest, LinesCarryTheClassNameInBoldBracketsAndTheObjectAsContext) {
  Load(Scene(Service("svc", false)));
  // Drops whatever the load logged, so that indices 0 to 2 are the three lines from Say.
  Log::ClearCapture();
  TestService::Instance()->Say("hello", "careful", nullptr);
  const auto lines = Log::Captured();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "<b>[TestService]</b> hello");
  EXPECT_EQ(lines[0].level, LogLevel::Info);
  EXPECT_EQ(lines[0].context, "svc");
  EXPECT_EQ(lines[1].text, "<b>[TestService]</b> careful");
  EXPECT_EQ(lines[1].level, LogLevel::Warning);
  EXPECT_EQ(lines[2].text, "<b>[TestService]</b> ");  // an absent message
  EXPECT_EQ(lines[2].level, LogLevel::Error);

  // Added directly in code, because an unregistered type cannot be named in scene text.
  auto& u = engine->CreateObject("plain").AddComponent<Unregistered>();
  Log::ClearCapture();
  u.Say("x");
  EXPECT_EQ(Log::CapturedTexts(), std::vector<std::string>{"<b>[Unregistered]</b> x"});
}

TEST_F(SingletonTest, AbsentInstanceIsOneErrorLineAndNull) {
  EXPECT_EQ(TestService::Instance(), nullptr);
  ASSERT_EQ(Log::Captured().size(), 1u);
  EXPECT_EQ(Log::Captured()[0].level, LogLevel::Error);
  EXPECT_NE(Log::Captured()[0].text.find("TestService"), std::string::npos);

  Load(Scene(Service("svc", false)));
  ASSERT_NE(TestService::Instance(), nullptr);
  TestService::Instance()->object().Destroy();  // a destroyed instance counts as absent
  // Cleared after the destroy, so the single line counted below comes from the failed lookup
  // alone.
  Log::ClearCapture();
  EXPECT_EQ(TestService::Instance(), nullptr);
  EXPECT_EQ(Log::Captured().size(), 1u);
}

TEST_F(SingletonTest, PlayerIdIsTheDeviceIdentifierReadOnce) {
  const std::string id = VorbelSDK::PlayerID::ID();
  EXPECT_EQ(id, Device::Identifier());
  EXPECT_FALSE(id.empty());
  // Overwrites the stored identifier after the first read; an ID() that went back to the store
  // would now return "changed".
  KeyValueStore::Default().SetString(Device::kDeviceIdentifierKey, "changed");
  EXPECT_EQ(VorbelSDK::PlayerID::ID(), id);
}

}  // namespace
}  // namespace zem::test
