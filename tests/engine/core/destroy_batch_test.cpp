// Destroying many objects at once (a frame's deferred destroys, a scene clear, the engine's
// teardown, one immediate batch): notifications in order, every list left right, memory
// freed after the batch with each object after its descendants, routines and tweens gone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/ref.hpp"
#include "engine/tween/tween.hpp"
#include "probe.hpp"
#include "scene_test.hpp"

namespace zem::test {
namespace {

using ::testing::ElementsAre;

// Looks at its object's parent and children when it is freed: freeing a parent before its
// children would be a use after free (the sanitizer run sees it).
class LooksUpWhenFreed : public Component {
 public:
  explicit LooksUpWhenFreed(int* freed) : freed_(freed) {}
  ~LooksUpWhenFreed() override {
    const Object& o = object();
    std::size_t seen = o.name().size() + o.children().size();
    if (o.parent()) seen += o.parent()->name().size();
    *freed_ += seen > 0;
  }

 private:
  int* freed_;
};

// Sets a flag when its frame is destroyed (the routine was stopped, not just left waiting).
struct Guard {
  bool* ended;
  ~Guard() { *ended = true; }
};

Routine WaitForever(bool* ended) {
  Guard g{ended};
  for (;;) co_await NextFrame();
}

class Spinner : public Component {
 public:
  explicit Spinner(bool* ended) : ended_(ended) {}
  void OnStart() override { StartRoutine(WaitForever(ended_)); }

 private:
  bool* ended_;
};

class DestroyBatch : public SceneTest {
 protected:
  std::vector<std::string> Names(const std::vector<Object*>& objects) {
    std::vector<std::string> out;
    for (const Object* o : objects) out.push_back(o->name());
    return out;
  }
  Trace trace;
  // Written by components and routine frames freed as late as the fixture's teardown.
  int freed = 0;
  bool ended[6] = {};
};

TEST_F(DestroyBatch, ManyDeferredDestroysInOneFrameKeepEveryListRight) {
  // Roots r0..r9, each with two children; every other root goes, and so does one child of
  // each root that stays, and a child together with its parent.
  std::vector<Object*> roots;
  std::vector<Ref<Object>> refs;
  for (int i = 0; i < 10; ++i) {
    Object& r = engine->CreateObject("r" + std::to_string(i));
    r.AddComponent<Probe>(trace, r.name(), false);
    r.AddComponent<LooksUpWhenFreed>(&freed);
    for (const char* c : {"a", "b"}) {
      Object& child = engine->CreateObject(r.name() + c, &r);
      child.AddComponent<LooksUpWhenFreed>(&freed);
      child.AddComponent<Probe>(trace, child.name(), false);
    }
    roots.push_back(&r);
    refs.emplace_back(&r);
  }
  engine->RunFrame(1.0f / 60);
  trace.clear();

  roots[0]->children()[0]->Destroy();  // before its parent, in the same frame
  for (int i = 0; i < 10; i += 2) roots[i]->Destroy();
  for (int i = 1; i < 10; i += 2) roots[i]->children()[1]->Destroy();
  engine->RunFrame(1.0f / 60);

  EXPECT_THAT(Names(engine->roots()), ElementsAre("r1", "r3", "r5", "r7", "r9"));
  for (Object* r : engine->roots()) EXPECT_THAT(Names(r->children()), ElementsAre(r->name() + "a"));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(refs[i].IsAlive(), i % 2 == 1) << i;
  EXPECT_EQ(freed, 5 * 3 + 5);
  // In the order the destroys were asked for; each subtree disabled, then destroyed.
  EXPECT_THAT(std::vector<std::string>(trace.begin(), trace.begin() + 7),
              ElementsAre("r0a:Disable", "r0a:Destroy", "r0:Disable", "r0b:Disable", "r0:Destroy", "r0b:Destroy",
                          "r2:Disable"));
  EXPECT_EQ(engine->objectCount(), 10u);
}

TEST_F(DestroyBatch, HooksDuringABatchSeeDestroyedObjectsAsGoneAndMayDestroyMore) {
  Object& a = engine->CreateObject("a");
  Object& b = engine->CreateObject("b");
  Object& c = engine->CreateObject("c");
  Object& d = engine->CreateObject("d");
  Ref<Object> refA = &a, refC = &c, refD = &d;
  struct OnDestroyHook : Component {
    std::function<void()> fn;
    void OnDestroy() override { fn(); }
  };
  bool sawAGone = false;
  auto& hook = b.AddComponent<OnDestroyHook>();
  hook.fn = [&] {
    sawAGone = !refA.IsAlive() && refA.Peek() != nullptr && engine->Find("a") == nullptr;
    engine->DestroyImmediate(c);  // joins the running batch
    d.Destroy();                  // destroyed in the same frame's flush
  };
  a.Destroy();
  b.Destroy();
  engine->RunFrame(1.0f / 60);
  EXPECT_TRUE(sawAGone);
  EXPECT_FALSE(refC.Peek());
  EXPECT_FALSE(refD.Peek());
  EXPECT_TRUE(engine->roots().empty());
}

TEST_F(DestroyBatch, RoutinesAndTweensOfDestroyedObjectsStop) {
  std::vector<Object*> objects;
  for (int i = 0; i < 6; ++i) {
    Object& o = engine->CreateObject("o" + std::to_string(i));
    o.AddComponent<Spinner>(&ended[i]);
    Tween::MoveY(o.transform(), 10, 100);
    objects.push_back(&o);
  }
  engine->RunFrame(1.0f / 60);
  ASSERT_EQ(engine->RunningRoutines(), 6u);
  ASSERT_EQ(Tweens::Of(*engine).Count(), 6u);

  engine->DestroyImmediate(std::vector<Object*>(objects.begin(), objects.begin() + 5));
  EXPECT_THAT(std::vector<bool>(ended, ended + 6), ElementsAre(true, true, true, true, true, false))
      << "each stopped routine's frame is gone";
  EXPECT_EQ(engine->RunningRoutines(), 1u);
  EXPECT_EQ(Tweens::Of(*engine).Count(), 1u);
  EXPECT_THAT(Names(engine->roots()), ElementsAre("o5"));
  engine->RunFrames(3);
  EXPECT_EQ(engine->RunningRoutines(), 1u);
  EXPECT_FALSE(ended[5]);
}

TEST_F(DestroyBatch, ClearSceneAndTeardownFreeEveryRootOnce) {
  for (int i = 0; i < 50; ++i) {
    Object& r = engine->CreateObject("r" + std::to_string(i));
    r.AddComponent<LooksUpWhenFreed>(&freed);
    engine->CreateObject("c", &r).AddComponent<LooksUpWhenFreed>(&freed);
    if (i % 10 == 0) r.SetSurviveSceneLoads(true);
  }
  engine->ClearScene();
  EXPECT_THAT(Names(engine->roots()), ElementsAre("r0", "r10", "r20", "r30", "r40"));
  EXPECT_EQ(freed, 45 * 2);
  engine.reset();
  EXPECT_EQ(freed, 50 * 2);
}

}  // namespace
}  // namespace zem::test
