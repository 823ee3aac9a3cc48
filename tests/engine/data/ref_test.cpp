// Ref<T>: a reference reads as gone from the destroy request on, after its object is freed,
// after the slot is reused, for template instances and for scenes replaced by a load.
#include "engine/core/ref.hpp"

#include <gtest/gtest.h>

#include "engine/data/scene_loader.hpp"
#include "support/scene_test.hpp"
#include "test_types.hpp"

namespace zem::test {
namespace {

class RefTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    RegisterTestTypes();
  }
};

TEST_F(RefTest, ObjectDestroyedAtTheFrameEndReadsGoneAtOnceAndAfterItsSlotIsReused) {
  Object& obj = engine->CreateObject("Target");
  Partner& partner = obj.AddComponent<Partner>();
  Ref<Object> ro = &obj;
  Ref<Partner> rc = &partner;
  ASSERT_TRUE(ro.IsAlive() && rc.IsAlive());
  EXPECT_EQ(rc.Get(), &partner);

  obj.Destroy();
  EXPECT_FALSE(ro.IsAlive());
  EXPECT_EQ(rc.Get(), nullptr);
  EXPECT_EQ(ro.Peek(), &obj) << "the memory stays until the frame ends";
  Step();
  EXPECT_EQ(ro.Peek(), nullptr);
  EXPECT_EQ(rc.Peek(), nullptr);

  // The next object takes the freed slot; the old handles still read gone.
  Object& next = engine->CreateObject("Next");
  EXPECT_FALSE(ro.IsAlive());
  EXPECT_FALSE(ro.Is(&next));
  EXPECT_TRUE(Ref<Object>(&next).IsAlive());
  EXPECT_TRUE(Ref<Object>().empty());
  EXPECT_FALSE(Ref<Object>(nullptr).IsAlive());
}

TEST_F(RefTest, FreedTemplateInstanceAndItsChildrenReadGone) {
  auto loaded = data::LoadSceneText(*engine, R"({
    "objects": [ { "name": "Main", "components": [ { "type": "Probe", "level": "Level" } ] } ],
    "templates": { "Level": { "name": "Level",
        "children": [ { "name": "Bin", "components": [ { "type": "Partner" } ] } ] } } })",
                                    "refs.json");
  ASSERT_TRUE(loaded.ok) << loaded.error;
  const Template* tpl = engine->Find("Main")->GetComponent<Probe>()->level;
  Object* inst = data::Instantiate(*engine, *tpl);
  ASSERT_NE(inst, nullptr);
  Ref<Object> root = inst;
  Ref<Partner> child = inst->Find("Bin")->GetComponent<Partner>();
  ASSERT_TRUE(child.IsAlive());
  inst->Destroy();
  Step();
  EXPECT_FALSE(root.IsAlive());
  EXPECT_EQ(child.Peek(), nullptr);
}

TEST_F(RefTest, ObjectsOfASceneReplacedByALoadReadGoneAndSurvivorsStay) {
  ASSERT_TRUE(data::LoadSceneText(*engine, R"({ "objects": [ { "name": "Old" },
      { "name": "Kept", "survive": true } ] })",
                                  "a.json")
                  .ok);
  Ref<Object> old = engine->Find("Old");
  Ref<Object> kept = engine->Find("Kept");
  ASSERT_TRUE(old.IsAlive());
  ASSERT_TRUE(data::LoadSceneText(*engine, R"({ "objects": [ { "name": "New" } ] })", "b.json").ok);
  EXPECT_FALSE(old.IsAlive());
  EXPECT_EQ(old.Peek(), nullptr);
  EXPECT_TRUE(kept.IsAlive());
}

// An action list entry whose target has been freed is skipped; the others still run.
TEST_F(RefTest, ActionListSkipsAnEntryWhoseTargetWasFreed) {
  Object& a = engine->CreateObject("A");
  Object& b = engine->CreateObject("B");
  std::vector<std::string> calls;
  ActionList list;
  list.Add(&a.AddComponent<Partner>(), [&](Component&) { calls.push_back("A"); });
  list.Add(&b.AddComponent<Partner>(), [&](Component&) { calls.push_back("B"); });
  a.Destroy();
  Step();  // A's memory is gone now
  list.Raise();
  EXPECT_EQ(calls, std::vector<std::string>{"B"});
}

}  // namespace
}  // namespace zem::test
