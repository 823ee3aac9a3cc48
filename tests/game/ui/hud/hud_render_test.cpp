// The default scene's HUD drawn offscreen on the first level: the progress bar at 50 % and the
// tutorial hand over the room. The frame is kept as hud_50.png in the working directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/game_session.hpp"
#include "engine/render/renderer.hpp"
#include "engine/ui/ui.hpp"
#include "game/flow/zem_main.hpp"
#include "game/flow/zem_state.hpp"
#include "game/ui/zem_hint.hpp"
#include "game/ui/zem_progress.hpp"
#include "support/session_window.hpp"

namespace zem::test {
namespace {

struct Frame {
  std::vector<unsigned char> pixels;
  int width = 0, height = 0;
  // RGB at screen coordinates (origin bottom-left).
  const unsigned char* At(int x, int y) const {
    return &pixels[(std::size_t(height - 1 - y) * std::size_t(width) + std::size_t(x)) * 4];
  }
};

int Difference(const unsigned char* a, const unsigned char* b) {
  return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

class HudRenderTest : public SessionWindowTest {
 protected:
  HudRenderTest() : SessionWindowTest("hud") {}
  Frame Draw() {
    session->engine().RunFrame(1.0f / 60.0f);
    Frame f;
    f.pixels = renderer->ReadPixels(f.width, f.height);
    return f;
  }
};

TEST_F(HudRenderTest, HalfFullBarAndTheHandShowOnTheFirstLevel) {
  Zem_Main* main = session->main();
  ASSERT_NE(main, nullptr);
  session->engine().RunFrames(30);  // the level is built, the hand starts its glide
  ASSERT_EQ(Zem_State::stage(), Stages::trash);
  ASSERT_TRUE(main->_HINT->object().activeInHierarchy());

  main->_PROGRESS->SetPercent(0.5f);
  Frame withHand = Draw();
  ASSERT_FALSE(withHand.pixels.empty());
  std::string error;
  EXPECT_TRUE(renderer->CapturePng("hud_50.png", &error)) << error;

  // The bar: its left quarter shows the fill, its right quarter the empty track.
  Rect2 bar = main->_PROGRESS->_BAR_PROGRESS->rect()->ScreenRect();
  int midY = int(bar.center().y);
  const unsigned char* filled = withHand.At(int(bar.min.x + bar.size().x * 0.25f), midY);
  const unsigned char* empty = withHand.At(int(bar.min.x + bar.size().x * 0.75f), midY);
  EXPECT_GT(Difference(filled, empty), 60) << "the filled half looks like the empty half";
  EXPECT_EQ(main->_PROGRESS->_TXT_PERCENT->text, "50 %");

  // The hand: its rect changes many pixels compared with the same frame without it.
  Rect2 hand = main->_HINT->object().GetComponent<RectTransform>()->ScreenRect();
  main->_HINT->object().SetActive(false);
  Frame withoutHand = Draw();
  int changed = 0, total = 0;
  for (int y = std::max(0, int(hand.min.y)); y < std::min(withHand.height, int(hand.max.y)); ++y)
    for (int x = std::max(0, int(hand.min.x)); x < std::min(withHand.width, int(hand.max.x)); ++x, ++total)
      changed += Difference(withHand.At(x, y), withoutHand.At(x, y)) > 60;
  ASSERT_GT(total, 0) << "the hand's rect is off screen";
  EXPECT_GT(changed, total / 10) << "the hand covers too little of its rect to be seen";
}

}  // namespace
}  // namespace zem::test
