// The frame loop's fixed-step accumulator, the clocks seen inside steps and frames, and
// lookups in hierarchy order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "probe.hpp"
#include "scene_test.hpp"

namespace zem::test {
namespace {

using ::testing::ElementsAre;

struct StepCase {
  float frameDelta;
  int frames;
  float timeScale;
  int steps;
};

class FixedStep : public SceneTest, public ::testing::WithParamInterface<StepCase> {
 protected:
  Trace trace;  // outlives the engine's last notifications
};

TEST_P(FixedStep, StepsFollowScaledTimeAtFiftyHertz) {
  auto& p = engine->CreateObject("o").AddComponent<Probe>(trace, "p", false);
  engine->SetTimeScale(GetParam().timeScale);
  engine->RunFrames(GetParam().frames, GetParam().frameDelta);
  EXPECT_EQ(p.steps, GetParam().steps);
  EXPECT_EQ(p.frames, GetParam().frames);
}

INSTANTIATE_TEST_SUITE_P(Cases, FixedStep,
                         ::testing::Values(StepCase{1.0f / 60, 6, 1, 5},      // 5 steps per 6 frames
                                           StepCase{1.0f / 60, 600, 1, 500},  // no drift over time
                                           StepCase{0.02f, 10, 1, 10}, StepCase{1.0f / 120, 12, 1, 5},
                                           StepCase{1.0f / 60, 6, 2, 10},  // scaled time drives steps
                                           StepCase{1.0f / 60, 60, 0, 0},  // frozen
                                           StepCase{0.5f, 1, 1, 8}));      // capped per frame

class Clocks : public SceneTest {};

TEST_F(Clocks, DeltaTimeIsTheFixedStepInsideStepsAndTheFrameDeltaOutside) {
  struct Sampler : Component {
    std::vector<float> inStep, inFrame;
    void OnPhysicsStep() override { inStep.push_back(Time::deltaTime()); }
    void OnFrame() override { inFrame.push_back(Time::deltaTime()); }
  };
  auto& s = engine->CreateObject("o").AddComponent<Sampler>();
  engine->SetTimeScale(0.5f);
  engine->RunFrame(0.1f);  // 0.05 s of game time: two steps
  EXPECT_THAT(s.inStep, ElementsAre(0.02f, 0.02f));
  EXPECT_THAT(s.inFrame, ElementsAre(0.05f));
  EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 0.1f);
}

// Component types for the lookups: Mark carries a tag; Special is a Mark too.
struct Mark : Component {
  explicit Mark(std::string t) : tag(std::move(t)) {}
  std::string tag;
};
struct Special : Mark {
  using Mark::Mark;
};

std::vector<std::string> Tags(const std::vector<Mark*>& marks) {
  std::vector<std::string> out;
  for (Mark* m : marks) out.push_back(m->tag);
  return out;
}

class Hierarchy : public SceneTest {
 protected:
  // root(r) ─ a(a) ─ a1(a1)
  //         ─ b(b, inactive) ─ b1(b1 Special)
  //         ─ c(c)
  void SetUp() override {
    SceneTest::SetUp();
    root = &engine->CreateObject("root");
    root->AddComponent<Mark>("r");
    Object& a = engine->CreateObject("a", root);
    a.AddComponent<Mark>("a");
    engine->CreateObject("a1", &a).AddComponent<Mark>("a1");
    b = &engine->CreateObject("b", root, false);
    b->AddComponent<Mark>("b");
    engine->CreateObject("b1", b).AddComponent<Special>("b1");
    engine->CreateObject("c", root).AddComponent<Mark>("c");
  }
  Object* root = nullptr;
  Object* b = nullptr;
};

TEST_F(Hierarchy, ChildrenAreSearchedDepthFirstParentBeforeChildren) {
  EXPECT_THAT(Tags(root->GetComponentsInChildren<Mark>()), ElementsAre("r", "a", "a1", "c"));
  EXPECT_THAT(Tags(root->GetComponentsInChildren<Mark>(true)), ElementsAre("r", "a", "a1", "b", "b1", "c"));
  EXPECT_EQ(root->GetComponentInChildren<Mark>()->tag, "r");
  // Only under the inactive branch: found only when asked for inactive ones.
  EXPECT_EQ(root->GetComponentInChildren<Special>(), nullptr);
  ASSERT_NE(root->GetComponentInChildren<Special>(true), nullptr);
  EXPECT_EQ(root->GetComponentInChildren<Special>(true)->tag, "b1");
  // The object asked is searched even when it is inactive itself.
  ASSERT_NE(b->GetComponentInChildren<Mark>(), nullptr);
  EXPECT_EQ(b->GetComponentInChildren<Mark>()->tag, "b");
}

TEST_F(Hierarchy, FindWalksPathsAndSkipsDestroyedRoots) {
  EXPECT_EQ(engine->Find("root/a/a1"), root->Find("a/a1"));
  EXPECT_EQ(engine->Find("root/a/a1")->name(), "a1");
  EXPECT_EQ(engine->Find("root/b/b1")->Path(), "root/b/b1");
  EXPECT_EQ(engine->Find("root/x"), nullptr);
  EXPECT_EQ(engine->Find("nothing"), nullptr);
  root->Destroy();
  EXPECT_EQ(engine->Find("root"), nullptr);  // already, before the frame ends
}

}  // namespace
}  // namespace zem::test

