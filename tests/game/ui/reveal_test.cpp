// The reveal's pieces: panels that pop in and the fade between levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/ui/ui.hpp"
#include "game/flow/zem_state.hpp"
#include "game/ui/zem_fade.hpp"
#include "game/ui/zem_pop_in.hpp"
#include "scene_test.hpp"

namespace zem::test {
namespace {

constexpr float kRevealDt = 1.0f / 60.0f;

using RevealTest = SceneTest;

TEST_F(RevealTest, APanelPopsInEachTimeItIsShown) {
  // Created inactive so that the settings below are in place before the first activation, which is
  // what starts the pop.
  Object& panel = engine->CreateObject("Panel", nullptr, false);
  auto& pop = panel.AddComponent<Zem_PopIn>();
  pop._FROM = 0.5f;
  pop._TIME = 0.3f;
  // The second round shows that the pop starts again from 0.5 and does not stay at the full size
  // reached before.
  for (int shown = 0; shown < 2; ++shown) {
    panel.SetActive(true);
    EXPECT_FLOAT_EQ(panel.transform().localScale().x, 0.5f);
    float peak = 0;
    // 20 frames are 0.33 s, just past the 0.3 s pop, so the loop sees both the overshoot and the
    // rest.
    for (int i = 0; i < 20; ++i) {
      Step(1, kRevealDt);
      peak = std::max(peak, panel.transform().localScale().x);
    }
    EXPECT_GT(peak, 1.02f) << "it overshoots";
    EXPECT_FLOAT_EQ(panel.transform().localScale().x, 1.0f) << "and settles at full size";
    panel.SetActive(false);
  }
}

TEST_F(RevealTest, EachLevelStartFadesInFromACover) {
  Object& cover = engine->CreateObject("Fade");
  auto& image = cover.AddComponent<Image>();
  image.color = {1, 1, 1, 0};
  cover.AddComponent<Zem_Fade>()._TIME = 0.45f;
  Step(1, kRevealDt);
  EXPECT_EQ(image.alpha(), 0.0f) << "clear until a level starts";
  Zem_State::DoAction("main", "start_trash");
  EXPECT_EQ(image.alpha(), 1.0f);
  // In steps: each alpha it shows is one of kSteps + 1 levels, and each level holds a few
  // frames (each one redraws the whole screen).
  std::set<float> levels;
  // The fade's 0.45 s are 27 frames; one more lets it reach exactly 0.
  for (int i = 0; i < 28; ++i) {
    Step(1, kRevealDt);
    const float a = image.alpha();
    // An alpha of k / kSteps gives a whole number when multiplied by kSteps, so a value between
    // two levels fails.
    EXPECT_NEAR(a * Zem_Fade::kSteps, std::round(a * Zem_Fade::kSteps), 1e-4f) << "frame " << i;
    levels.insert(a);
    // The 13th frame, 0.22 s in, is about halfway, where the cover must be neither full nor gone.
    if (i == 12) {
      EXPECT_GT(a, 0.0f);
      EXPECT_LT(a, 1.0f);
    }
  }
  EXPECT_LE(levels.size(), std::size_t(Zem_Fade::kSteps) + 1);
  EXPECT_GT(levels.size(), std::size_t(Zem_Fade::kSteps) / 2) << "still a fade, not a cut";
  EXPECT_EQ(image.alpha(), 0.0f);
  Zem_State::DoAction("main", "start_move");
  EXPECT_EQ(image.alpha(), 0.0f) << "stages within a level do not fade";
}

}  // namespace
}  // namespace zem::test
