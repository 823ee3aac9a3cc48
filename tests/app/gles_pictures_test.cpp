// The stage pictures drawn with OpenGL ES 3.0, as a phone draws them, against desktop OpenGL
// 3.3: the bot plays the first level headless, and at the end of each stage (and with the
// level-complete panel up) the same draw lists go to one picture renderer of each kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/autoplay_bot.hpp"
#include "app/game_session.hpp"
#include "app/level_timer.hpp"
#include "engine/render/renderer.hpp"
#include "scene_test.hpp"
#include "support/no_renderer.hpp"

namespace zem::app {
namespace {

struct DrawnPicture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;  // bottom row first
};

// The pictures of lists drawn by a picture renderer of that kind, opened for them alone: the
// video driver holds one kind of GL at a time, so the two kinds never overlap.
std::vector<DrawnPicture> DrawAll(const WindowOptions& o, bool gles,
                                  const std::vector<std::pair<std::string, DrawLists>>& all) {
  WindowOptions options = o;
  options.gles = gles;
  PictureRenderer r(options);
  std::string error;
  if (!r.WaitOpen(&error)) {
    ADD_FAILURE() << error;
    return {};
  }
  if (r.isGles() != gles) {
    ADD_FAILURE() << "asked for " << (gles ? "OpenGL ES" : "desktop OpenGL") << ", got " << r.description();
    return {};
  }
  EXPECT_NE(r.description().find(gles ? "OpenGL ES 3" : "Core Profile"), std::string::npos) << r.description();
  std::vector<DrawnPicture> out(all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    DrawLists copy = all[i].second;
    r.Draw(std::move(copy), [&out, i](std::vector<unsigned char>&& rgba, int w, int h, const std::string& why) {
      EXPECT_EQ(why, "");
      out[i] = {w, h, std::move(rgba)};
    });
  }
  r.Wait();  // the pictures are handed over on the renderer's thread
  return out;
}

TEST(GlesPictures, StagePicturesOnEsMatchTheDesktopOnes) {
  WindowOptions o;
  o.width = 360;
  o.height = 640;
  o.hidden = true;
  o.vsync = false;
  o.picturesOnly = true;
  o.programCache = "-";
  {
    PictureRenderer probe(o);
    std::string error;
    DrawFailure failure = DrawFailure::None;
    if (!probe.WaitOpen(&error, &failure)) ZEM_NO_RENDERER(failure, error);
  }

  SessionOptions so;
  so.dataDir = test::TempDir("gles_pictures").string();
  so.logToStderr = false;
  so.remoteConfigDelay = 0.2f;
  so.screen = {o.width, o.height};
  std::string error;
  auto session = GameSession::Open(so, &error);
  ASSERT_NE(session, nullptr) << error;
  Engine& engine = session->engine();

  // The lists of each moment, pointing at copies of their textures and shapes.
  std::vector<std::pair<std::string, DrawLists>> moments;
  DrawListCopies copies;
  auto take = [&](const std::string& name) {
    DrawLists lists;
    BuildDrawLists(engine, lists);
    copies.Take(lists);
    moments.emplace_back(name, std::move(lists));
  };
  LevelTimer timer;
  timer.panelWait = AutoplayBot::kPanelWait;
  timer.onStageEnd = [&](const StageDone& s) { take(s.stage); };
  bool panel = false;
  timer.onStageDone = [&](const StageDone& s) {
    if (s.stage != "wash") return;
    take("wash-panel");
    panel = true;
  };
  AutoplayBot bot(engine, 1);
  for (int frame = 0; frame < 60 * 240 && !panel && !bot.failed(); ++frame) {
    timer.Poll(engine.clock().time);
    bot.BeforeFrame();
    engine.RunFrame(1.0f / 60.0f);
  }
  ASSERT_TRUE(panel) << bot.failure();
  ASSERT_EQ(moments.size(), 4u);

  const std::vector<DrawnPicture> onDesktop = DrawAll(o, false, moments), onEs = DrawAll(o, true, moments);
  ASSERT_EQ(onDesktop.size(), moments.size());
  ASSERT_EQ(onEs.size(), moments.size());
  for (std::size_t i = 0; i < moments.size(); ++i) {
    const DrawnPicture &a = onDesktop[i], &b = onEs[i];
    SCOPED_TRACE(moments[i].first);
    ASSERT_EQ(a.width, o.width);
    ASSERT_EQ(a.height, o.height);
    ASSERT_EQ(b.width, a.width);
    ASSERT_EQ(b.height, a.height);
    ASSERT_EQ(a.rgba.size(), b.rgba.size());
    // The same rasterizer draws both from the same lists; high precision throughout the ES
    // shaders leaves rounding differences at most.
    int worst = 0;
    long off = 0, lit = 0;
    for (std::size_t p = 0; p < a.rgba.size(); p += 4) {
      int d = 0;
      for (std::size_t c = 0; c < 3; ++c) d = std::max(d, std::abs(int(a.rgba[p + c]) - int(b.rgba[p + c])));
      worst = std::max(worst, d);
      off += d > 2;
      lit += a.rgba[p] + a.rgba[p + 1] + a.rgba[p + 2] > 60;
    }
    EXPECT_LE(worst, 8);
    EXPECT_LE(off, long(a.width) * a.height / 1000) << "pixels more than 2 levels apart";
    EXPECT_GT(lit, long(a.width) * a.height / 2) << "a picture of the room, not a blank one";
  }
}

}  // namespace
}  // namespace zem::app
