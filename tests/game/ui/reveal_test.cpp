// The reveal's pieces: panels that pop in and the fade between levels.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/ui/ui.hpp"
#include "game/flow/zem_state.hpp"
#include "game/ui/zem_fade.hpp"
#include "game/ui/zem_pop_in.hpp"
#include "scene_test.hpp"

namespace zem::test {
namespace {

constexpr float kDt = 1.0f / 60.0f;

using RevealTest = SceneTest;

TEST_F(RevealTest, APanelPopsInEachTimeItIsShown) {
  Object& panel = engine->CreateObject("Panel", nullptr, false);
  auto& pop = panel.AddComponent<Zem_PopIn>();
  pop._FROM = 0.5f;
  pop._TIME = 0.3f;
  for (int shown = 0; shown < 2; ++shown) {
    panel.SetActive(true);
    EXPECT_FLOAT_EQ(panel.transform().localScale().x, 0.5f);
    float peak = 0;
    for (int i = 0; i < 20; ++i) {
      Step(1, kDt);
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
  Step(1, kDt);
  EXPECT_EQ(image.alpha(), 0.0f) << "clear until a level starts";
  Zem_State::DoAction("main", "start_trash");
  EXPECT_EQ(image.alpha(), 1.0f);
  Step(12, kDt);
  EXPECT_GT(image.alpha(), 0.0f);
  EXPECT_LT(image.alpha(), 1.0f);
  Step(16, kDt);
  EXPECT_EQ(image.alpha(), 0.0f);
  Zem_State::DoAction("main", "start_move");
  EXPECT_EQ(image.alpha(), 0.0f) << "stages within a level do not fade";
}

}  // namespace
}  // namespace zem::test
