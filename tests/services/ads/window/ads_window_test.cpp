// The default scene in a (hidden) window: the banner along the bottom once the A/B test has
// started it, and a rewarded video shown from the R debug key: a full-screen test ad with its
// countdown and close button, closed by a press on that button, its reward in the log. The
// frames are kept as ads_banner.png and ads_rewarded.png in build/render/shots.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/game_app.hpp"
#include "app/game_session.hpp"
#include "engine/core/log.hpp"
#include "engine/input/input.hpp"
#include "engine/render/renderer.hpp"
#include "engine/ui/ui.hpp"
#include "sdk/ads/desktop_ads.hpp"
#include "services/ads/vorbel_advertising_manager.hpp"
#include "support/session_window.hpp"

namespace zem::test {
namespace {

using VorbelSDK::VorbelAdvertisingManager;

struct Pixel {
  int r, g, b;
};

class AdsWindowTest : public SessionWindowTest {
 protected:
  AdsWindowTest() : SessionWindowTest("ads-window", /*captureLog=*/true) {}
  void SetUp() override {
    SessionWindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ads = sdk::Ads::StandIn(session->engine());
    ASSERT_NE(ads, nullptr);
    ads->SetWindowed(true);  // as the windowed runner does
  }
  void Draw() { pixels = renderer->ReadPixels(width, height); }
  Pixel At(float x, float y) const {
    const int px = std::clamp(int(x), 0, width - 1), py = std::clamp(int(y), 0, height - 1);
    const unsigned char* p = &pixels[(std::size_t(height - 1 - py) * std::size_t(width) + std::size_t(px)) * 4];
    return {p[0], p[1], p[2]};
  }
  void Shot(const std::string& name) {
    const auto dir = std::filesystem::path(ZEM_SOURCE_DIR) / "build" / "render" / "shots";
    std::filesystem::create_directories(dir);
    std::string error;
    EXPECT_TRUE(renderer->CapturePng((dir / (name + ".png")).string(), &error)) << error;
  }
  void PressKey(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  void Press(Object* o) {
    ASSERT_NE(o, nullptr);
    const Vec2 p = o->GetComponent<RectTransform>()->ScreenRect().center();
    Input::Of(session->engine()).InjectTouchDown(0, p);
    Frames(2);
    Input::Of(session->engine()).InjectTouchUp(0);
    Frames(2);
  }
  bool Logged(const std::string& line) const {
    const auto lines = Log::CapturedTexts();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  sdk::DesktopAds* ads = nullptr;
  std::vector<unsigned char> pixels;
  int width = 0, height = 0;
};

TEST_F(AdsWindowTest, BannerAlongTheBottomAndARewardedVideoFromTheDebugKey) {
  VorbelAdvertisingManager* manager = VorbelAdvertisingManager::Instance();
  ASSERT_NE(manager, nullptr);
  ASSERT_TRUE(session->engine().RunUntil([&] { return manager->IsRewardedVideoAdReady(); }, 600));
  // The A/B test starts the banner once the remote configuration is ready (data/remote_config.json).
  const std::string unit = "aa7afa0b7a153ca4";  // data/settings/ads.json
  ASSERT_TRUE(session->engine().RunUntil([&] { return ads->BannerObject(unit) != nullptr; }, 600));
  Frames(30);  // the level is built, the banner loaded
  ASSERT_TRUE(manager->InitializedAds().Banner);
  Object* banner = ads->BannerObject(unit);
  ASSERT_NE(banner, nullptr);
  ASSERT_TRUE(banner->activeInHierarchy());
  Draw();
  Shot("ads_banner");

  // The strip: white across the bottom, 120 of the canvas's 1920 units tall; the game above it.
  const Rect2 strip = banner->Find("Strip")->GetComponent<RectTransform>()->ScreenRect();
  EXPECT_NEAR(strip.max.y, 120.0f * float(height) / 1920.0f, 1);
  for (float x : {4.0f, float(width) - 4})
    for (float y : {strip.min.y + 6, strip.max.y - 10}) {
      const Pixel p = At(x, y);
      EXPECT_GE(std::min({p.r, p.g, p.b}), 245) << "white at " << x << ", " << y;
    }
  const Pixel above = At(4, strip.max.y + 12);
  EXPECT_LT(std::min({above.r, above.g, above.b}), 245) << "the game shows above the banner";
  // The game's layout leaves the strip free: the help button sits above it.
  Object* help = session->engine().Find("Canvas/Play/Help");
  ASSERT_NE(help, nullptr);
  EXPECT_GE(help->GetComponent<RectTransform>()->ScreenRect().min.y, strip.max.y);

  // R shows a rewarded video: the full-screen test ad over everything, banner included.
  PressKey(SDLK_r);
  Frames(2);
  ASSERT_TRUE(ads->Showing());
  EXPECT_TRUE(Logged("debug key R: showing a rewarded video"));
  Object* ad = ads->FullscreenAdObject();
  ASSERT_NE(ad, nullptr);
  Frames(60);
  Draw();
  Shot("ads_rewarded");
  const Pixel corner = At(6, 6);
  EXPECT_LT(std::max({corner.r, corner.g, corner.b}), 40) << "the dark backdrop covers the banner";
  const Rect2 card = ad->Find("Card")->GetComponent<RectTransform>()->ScreenRect();
  const Pixel cardPixel = At(card.min.x + card.size().x * 0.15f, card.min.y + card.size().y * 0.5f);
  EXPECT_NEAR(cardPixel.b, 77, 12) << "the card";
  const Rect2 close = ad->Find("Close")->GetComponent<RectTransform>()->ScreenRect();
  const Pixel waiting = At(close.center().x + close.size().x * 0.3f, close.center().y);
  EXPECT_LT(std::max({waiting.r, waiting.g, waiting.b}), 40) << "no close button while the countdown runs";
  EXPECT_EQ(ad->Find("Countdown")->GetComponent<Text>()->text, "Reward in 4 s");

  // At the end of the countdown the reward is granted (in the log) and the white button comes;
  // in the window the ad stays until the player presses it.
  Frames(4 * 60 + 10);
  Draw();
  const Pixel ready = At(close.center().x + close.size().x * 0.3f, close.center().y);
  EXPECT_GE(std::min({ready.r, ready.g, ready.b}), 245) << "the close button is white once it works";
  EXPECT_TRUE(Logged("VorbelAdvertisingManager.RewardedVideoAdReward raised: Other"));
  EXPECT_TRUE(ads->Showing());
  int finished = 0;
  VorbelAdvertisingManager::RewardedVideoAdFinished.Subscribe([&] { ++finished; });
  Press(ad->Find("Close"));
  EXPECT_FALSE(ads->Showing());
  EXPECT_EQ(finished, 1);
  EXPECT_TRUE(Logged("ads: test rewarded \"ff11f2e7e8201acd\" closed"));
}

}  // namespace
}  // namespace zem::test
