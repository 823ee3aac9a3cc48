/*
 * Drives the tutorial hand at a fixed sixtieth of a second per frame and checks its position,
 * scale and alpha through the tap and move loops. The fixture sets up a camera, a canvas with the
 * hand on it and three world targets; a test starts a hint on targets, steps the engine and
 * samples the hand after each frame. Most expected positions come from the hint's own
 * world-to-canvas projection, while the first two tests pin literal canvas numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/core/camera.hpp"
#include "engine/tween/tween.hpp"
#include "engine/ui/ui.hpp"
#include "game/ui/zem_hint.hpp"
#include "scene_test.hpp"

namespace zem::test {
namespace {

constexpr float kHintDt = 1.0f / 60.0f;

// A 1080 × 2400 screen, a camera at the origin looking along +Z, and the hand on a canvas.
class HintTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    engine->screen = {1080, 2400};
    engine->CreateObject("Camera").AddComponent<Camera>();
    Object& canvas = engine->CreateObject("Overlay");
    canvas.AddComponent<Canvas>();
    Object& hand = engine->CreateObject("Hand", &canvas);
    auto& rt = hand.AddComponent<RectTransform>();
    rt.anchorMin = rt.anchorMax = {0, 0};
    image = &hand.AddComponent<Image>();
    // Set before the hint is added. The tests expect 2 as the resting scale and 1.6, which is 0.8
    // × 2, as the pressed one, so a hint that worked from a scale of 1 would fail.
    hand.transform().SetLocalScale({2, 2, 2});
    hint = &hand.AddComponent<Zem_Hint>();
    a = &Target("A", {0, 0, 10});  // screen centre
    b = &Target("B", {2, 3, 10});
    c = &Target("C", {-1, -2, 10});
  }
  Transform& Target(const char* name, Vec3 at) {
    Object& o = engine->CreateObject(name);
    o.transform().SetPosition(at);
    return o.transform();
  }
  Vec2 Point(Transform* t) {
    Vec2 p;
    // EXPECT is needed here because ASSERT returns without a value, which does not compile in a
    // function that returns a Vec2.
    EXPECT_TRUE(Zem_Hint::CanvasPoint(*engine, t->position(), p));
    return p;
  }
  Vec2 pos() const { return hint->_fing->anchoredPosition; }
  float scale() const { return hint->transform().localScale().x; }

  static float Seconds(int frames) { return float(frames) * kHintDt; }

  Zem_Hint* hint = nullptr;
  Image* image = nullptr;
  Transform *a = nullptr, *b = nullptr, *c = nullptr;
};

TEST_F(HintTest, CanvasPointScalesScreenPixelsToTheCanvasHeight) {
  Vec3 screen = Camera::main()->WorldToScreenPoint(a->position());
  ASSERT_NEAR(screen.x, 540, 1e-3f);
  ASSERT_NEAR(screen.y, 1200, 1e-3f);
  hint->StartTap(a);
  // The canvas is 0.8 units per pixel here: 540 × 0.8 = 432 and 1200 × 0.8 = 960.
  EXPECT_NEAR(pos().x, 432, 1e-3f);
  EXPECT_NEAR(pos().y, 960, 1e-3f);
}

TEST_F(HintTest, TapCycleLastsNineTenthsOfASecond) {
  hint->StartTap(a);
  EXPECT_FLOAT_EQ(scale(), 2.0f);
  std::vector<float> scales, alphas;
  std::vector<int> presses;  // frames on which a press-in begins
  bool was = false;
  // 200 frames are 3.3 s, enough for the third press, due near frame 109 (1 + 2 × 54).
  for (int i = 1; i <= 200; ++i) {
    Step(1, kHintDt);
    scales.push_back(scale());
    alphas.push_back(image->alpha());
    // The margin below 2 keeps rounding at rest from counting as a press; only the change from
    // rest to pressed is recorded.
    bool now = scale() < 1.999f;
    if (now && !was) presses.push_back(i);
    was = now;
    EXPECT_NEAR(pos().x, 432, 1e-3f) << "the tap stays on its point";
  }
  ASSERT_GE(presses.size(), 3u);
  EXPECT_EQ(presses[0], 1);
  EXPECT_NEAR(Seconds(presses[1] - presses[0]), 0.9f, 1.5f * kHintDt);
  EXPECT_NEAR(Seconds(presses[2] - presses[1]), 0.9f, 1.5f * kHintDt);
  // Within the first cycle: pressed in after 0.5 s, invisible at 0.7 s, back at 0.9 s.
  auto firstFrame = [](const std::vector<float>& v, auto pred) {
    // Index i holds the sample taken after frame i + 1. The -1 for a value never reached fails the
    // comparisons below.
    for (std::size_t i = 0; i < v.size(); ++i)
      if (pred(v[i])) return Seconds(int(i) + 1);
    return -1.0f;
  };
  EXPECT_NEAR(firstFrame(scales, [](float s) { return s <= 1.6f + 1e-5f; }), 0.5f, 1.5f * kHintDt);
  EXPECT_NEAR(firstFrame(alphas, [](float x) { return x <= 0.0f; }), 0.7f, 2.5f * kHintDt);
  EXPECT_FLOAT_EQ(*std::min_element(scales.begin(), scales.end()), 1.6f);
}

TEST_F(HintTest, MoveCycleLastsGlidePlusFourTenths) {
  const float glide = 1.6f;
  const Vec2 p = Point(a), q = Point(b);
  hint->StartMove(a, b, glide);
  EXPECT_EQ(pos(), p);
  std::vector<int> departures, arrivals, fades;
  bool away = false, there = false, gone = false;
  // One cycle is 1.6 + 0.4 = 2 s, or 120 frames, so the departures fall near frames 1, 121 and
  // 241, all inside the loop.
  for (int i = 1; i <= 260; ++i) {
    Step(1, kHintDt);
    bool nowAway = glm::distance(pos(), p) > 1e-3f, nowThere = glm::distance(pos(), q) < 1e-3f;
    bool nowGone = image->alpha() <= 0.0f;
    if (nowAway && !away) departures.push_back(i);
    if (nowThere && !there) arrivals.push_back(i);
    if (nowGone && !gone) fades.push_back(i);
    away = nowAway, there = nowThere, gone = nowGone;
    EXPECT_FLOAT_EQ(scale(), 2.0f) << "the move leaves the scale alone";
  }
  ASSERT_GE(departures.size(), 3u);
  ASSERT_GE(arrivals.size(), 2u);
  ASSERT_GE(fades.size(), 2u);
  EXPECT_EQ(departures[0], 1) << "the glide starts on the next frame";
  EXPECT_NEAR(Seconds(arrivals[0]), glide, 1.5f * kHintDt);
  EXPECT_NEAR(Seconds(fades[0] - arrivals[0]), 0.2f, 1.5f * kHintDt);
  EXPECT_NEAR(Seconds(departures[1] - departures[0]), glide + 0.4f, 2.5f * kHintDt);
  EXPECT_NEAR(Seconds(departures[2] - departures[1]), glide + 0.4f, 2.5f * kHintDt);
}

TEST_F(HintTest, TapDuringMoveRestartsAtTheNewPointWithCreationScale) {
  hint->StartTap(a);
  // 15 frames are 0.25 s, half of the 0.5 s press, which leaves the scale strictly between 2 and
  // 1.6.
  Step(15, kHintDt);
  const float pressedScale = scale();
  ASSERT_LT(pressedScale, 2.0f);
  ASSERT_GT(pressedScale, 1.6f);

  hint->StartMove(a, b, 1.6f);
  Step(30, kHintDt);
  EXPECT_FLOAT_EQ(scale(), pressedScale) << "a move keeps the scale the tap reached";
  ASSERT_NE(pos(), Point(a));

  const Vec2 target = Point(c);
  hint->StartTap(c);
  // Checked before any step: starting a tap must move the hand and restore its scale at once.
  EXPECT_EQ(pos(), target);
  EXPECT_FLOAT_EQ(scale(), 2.0f);
  for (int i = 0; i < 30; ++i) {
    Step(1, kHintDt);
    ASSERT_EQ(pos(), target) << "the glide was killed, frame " << i;
  }
  EXPECT_LT(scale(), 2.0f);
  // No tween may remain on _fing although the tap is running; a leftover glide would pull the hand
  // off the new point.
  EXPECT_EQ(Tweens::Of(*engine).CountFor(hint->_fing), 0);
}

TEST_F(HintTest, HintStartedWhilePartlyFadedKeepsItsAlphaUntilTheBlink) {
  image->SetAlpha(0.5f);
  hint->StartMove(a, b, 0.5f);
  // 20 frames are 0.33 s, still within the 0.5 s glide.
  Step(20, kHintDt);
  EXPECT_FLOAT_EQ(image->alpha(), 0.5f);
  // The glide ends at 0.5 s, the fade out at 0.7 s, the fade in at 0.9 s.
  ASSERT_TRUE(engine->RunUntil([&] { return image->alpha() <= 0.0f; }, 30, kHintDt));
  ASSERT_TRUE(engine->RunUntil([&] { return image->alpha() >= 1.0f; }, 30, kHintDt));
  // By the frame on which the alpha is full again the hand must already be back at the start, not
  // at the glide's end.
  EXPECT_EQ(pos(), Point(a));
}

TEST_F(HintTest, BadTargetsAreLoggedAndChangeNothing) {
  hint->StartTap(a);
  const Vec2 before = pos();
  hint->StartTap(nullptr);
  hint->StartMove(a, nullptr, 1);
  EXPECT_EQ(pos(), before);
  // One line for each null target; the valid first tap must therefore log nothing.
  EXPECT_EQ(Log::Captured().size(), 2u);
  engine->Find("Camera")->Destroy();
  Step();
  hint->StartTap(b);
  EXPECT_EQ(pos(), before) << "no main camera: the hint does not start";
}

}  // namespace
}  // namespace zem::test
