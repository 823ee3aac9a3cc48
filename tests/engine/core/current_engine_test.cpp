// Which engine the static names reach: making an engine never makes it current; a frame and
// an explicit scope do, for their length; state goes in its declared order.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/engine_static.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"

namespace zem::test {
namespace {

// Records which engine the static names reach while a frame runs.
class SeesCurrent : public Component {
 public:
  ZEM_COMPONENT(SeesCurrent);
  void OnFrame() override { seen = StaticEngine(); }
  Engine* seen = nullptr;
};

TEST(CurrentEngine, MakingAnEngineLeavesNoneCurrentAFrameAndAScopeMakeIt) {
  ASSERT_EQ(StaticEngine(), nullptr);
  Engine first;
  EXPECT_EQ(StaticEngine(), nullptr) << "a new engine is not current, even with none current";
  auto& seen = first.CreateObject("probe").AddComponent<SeesCurrent>();
  first.RunFrame(1.0f / 60);
  EXPECT_EQ(seen.seen, &first) << "inside its frame";
  EXPECT_EQ(StaticEngine(), nullptr) << "and none again after it";
  {
    Engine::CurrentScope outer(first);
    EXPECT_EQ(StaticEngine(), &first);
    {
      Engine second;
      EXPECT_EQ(StaticEngine(), &first) << "making another leaves the caller's";
      auto& probe = second.CreateObject("probe").AddComponent<SeesCurrent>();
      second.RunFrame(1.0f / 60);
      EXPECT_EQ(probe.seen, &second) << "inside its frame";
      EXPECT_EQ(StaticEngine(), &first) << "and the caller's again after it";
      {
        Engine::CurrentScope scope(second);
        EXPECT_EQ(StaticEngine(), &second);
        Log::SetCapture(true);
        Log::Info("to the second");
        {
          Engine::CurrentScope inner(first);
          EXPECT_EQ(StaticEngine(), &first) << "scopes nest";
        }
        EXPECT_EQ(StaticEngine(), &second);
      }
      EXPECT_EQ(StaticEngine(), &first);
      ASSERT_EQ(second.logSinks().Captured().size(), 1u);
      EXPECT_EQ(second.logSinks().Captured()[0].text, "to the second");
    }
    EXPECT_EQ(StaticEngine(), &first) << "destroying another engine leaves the current one";
  }
  EXPECT_EQ(StaticEngine(), nullptr) << "the outermost scope restores none";
}

TEST(CurrentEngine, DestroyingTheCurrentEngineLeavesNoneCurrentUntilItsScopeEnds) {
  {
    Engine outer;
    Engine::CurrentScope outerScope(outer);
    {
      auto inner = std::make_unique<Engine>();
      Engine::CurrentScope innerScope(*inner);
      inner.reset();
      EXPECT_EQ(StaticEngine(), nullptr) << "neither the engine before it nor a freed one";
    }
    EXPECT_EQ(StaticEngine(), &outer) << "the scope restores the one it saved";
  }
  EXPECT_EQ(StaticEngine(), nullptr);
  testing::internal::CaptureStderr();
  StaticValue<int, struct NoEngineTag> value;
  value = 3;  // one error line, nothing kept
  EXPECT_EQ(value.get(), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no engine"), std::string::npos);
}

// State goes by its declared rank (the store after everything that writes to it on the way
// out), newest first within a rank, whatever order it was made in.
std::vector<std::string>* gGone = nullptr;
struct StoreLike {
  static constexpr int kStateRank = kStateRankStore;
  ~StoreLike() { gGone->push_back("store"); }
};
struct DeviceLike {
  static constexpr int kStateRank = kStateRankDevice;
  ~DeviceLike() { gGone->push_back("device"); }
};
struct ServiceA {
  ~ServiceA() { gGone->push_back("service a"); }
};
struct ServiceB {
  ~ServiceB() { gGone->push_back("service b"); }
};

TEST(EngineState, TeardownRunsByRankThenNewestFirst) {
  std::vector<std::string> gone;
  gGone = &gone;
  {
    Engine engine;
    engine.State<ServiceA>();
    engine.State<DeviceLike>();
    engine.State<ServiceB>();
    engine.State<StoreLike>();  // made last, as when a service opens the store late
  }
  EXPECT_EQ(gone, (std::vector<std::string>{"service b", "service a", "device", "store"}));
  gGone = nullptr;
}

}  // namespace
}  // namespace zem::test
