// Animation curves: evaluation between and beyond key points, and their scene form.
#include "engine/core/animation_curve.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/data/registry.hpp"
#include "engine/data/scene_loader.hpp"
#include "support/scene_test.hpp"

namespace zem::test {
namespace {

class Curved : public Component {
 public:
  ZEM_COMPONENT(Curved);
  AnimationCurve curve;
  static void Describe(data::TypeBuilder<Curved>& t) { t.Field("curve", &Curved::curve); }
};

TEST(AnimationCurve, EvaluatesThroughItsKeys) {
  const AnimationCurve overshoot({{0.6f, 1.1f}, {0, 0.5f, 0, 2}, {1, 1}});  // given out of order
  struct Case {
    float t, value;
  };
  const Case cases[] = {{-1, 0.5f}, {0, 0.5f}, {0.6f, 1.1f}, {1, 1}, {2, 1}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(overshoot.Evaluate(c.t), c.value) << c.t;
  EXPECT_GT(overshoot.Evaluate(0.1f), 0.5f);  // leaves the first key with its slope
  EXPECT_GT(overshoot.Evaluate(0.8f), 1.0f);  // values may pass 1
  EXPECT_FLOAT_EQ(overshoot.Evaluate(std::numeric_limits<float>::quiet_NaN()), 0.5f);

  // Flat keys: the smooth step between two values, symmetric about the middle.
  const AnimationCurve ease({{0, 0}, {1, 1}});
  EXPECT_FLOAT_EQ(ease.Evaluate(0.5f), 0.5f);
  EXPECT_NEAR(ease.Evaluate(0.25f) + ease.Evaluate(0.75f), 1.0f, 1e-6f);
  // Slopes of 1 on a line keep it a line.
  const AnimationCurve line({{0, 0, 1, 1}, {1, 1, 1, 1}});
  EXPECT_FLOAT_EQ(line.Evaluate(0.3f), 0.3f);

  EXPECT_EQ(AnimationCurve().Evaluate(0.5f), 0.0f);
  EXPECT_EQ(AnimationCurve({{0.3f, 7}}).Evaluate(0.9f), 7.0f);
}

TEST_F(SceneTest, CurvesAreReadFromSceneData) {
  data::Registry::Global().Register<Curved>();
  auto load = [&](const std::string& curve) {
    return data::LoadSceneText(
        *engine, R"({"objects": [{"name": "C", "components": [{"type": "Curved", "curve": )" + curve + "}]}]}",
        "curve.json");
  };
  data::LoadResult ok = load("[[0, 0.6, 0, 2.5], [0.65, 1.08], [1, 1]]");
  ASSERT_TRUE(ok.ok) << ok.error;
  const AnimationCurve& c = engine->Find("C")->GetComponent<Curved>()->curve;
  ASSERT_EQ(c.keys().size(), 3u);
  EXPECT_FLOAT_EQ(c.Evaluate(0.65f), 1.08f);
  EXPECT_FLOAT_EQ(c.keys()[0].outTangent, 2.5f);

  for (const char* bad : {"1", "[[0]]", "[[0, 1, 2]]", R"([[0, "a"]])", "[0, 1]"}) {
    const data::LoadResult r = load(bad);
    EXPECT_FALSE(r.ok) << bad;
    EXPECT_NE(r.error.find("Curved.curve: expected curve keys"), std::string::npos) << r.error;
  }
}

}  // namespace
}  // namespace zem::test
