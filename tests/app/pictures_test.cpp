#include "app/pictures.hpp"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/camera.hpp"
#include "engine/core/graphics.hpp"
#include "engine/core/object.hpp"
#include "engine/render/renderer.hpp"
#include "engine/ui/ui.hpp"
#include "scene_test.hpp"
#include "support/no_renderer.hpp"

namespace zem::app {
namespace {

namespace fs = std::filesystem;

struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;
  // The pixel at (x, y), top row first.
  std::vector<int> At(int x, int y) const {
    const unsigned char* p = &rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
    return {p[0], p[1], p[2]};
  }
};

Picture Load(const fs::path& path) {
  Picture p;
  int channels = 0;
  unsigned char* data = stbi_load(path.string().c_str(), &p.width, &p.height, &channels, 4);
  if (data == nullptr) return p;
  p.rgba.assign(data, data + std::size_t(p.width) * std::size_t(p.height) * 4);
  stbi_image_free(data);
  return p;
}

class PicturesTest : public test::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    engine->screen = {96, 64};
    Object& eye = engine->CreateObject("Camera");
    eye.transform().SetLocalPosition({0, 0, -10});
    eye.AddComponent<Camera>().clearColor = {0.05f, 0.05f, 0.08f, 1};
    Object& box = engine->CreateObject("Box");
    box.transform().SetLocalScale({3, 3, 3});
    mesh = &box.AddComponent<MeshRenderer>();
    mesh->mesh = MeshKind::Cube;
    mesh->material.lit = false;
    mesh->material.color = {0.9f, 0.1f, 0.1f, 1};
    dir = fs::path(testing::TempDir()) / ("pictures-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    fs::remove_all(dir);
    SceneTest::TearDown();
  }

  // A red picture, then a blue one, taken one after the other; both written by Flush.
  std::vector<Picture> RedThenBlue(Pictures& pictures, const std::string& name) {
    std::string error;
    mesh->material.color = {0.9f, 0.1f, 0.1f, 1};
    Step();
    EXPECT_TRUE(pictures.Take((dir / (name + "-red.png")).string(), &error)) << error;
    mesh->material.color = {0.1f, 0.2f, 0.9f, 1};
    Step();
    EXPECT_TRUE(pictures.Take((dir / (name + "-blue.png")).string(), &error)) << error;
    EXPECT_EQ(pictures.Flush(), "");
    return {Load(dir / (name + "-red.png")), Load(dir / (name + "-blue.png"))};
  }

  MeshRenderer* mesh = nullptr;
  fs::path dir;
};

// Headless pictures from a renderer started on its own thread are read back later than they
// are drawn: each file still holds the frame of the moment it was asked for, the same pixels
// as from a renderer opened at the first picture.
TEST_F(PicturesTest, AStartedRendererWritesEachPictureAsItWasWhenTaken) {
  std::vector<Picture> opened, started;
  {
    Pictures pictures(*engine, nullptr);
    opened = RedThenBlue(pictures, "opened");
    if (opened[0].rgba.empty()) GTEST_SKIP() << "no GL context here";
  }
  {
    Pictures pictures(*engine, nullptr, Pictures::StartOffscreen(engine->screen.width, engine->screen.height));
    started = RedThenBlue(pictures, "started");
    EXPECT_EQ(pictures.taken(), 2);
  }
  ASSERT_EQ(started.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    ASSERT_EQ(started[i].width, 96);
    ASSERT_EQ(started[i].height, 64);
    EXPECT_TRUE(started[i].rgba == opened[i].rgba) << "picture " << i;
  }
  const std::vector<int> red = started[0].At(48, 32), blue = started[1].At(48, 32);
  EXPECT_GT(red[0], 200);
  EXPECT_LT(red[2], 60);
  EXPECT_GT(blue[2], 200);
  EXPECT_LT(blue[0], 60);
}

// A started renderer draws on its own thread while play goes on: each picture still shows the
// texture as it was painted and the made mesh as it was when the picture was asked for, even
// when the texture is painted over and the object destroyed before the renderer gets to it
// (the first picture waits for the driver's start and compiles, so play is well ahead).
TEST_F(PicturesTest, PicturesDrawnBesidePlayShowTheirMomentAfterTexturesChangeAndObjectsGo) {
  auto texture = std::make_shared<Texture>(4, 4, 0xe01818ffu);  // red
  mesh->material.color = {1, 1, 1, 1};
  mesh->material.texture = texture;
  mesh->mesh = MeshKind::RoundedBox;
  mesh->shape.size = {1, 1, 1};
  mesh->shape.bevel = 0.05f;
  const fs::path painted = dir / "painted.png", repainted = dir / "repainted.png", gone = dir / "gone.png";
  {
    Pictures pictures(*engine, nullptr, Pictures::StartOffscreen(engine->screen.width, engine->screen.height));
    std::string error;
    Step();
    if (!pictures.Take(painted.string(), &error)) GTEST_SKIP() << error;
    for (std::size_t i = 0; i < texture->pixels().size(); i += 4) {  // blue, at once
      texture->pixels()[i] = 0x18;
      texture->pixels()[i + 2] = 0xe0;
    }
    texture->MarkAllChanged();
    Step();
    ASSERT_TRUE(pictures.Take(repainted.string(), &error)) << error;
    mesh->object().Destroy();
    Step();
    ASSERT_TRUE(pictures.Take(gone.string(), &error)) << error;
    EXPECT_EQ(pictures.Flush(), "");
  }
  const Picture a = Load(painted), b = Load(repainted), c = Load(gone);
  ASSERT_EQ(a.width, 96);
  ASSERT_EQ(b.width, 96);
  ASSERT_EQ(c.width, 96);
  EXPECT_GT(a.At(48, 32)[0], 180);
  EXPECT_LT(a.At(48, 32)[2], 60);
  EXPECT_LT(b.At(48, 32)[0], 60);
  EXPECT_GT(b.At(48, 32)[2], 180);
  EXPECT_LT(c.At(48, 32)[0], 40);  // the clear colour only
  EXPECT_LT(c.At(48, 32)[2], 40);
}

