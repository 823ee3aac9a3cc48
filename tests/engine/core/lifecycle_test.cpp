// Notification order of objects and components: creation, enabling, start, frames, steps,
// disabling and the deferred destroy.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "probe.hpp"
#include "scene_test.hpp"

namespace zem::test {
namespace {

using ::testing::ElementsAre;

class Lifecycle : public SceneTest {
 protected:
  Trace trace;
  // The trace since the last call.
  Trace Take() { return std::exchange(trace, {}); }
};

TEST_F(Lifecycle, ActiveObjectRunsCreateEnableStartThenStepsAndFrames) {
  Object& o = engine->CreateObject("o");
  o.AddComponent<Probe>(trace, "a");
  o.AddComponent<Probe>(trace, "b");
  EXPECT_THAT(Take(), ElementsAre("a:Create", "a:Enable", "b:Create", "b:Enable"));

  engine->RunFrame(0.02f);  // exactly one physics step
  EXPECT_THAT(Take(), ElementsAre("a:Start", "b:Start", "a:Step", "b:Step", "a:Frame", "b:Frame"));

  engine->RunFrame(1.0f / 60);  // not enough time for a step
  EXPECT_THAT(Take(), ElementsAre("a:Frame", "b:Frame"));
}

// Destroys its own object from its creation hook (what a duplicate service does).
class SelfDestroying : public Probe {
 public:
  using Probe::Probe;
  void OnCreate() override {
    Probe::OnCreate();
    object().Destroy();
  }
};

TEST_F(Lifecycle, ObjectDestroyedWhileBeingCreatedRunsNothingMore) {
  Object& o = engine->CreateObject("o", nullptr, false);
  o.AddComponent<Probe>(trace, "a", false);
  o.AddComponent<SelfDestroying>(trace, "b", false);
  o.AddComponent<Probe>(trace, "c", false);
  Object& child = engine->CreateObject("child", &o);
  child.AddComponent<Probe>(trace, "d", false);
  o.SetActive(true);
  EXPECT_THAT(Take(), ElementsAre("a:Create", "a:Enable", "b:Create"));
  engine->RunFrame(0.02f);  // no start, no step, no frame for any of them
  EXPECT_THAT(Take(), ElementsAre("a:Disable", "a:Destroy", "b:Destroy"));

  Object& p = engine->CreateObject("p");
  p.AddComponent<SelfDestroying>(trace, "e", false);
  p.AddComponent<Probe>(trace, "f", false);  // added to a destroyed object: never notified
  engine->RunFrame(0.02f);
  EXPECT_THAT(Take(), ElementsAre("e:Create", "e:Destroy"));
  EXPECT_EQ(engine->roots().size(), 0u);
}

TEST_F(Lifecycle, InactiveObjectIsCreatedOnItsFirstActivation) {
  Object& o = engine->CreateObject("o", nullptr, false);
  o.AddComponent<Probe>(trace, "a", false);
  o.AddComponent<Probe>(trace, "b", false);
  Object& child = engine->CreateObject("child", &o);
  child.AddComponent<Probe>(trace, "c", false);
  Object& off = engine->CreateObject("off", &o, false);
  off.AddComponent<Probe>(trace, "off", false);
  engine->RunFrames(3);
  EXPECT_TRUE(Take().empty());
  EXPECT_FALSE(child.activeInHierarchy());

  o.SetActive(true);
  // Each component is created before it is enabled; the parent's before the child's; the
  // child that is inactive itself stays untouched.
  EXPECT_THAT(Take(), ElementsAre("a:Create", "a:Enable", "b:Create", "b:Enable", "c:Create", "c:Enable"));
  engine->RunFrame(1.0f / 60);
  EXPECT_THAT(Take(), ElementsAre("a:Start", "b:Start", "c:Start"));

  o.SetActive(false);
  EXPECT_THAT(Take(), ElementsAre("a:Disable", "b:Disable", "c:Disable"));
  o.SetActive(true);  // created once only; started once only
  engine->RunFrame(1.0f / 60);
  EXPECT_THAT(Take(), ElementsAre("a:Enable", "b:Enable", "c:Enable"));

  off.SetActive(true);
  EXPECT_THAT(Take(), ElementsAre("off:Create", "off:Enable"));
}

TEST_F(Lifecycle, DisabledComponentSkipsTicksAndStartsOnce) {
  engine->SetFixedDeltaTime(100);  // frames only
  Object& o = engine->CreateObject("o");
  auto& a = o.AddComponent<Probe>(trace, "a");
  auto& late = o.AddComponent<Probe>(trace, "late");
  late.SetEnabled(false);  // before it ever started
  Take();

  engine->RunFrame(1.0f / 60);
  EXPECT_THAT(Take(), ElementsAre("a:Start", "a:Frame"));

  a.SetEnabled(false);
  EXPECT_THAT(Take(), ElementsAre("a:Disable"));
  engine->RunFrame(1.0f / 60);
  EXPECT_TRUE(Take().empty());

  a.SetEnabled(true);
  late.SetEnabled(true);
  EXPECT_THAT(Take(), ElementsAre("a:Enable", "late:Enable"));
  engine->RunFrame(1.0f / 60);
  EXPECT_THAT(Take(), ElementsAre("late:Start", "a:Frame", "late:Frame"));

  // A flag change on an inactive object is remembered but notifies nothing until it is active.
  o.SetActive(false);
  Take();
  a.SetEnabled(false);
  a.SetEnabled(true);
  EXPECT_TRUE(Take().empty());
}

TEST_F(Lifecycle, DestroyDuringFrameIsDeferredToTheFrameEnd) {
  Object& parent = engine->CreateObject("parent");
  auto& p = parent.AddComponent<Probe>(trace, "p");
  Object& child = engine->CreateObject("child", &parent);
  child.AddComponent<Probe>(trace, "c");
  Object& watcher = engine->CreateObject("watcher");
  auto& w = watcher.AddComponent<Probe>(trace, "w");
  Take();

  bool destroyed = false;
  p.onFrame = [&] {
    if (destroyed) return;
    destroyed = true;
    parent.Destroy();
    parent.Destroy();  // twice is harmless
    EXPECT_FALSE(parent.IsAlive());
    EXPECT_FALSE(child.IsAlive());
  };
  std::string seenName;
  bool seenAlive = true;
  w.onFrame = [&] {
    if (w.frames != 1) return;
    // Later in the same frame the object is still readable memory, and reports itself dead.
    seenName = parent.name();
    seenAlive = parent.IsAlive() || child.IsAlive();
  };

  engine->RunFrame(1.0f / 60);
  EXPECT_EQ(seenName, "parent");
  EXPECT_FALSE(seenAlive);
  EXPECT_THAT(Take(), ElementsAre("p:Start", "c:Start", "w:Start", "p:Frame", "c:Frame", "w:Frame", "p:Disable",
                                  "c:Disable", "p:Destroy", "c:Destroy"));
  EXPECT_EQ(engine->Find("parent"), nullptr);
  ASSERT_EQ(engine->roots().size(), 1u);

  engine->RunFrame(0.02f);
  EXPECT_THAT(Take(), ElementsAre("w:Step", "w:Frame"));
}

}  // namespace
}  // namespace zem::test
