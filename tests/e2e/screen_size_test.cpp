// The game laid out for phone-sized and landscape screens: the bot plays every level through
// the touch path on a virtual screen of that size, what it must touch lies on the screen and
// above the ad banner when each stage begins, the HUD stays clear of the banner, and nothing
// the UI draws falls off the screen's edges.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/autoplay_bot.hpp"
#include "app/game_app.hpp"
#include "app/game_session.hpp"
#include "engine/core/camera.hpp"
#include "engine/core/object.hpp"
#include "engine/physics/physics.hpp"
#include "engine/render/renderer.hpp"
#include "engine/ui/ui.hpp"
#include "game/flow/zem_main.hpp"
#include "game/flow/zem_state.hpp"
#include "game/objects/zem_box.hpp"
#include "game/objects/zem_dirty.hpp"
#include "game/objects/zem_repair.hpp"
#include "game/objects/zem_trash.hpp"
#include "sdk/ads/desktop_ads.hpp"
#include "support/scene_test.hpp"

namespace zem::test {
namespace {

namespace fs = std::filesystem;

constexpr int kUiEvery = 10;    // frames between looks at the drawn UI
constexpr float kSlack = 1.0f;  // px of rounding allowed at the edges

struct ScreenCase {
  const char* name;
  int width, height;
};

std::ostream& operator<<(std::ostream& os, const ScreenCase& c) { return os << c.width << "x" << c.height; }

class ScreenSizeTest : public ::testing::TestWithParam<ScreenCase> {
 protected:
  void TearDown() override {
    session.reset();
    std::error_code ec;
    fs::remove_all(dataDir, ec);
  }

  bool OnScreen(Vec2 p) const {
    const ScreenCase& s = GetParam();
    return p.x >= -kSlack && p.y >= -kSlack && p.x <= float(s.width) + kSlack && p.y <= float(s.height) + kSlack;
  }

  // Every object of type T in the level whose centre projects off the screen.
  template <class T>
  void ExpectOnScreen(const char* what) {
    for (T* c : session->main()->level()->GetComponentsInChildren<T>()) {
      const Object& obj = c->object();
      Vec3 centre = obj.transform().position();
      if (auto* col = obj.GetComponent<Collider>()) centre = obj.transform().TransformPoint(col->center);
      const Vec3 p = Camera::main()->WorldToScreenPoint(centre);
      EXPECT_TRUE(p.z > 0 && OnScreen({p.x, p.y}))
          << what << " " << obj.Path() << " at (" << p.x << ", " << p.y << ") in level " << level;
      EXPECT_GE(p.y, bannerTop) << what << " " << obj.Path() << " under the banner in level " << level;
    }
  }

  // The top of the banner strip in pixels (0 while there is none on screen).
  float BannerTop() const {
    sdk::DesktopAds* ads = sdk::Ads::StandIn(session->engine());
    Object* banner = ads ? ads->BannerObject(kBannerUnit) : nullptr;
    if (!banner || !banner->activeInHierarchy()) return 0;
    return banner->Find("Strip")->GetComponent<RectTransform>()->ScreenRect().max.y;
  }

  // Every widget of the game's canvas that shows lies above the banner. Left out: the tutorial
  // hand, which follows what it points at, and full-screen layers (the fade between levels),
  // over which the banner's canvas draws.
  void ExpectHudAboveTheBanner() {
    Object* canvas = session->engine().Find("Canvas");
    ASSERT_NE(canvas, nullptr);
    for (Graphic* g : canvas->GetComponentsInChildren<Graphic>()) {
      if (g->EffectiveAlpha() <= 0.01f || !g->rect() || g->object().Path().rfind("Canvas/Hand", 0) == 0) continue;
      const Rect2 r = g->rect()->ScreenRect();
      if (r.min.y <= kSlack && r.max.y >= float(GetParam().height) - kSlack) continue;
      EXPECT_GE(r.min.y, bannerTop - kSlack) << g->object().Path() << " reaches into the banner in level " << level;
    }
  }

  static constexpr const char* kBannerUnit = "aa7afa0b7a153ca4";  // data/settings/ads.json
  float bannerTop = 0;