// A picture still waiting to be read back when the pictures go is written all the same.
TEST_F(PicturesTest, APictureNotReadBackYetIsWrittenWhenThePicturesGo) {
  const fs::path path = dir / "last.png";
  {
    Pictures pictures(*engine, nullptr, Pictures::StartOffscreen(engine->screen.width, engine->screen.height));
    Step();
    std::string error;
    if (!pictures.Take(path.string(), &error)) GTEST_SKIP() << error;
  }
  const Picture p = Load(path);
  ASSERT_EQ(p.width, 96);
  EXPECT_GT(p.At(48, 32)[0], 200);
}

// A snapshot of a region of the frame is that region of the picture of the same moment, each
// texel the mean of its block (row 0 at the bottom, as a texture's), from a started headless
// renderer without the UI over it and from a window with it; a run that draws nothing takes none.
TEST_F(PicturesTest, ASnapshotIsItsRegionOfTheFrameShrunk) {
  Object& canvas = engine->CreateObject("Canvas");
  canvas.AddComponent<Canvas>();
  Object& badge = engine->CreateObject("Badge", &canvas);
  auto& rect = badge.AddComponent<RectTransform>();
  rect.anchorMin = {0, 0};
  rect.anchorMax = {0.25f, 0.25f};
  rect.sizeDelta = {0, 0};
  badge.AddComponent<Image>().color = {0.1f, 0.9f, 0.1f, 1};  // green, over the bottom-left corner
  const FrameSnapshot::Region region{8, 4, 80, 56, 4};
  auto snap = [&](Pictures& pictures, const std::string& name, Picture& whole) {
    std::shared_ptr<Texture> got;
    std::string error;
    Step();
    EXPECT_TRUE(pictures.Snapshot(region, [&](std::shared_ptr<Texture> t) { got = std::move(t); }));
    EXPECT_TRUE(pictures.Take((dir / name).string(), &error)) << error;
    EXPECT_EQ(pictures.Flush(), "");
    whole = Load(dir / name);
    return got;
  };
  for (const bool windowed : {false, true}) {
    SCOPED_TRACE(windowed ? "window" : "headless");
    std::unique_ptr<Renderer> window;
    if (windowed) {
      WindowOptions o;
      o.width = 96;
      o.height = 64;
      o.hidden = o.offscreen = true;
      std::string why;
      DrawFailure failure = DrawFailure::None;
      window = Renderer::Create(*engine, o, &why, &failure);
      if (!window) ZEM_NO_RENDERER(failure, why);
    }
    Pictures pictures(*engine, window.get(),
                      windowed ? nullptr : Pictures::StartOffscreen(engine->screen.width, engine->screen.height));
    Picture whole;
    const std::shared_ptr<Texture> t = snap(pictures, windowed ? "window.png" : "headless.png", whole);
    if (whole.rgba.empty()) GTEST_SKIP() << "no GL context here";
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->width(), 20);
    ASSERT_EQ(t->height(), 14);
    // Away from the badge both ways; under it only the window's frame matches the picture.
    for (const auto& [cx, cy] : {std::pair{10, 7}, {19, 13}, {3, 11}, {windowed ? 0 : 12, 0}}) {
      // The block of texel (cx, cy), counted from the bottom, in the picture's rows from the top.
      for (int k = 0; k < 3; ++k) {
        int sum = 0;
        for (int dy = 0; dy < 4; ++dy)
          for (int dx = 0; dx < 4; ++dx) sum += whole.At(8 + cx * 4 + dx, 63 - (4 + cy * 4 + dy))[std::size_t(k)];
        EXPECT_NEAR(int(t->texel(cx, cy)[k]), sum / 16, 1) << cx << "," << cy << " channel " << k;
      }
      EXPECT_EQ(t->texel(cx, cy)[3], 255);
    }
    const std::uint8_t* corner = t->texel(0, 0);  // under the badge
    if (windowed)
      EXPECT_GT(corner[1], 200) << "the window's frame as drawn, UI and all";
    else
      EXPECT_LT(corner[1], 40) << "the room alone: the UI is left out";
    if (windowed) engine->SetDrawFrames(true);
  }
  Pictures none(*engine, nullptr);
  EXPECT_FALSE(none.Snapshot(region, [](std::shared_ptr<Texture>) {})) << "nothing draws here";
}

}  // namespace
}  // namespace zem::app