namespace zem::test {
namespace {

// Records the late hooks of a frame.
class StageProbe : public EngineSystem {
 public:
  explicit StageProbe(std::vector<std::string>& seen) : seen_(seen) {}
  void OnLateFrame(float) override { seen_.push_back("late"); }
  void OnRender() override { seen_.push_back("render"); }
  void OnFrameEnd() override { seen_.push_back("end"); }

 private:
  std::vector<std::string>& seen_;
};

using FrameStagesTest = SceneTest;

TEST_F(FrameStagesTest, FramesWithoutDrawingStillEnd) {
  std::vector<std::string> seen;
  engine->AddSystem<StageProbe>(seen);
  Step();
  engine->SetDrawFrames(false);
  Step();
  EXPECT_THAT(seen, ::testing::ElementsAre("late", "render", "end", "late", "end"));
}

}  // namespace
}  // namespace zem::test

namespace zem::test {
namespace {

// A system that implements no hook, at a chosen place in the order.
class OrderProbe : public EngineSystem {
 public:
  explicit OrderProbe(int order) : order_(order) {}
  int Order() const override { return order_; }

 private:
  int order_;
};
class OtherOrderProbe : public OrderProbe {
 public:
  using OrderProbe::OrderProbe;
};

TEST(SystemOrder, TwoSystemsOfOneOrderAreAnError) {
  struct Case {
    int first, second;
    int errors;
  };
  const Case cases[] = {{7, 7, 1}, {7, 8, 0}, {SystemOrder::kInput, SystemOrder::kInput, 1}};
  for (const Case& c : cases) {
    Engine own;
    Engine::CurrentScope current(own);
    own.logSinks().SetStderr(false);
    own.AddSystem<OrderProbe>(c.first);
    own.AddSystem<OtherOrderProbe>(c.second);
    int errors = 0;
    for (const LogLine& line : own.logSinks().Captured())
      errors += line.level == LogLevel::Error && line.text.find("share the order") != std::string::npos;
    EXPECT_EQ(errors, c.errors) << c.first << " " << c.second;
  }
}

}  // namespace
}  // namespace zem::test

namespace zem::test {
namespace {

// Components that say which per-frame hooks they have, for the engine to call only those.
std::vector<std::string> gHooks;

class FrameOnly : public Component {
 public:
  ZEM_COMPONENT(FrameOnly);
  std::string tag;
  void OnFrame() override { gHooks.push_back(tag + ".frame"); }
};

class StepOnly : public Component {
 public:
  ZEM_COMPONENT(StepOnly);
  std::string tag;
  void OnPhysicsStep() override { gHooks.push_back(tag + ".step"); }
};

class Quiet : public Component {
 public:
  ZEM_COMPONENT(Quiet);
};

// Derived without a ZEM_COMPONENT of its own: a hook it adds still runs.
class QuietWithFrame : public Quiet {
 public:
  std::string tag;
  void OnFrame() override { gHooks.push_back(tag + ".frame"); }
};

using TickHooksTest = SceneTest;

TEST_F(TickHooksTest, OnlyOverriddenHooksRunInEnableOrder) {
  EXPECT_EQ(Quiet().TickHooks(), 0u);
  EXPECT_EQ(FrameOnly().TickHooks(), Component::kTickFrame);
  EXPECT_EQ(StepOnly().TickHooks(), Component::kTickPhysicsStep);
  EXPECT_EQ(QuietWithFrame().TickHooks(), Component::kTickFrame | Component::kTickPhysicsStep);

  Object& o = engine->CreateObject("o");
  o.AddComponent<FrameOnly>().tag = "a";
  o.AddComponent<Quiet>();
  o.AddComponent<StepOnly>().tag = "b";
  o.AddComponent<QuietWithFrame>().tag = "c";
  auto& d = o.AddComponent<FrameOnly>();
  d.tag = "d";
  gHooks.clear();
  engine->RunFrame(0.02f);
  EXPECT_THAT(gHooks, ElementsAre("b.step", "a.frame", "c.frame", "d.frame"));

  // Disabled and enabled again: to the end of the order, as before.
  auto* a = o.GetComponent<FrameOnly>();
  a->SetEnabled(false);
  engine->RunFrame(0.02f);
  a->SetEnabled(true);
  gHooks.clear();
  engine->RunFrame(0.02f);
  EXPECT_THAT(gHooks, ElementsAre("b.step", "c.frame", "d.frame", "a.frame"));
  gHooks.clear();
}

}  // namespace
}  // namespace zem::test