  fs::path dataDir;
  std::unique_ptr<app::GameSession> session;
  int level = 0;
};

TEST_P(ScreenSizeTest, BotFinishesEveryLevelWithItsTargetsAndTheUiOnScreen) {
  const ScreenCase& size = GetParam();
  dataDir = TempDir(std::string("screen_") + size.name);
  app::SessionOptions o;
  o.dataDir = dataDir.string();
  o.logToStderr = false;
  o.screen = {size.width, size.height};
  std::string error;
  session = app::GameSession::Open(o, &error);
  ASSERT_NE(session, nullptr) << error;
  Engine& engine = session->engine();
  const int levels = int(session->main()->_LEVELS.size());

  app::AutoplayBot bot(engine, levels);
  Stages last = Stages::start;
  std::set<std::string> offEdge;  // one failure per quad, not one per frame
  DrawLists lists;
  for (int i = 0; i < kMaxPlayFrames && !bot.done() && !bot.failed(); ++i) {
    bot.BeforeFrame();
    engine.RunFrame(1.0f / 60.0f);
    EXPECT_EQ(engine.screen.width, size.width);
    EXPECT_EQ(engine.screen.height, size.height);
    if (Zem_State::stage() != last) {
      last = Zem_State::stage();
      bannerTop = BannerTop();
      if (level > 0) {
        EXPECT_GT(bannerTop, 0) << "the banner is up once the first level has begun";
      }
      ExpectHudAboveTheBanner();
      if (last == Stages::trash) {
        ++level;
        ExpectOnScreen<Zem_Trash>("trash");
        ExpectOnScreen<Zem_Box>("bin");
      }
      if (last == Stages::move) ExpectOnScreen<Zem_Repair>("repairable");
      if (last == Stages::wash) ExpectOnScreen<Zem_Dirty>("dirt");
    }
    if (i % kUiEvery != 0) continue;
    BuildDrawLists(engine, lists);
    for (const DrawLists::Quad& q : lists.ui) {
      if (q.color.w <= 0.01f) continue;
      const Vec2 lo = Vec2(q.center) - q.size * 0.5f, hi = Vec2(q.center) + q.size * 0.5f;
      if (OnScreen(lo) && OnScreen(hi)) continue;
      const std::string quad = "(" + std::to_string(int(lo.x)) + ", " + std::to_string(int(lo.y)) + ")–(" +
                               std::to_string(int(hi.x)) + ", " + std::to_string(int(hi.y)) + ")";
      if (offEdge.insert(quad).second)
        ADD_FAILURE() << "a UI quad off the screen: " << quad << " in stage " << int(last) << " of level " << level;
    }
  }
  ASSERT_FALSE(bot.failed()) << bot.failure();
  EXPECT_TRUE(bot.done());
  EXPECT_EQ(bot.levelsCompleted(), levels);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScreenSizeTest,
                         ::testing::Values(ScreenCase{"default", 540, 960}, ScreenCase{"hd", 720, 1280},
                                           ScreenCase{"tall", 1080, 2400}, ScreenCase{"landscape", 1920, 1080}),
                         [](const auto& info) { return std::string(info.param.name); });

// --window reaches the headless run: the game is laid out for, and reports, that screen.
TEST(WindowSizeTest, HeadlessRunUsesTheGivenSize) {
  const fs::path dir = TempDir("screen_headless");
  app::AppOptions o;
  o.headless = true;
  o.autoplay = 1;
  o.width = 1920;
  o.height = 1080;
  o.dataDir = dir.string();
  o.report = (dir / "report.json").string();
  std::ostringstream out, err;
  EXPECT_EQ(app::RunApp(o, out, err), 0) << err.str();
  std::ifstream in(o.report);
  const nlohmann::json r = nlohmann::json::parse(in, nullptr, false);
  EXPECT_EQ(r.value("levels_completed", 0), 1) << r;
  EXPECT_EQ(r.value("screen", nlohmann::json()), nlohmann::json({{"width", 1920}, {"height", 1080}}));
  std::error_code ec;
  fs::remove_all(dir, ec);
}

TEST(WindowSizeTest, ReadsWidthByHeightAndRefusesTheRest) {
  struct Case {
    const char* text;
    bool ok;
    int width, height;
  };
  const Case cases[] = {
      {"720x1280", true, 720, 1280},
      {"1080X2400", true, 1080, 2400},
      {"1920x1080", true, 1920, 1080},
      {"64x8192", true, 64, 8192},
      {"63x100", false, 0, 0},
      {"100x8193", false, 0, 0},
      {"720", false, 0, 0},
      {"x1280", false, 0, 0},
      {"720x", false, 0, 0},
      {"720x1280x3", false, 0, 0},
      {"-720x1280", false, 0, 0},
      {" 720x1280", false, 0, 0},
      {"99999999999x1", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int w = -1, h = -1;
    EXPECT_EQ(app::ParseWindowSize(c.text, w, h), c.ok);
    EXPECT_EQ(w, c.ok ? c.width : -1);
    EXPECT_EQ(h, c.ok ? c.height : -1);
  }
}

}  // namespace
}  // namespace zem::test
