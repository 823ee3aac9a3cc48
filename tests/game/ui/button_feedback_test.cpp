#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/data/registry.hpp"
#include "engine/data/scene_loader.hpp"
#include "engine/input/input.hpp"
#include "engine/tween/tween.hpp"
#include "engine/ui/ui.hpp"
#include "game/game_types.hpp"
#include "game/ui/zem_btn.hpp"
#include "scene_test.hpp"

namespace zem::test {
namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr int kPressFrames = 7;  // a little over the 0.1 s of a press or release

class ButtonFeedbackTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    Object& canvas = engine->CreateObject("Canvas");
    canvas.AddComponent<Canvas>();
    group = &canvas.AddComponent<CanvasGroup>();
    Object& b = engine->CreateObject("Next", &canvas);
    auto& rt = b.AddComponent<RectTransform>();
    rt.sizeDelta = {400, 150};
    b.AddComponent<Image>();
    button = &b.AddComponent<Button>();
    feedback = &engine->CreateObject("Feedback").AddComponent<Zem_Btn>();
  }
  float scale() const { return button->transform().localScale().x; }

  CanvasGroup* group = nullptr;
  Button* button = nullptr;
  Zem_Btn* feedback = nullptr;
};

// Each case: a list of presses and releases, each followed by some frames; after every
// action the scale it jumped to, and at the end of the case the scale it came to rest at.
struct PressStep {
  bool down;
  float jumpsTo;  // the scale right after the call
  int frames;     // frames run after it
};
struct PressCase {
  const char* name;
  std::vector<PressStep> steps;
  float endsAt;
};

const PressCase kPressCases[] = {
    {"PressShrinks", {{true, 1.0f, kPressFrames}}, 0.92f},
    {"PressAndReleaseSpringsBack", {{true, 1.0f, kPressFrames}, {false, 0.92f, kPressFrames}}, 1.0f},
    // Released before the shrink ended: jumps to 0.92, grows back to 1.
    {"EarlyRelease", {{true, 1.0f, 3}, {false, 0.92f, kPressFrames}}, 1.0f},
    // A new press during the spring-back: jumps to 1, shrinks again.
    {"PressDuringSpringBack", {{true, 1.0f, kPressFrames}, {false, 0.92f, 2}, {true, 1.0f, kPressFrames}}, 0.92f},
    // A release with no press before it still starts from 0.92.
    {"ReleaseAlone", {{false, 0.92f, kPressFrames}}, 1.0f},
};

TEST_F(ButtonFeedbackTest, PressAndReleaseJumpThenTween) {
  for (const PressCase& c : kPressCases) {
    SCOPED_TRACE(c.name);
    Tween::Kill(*engine, &button->transform());
    button->transform().SetLocalScale(Vec3(1));
    for (const PressStep& s : c.steps) {
      if (s.down)
        feedback->OnDown(button);
      else
        feedback->OnUp(button);
      EXPECT_FLOAT_EQ(scale(), s.jumpsTo);
      EXPECT_EQ(Tweens::Of(*engine).CountFor(&button->transform()), 1) << "one tween on the button at a time";
      Step(s.frames, kDt);
    }
    EXPECT_FLOAT_EQ(scale(), c.endsAt);
    const Vec3 sc = button->transform().localScale();
    EXPECT_FLOAT_EQ(sc.y, c.endsAt);
    EXPECT_FLOAT_EQ(sc.z, c.endsAt) << "the scale is uniform";
  }
}

TEST_F(ButtonFeedbackTest, ShrinkTakesATenthOfASecond) {
  feedback->OnDown(button);
  Step(3, kDt);  // half-way: between the two ends, not at either
  EXPECT_LT(scale(), 1.0f);
  EXPECT_GT(scale(), 0.92f);
  Step(kPressFrames - 3, kDt);
  EXPECT_FLOAT_EQ(scale(), 0.92f);
}

// The button's own flag decides; a canvas group above it is not asked.
TEST_F(ButtonFeedbackTest, OnlyTheButtonsOwnInteractableFlagCounts) {
  button->interactable = false;
  button->transform().SetLocalScale(Vec3(0.97f));
  const TweenId running = Tween::ScaleTo(button->transform(), Vec3(1), 1.0f);
  feedback->OnDown(button);
  feedback->OnUp(button);
  EXPECT_FLOAT_EQ(scale(), 0.97f) << "no jump";
  EXPECT_TRUE(Tweens::Of(*engine).IsRunning(running)) << "its tweens are left alone";

  Tween::Kill(*engine, &button->transform());
  button->interactable = true;
  group->interactable = false;
  ASSERT_FALSE(button->IsInteractable());
  feedback->OnDown(button);
  Step(kPressFrames, kDt);
  EXPECT_FLOAT_EQ(scale(), 0.92f) << "the group's flag is not consulted";

  feedback->OnDown(nullptr);  // nothing to press: nothing happens
  feedback->OnUp(nullptr);
  feedback->OnClick();
  EXPECT_FLOAT_EQ(scale(), 0.92f);
}

// As the scene wires it: the button's press lists call OnDown and OnUp with the button.
TEST_F(ButtonFeedbackTest, SceneBindsThePressListsToTheButton) {
  engine->ClearScene();
  RegisterGameTypes(data::Registry::Global());
  auto loaded = data::LoadSceneText(*engine, R"({ "objects": [
      { "name": "Feedback", "components": [ { "type": "Zem_Btn" } ] },
      { "name": "Canvas", "components": [ { "type": "Canvas" } ], "children": [
        { "name": "Next", "components": [
          { "type": "RectTransform", "sizeDelta": [400, 150] },
          { "type": "Image" },
          { "type": "Button",
            "onPointerDown": [ { "target": "Feedback:Zem_Btn", "method": "OnDown", "arg": "Canvas/Next:Button" } ],
            "onPointerUp": [ { "target": "Feedback:Zem_Btn", "method": "OnUp", "arg": "Canvas/Next" } ] } ] } ] } ] })",
                                    "buttons.json");
  ASSERT_TRUE(loaded.ok) << loaded.error;
  Transform& next = engine->Find("Canvas/Next")->transform();
  const Vec2 centre = next.object().GetComponent<RectTransform>()->ScreenRect().center();
  Input::Of(*engine).InjectTouchDown(0, centre);
  Step(kPressFrames + 1, kDt);
  EXPECT_FLOAT_EQ(next.localScale().x, 0.92f);
  Input::Of(*engine).InjectTouchUp(0);
  Step(kPressFrames + 1, kDt);
  EXPECT_FLOAT_EQ(next.localScale().x, 1.0f);
}

}  // namespace
}  // namespace zem::test
