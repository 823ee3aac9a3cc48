/*
 * Checks what a type registry keeps when a component type is registered twice, and when two
 * classes claim one name. Each test fills a local registry, so its counts do not depend on types
 * registered elsewhere, and then looks types up by name through Find or by class through NameOf.
 * In both cases the first registration wins, but only the clash of two classes is logged.
 */
#include "engine/data/registry.hpp"

#include <gtest/gtest.h>

#include "engine/data/core_types.hpp"
#include "support/scene_test.hpp"

namespace zem::test {
namespace {

// Counts how often its fields are described.
class Counted : public Component {
 public:
  ZEM_COMPONENT(Counted);
  int level = 0;
  void Reset() { level = 0; }
  // Shared by the whole program, so the test sets it to 0 before counting.
  static inline int describes = 0;
  static void Describe(data::TypeBuilder<Counted>& t) {
    ++describes;
    t.Field("level", &Counted::level);
  }
};

namespace one {
// Has the same name as two::Twin but is a distinct C++ type, which is what the clash test needs.
class Twin : public Component {
 public:
  ZEM_COMPONENT(Twin);
};
}  // namespace one
namespace two {
class Twin : public Component {
 public:
  ZEM_COMPONENT(Twin);
};
}  // namespace two

using RegistryTest = SceneTest;

TEST_F(RegistryTest, RegisteringAgainDoesNothing) {
  data::Registry registry;
  Counted::describes = 0;
  registry.Register<Counted>();
  // The chained calls still compile and run on the returned builder but leave no trace: one field
  // and no methods remain.
  registry.Register<Counted>().Field("again", &Counted::level).Method("Reset", &Counted::Reset);
  EXPECT_EQ(Counted::describes, 1);
  const data::TypeInfo* info = registry.Find("Counted");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->fields.size(), 1u);
  EXPECT_TRUE(info->methods.empty());
  EXPECT_EQ(registry.NameOf<Counted>(), "Counted");

  // A group of types registered twice keeps what the first call gave.
  data::RegisterCoreTypes(registry);
  const auto fields = registry.Find("MeshRenderer")->fields.size();
  const auto types = registry.types().size();
  data::RegisterCoreTypes(registry);
  EXPECT_EQ(registry.Find("MeshRenderer")->fields.size(), fields);
  EXPECT_EQ(registry.types().size(), types);
  EXPECT_TRUE(Log::CapturedTexts().empty());
}

TEST_F(RegistryTest, AnotherClassOfTheSameNameIsRefused) {
  data::Registry registry;
  registry.Register<one::Twin>();
  registry.Register<two::Twin>();
  EXPECT_TRUE(LogHas("component type \"Twin\" is registered already for another class; the first one stays"));
  Object& o = engine->CreateObject("O");
  const data::TypeInfo* info = registry.Find("Twin");
  ASSERT_NE(info, nullptr);
  // The check goes by the real class of the component, so sharing the name "Twin" is not enough.
  EXPECT_TRUE(info->is(o.AddComponent<one::Twin>()));
  EXPECT_FALSE(info->is(o.AddComponent<two::Twin>()));
  EXPECT_EQ(registry.NameOf<two::Twin>(), "");
}

}  // namespace
}  // namespace zem::test
