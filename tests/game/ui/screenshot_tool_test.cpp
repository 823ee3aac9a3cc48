/*
 * Clicks a simulated mouse and checks which screenshots are requested, under which names and where
 * they are written. A click goes through the engine's input, the tool asks for a capture on the
 * next step, and the capturer installed by the fixture writes a small text file in place of an
 * image. The list of requests and the tool's counter then show what happened.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/camera.hpp"
#include "engine/device/screen_capture.hpp"
#include "engine/input/input.hpp"
#include "game/ui/make_screenshot_by_mouse_click.hpp"
#include "scene_test.hpp"

namespace zem::test {
namespace {

TEST(ScreenshotNameTest, CounterHasAtLeastTwoDigits) {
  struct Case {
    int counter;
    const char* name;
  };
  const Case cases[] = {
      {1, "Assets/Screenshots/Sreenshot01_1080x1920__SceneIDGame.png"},
      {3, "Assets/Screenshots/Sreenshot03_1080x1920__SceneIDGame.png"},
      {10, "Assets/Screenshots/Sreenshot10_1080x1920__SceneIDGame.png"},
      {100, "Assets/Screenshots/Sreenshot100_1080x1920__SceneIDGame.png"},
      {123, "Assets/Screenshots/Sreenshot123_1080x1920__SceneIDGame.png"},
  };
  // The counter is padded to two digits and never cut, so 3 becomes 03 while 100 keeps all three.
  for (const Case& c : cases) EXPECT_EQ(MakeScreenshotByMouseClick::FileName(c.counter, 1080, 1920, "Game"), c.name);
}

// A 1080 × 1920 camera in a scene named Game; the capturer writes a stand-in file.
class ScreenshotToolTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    engine->screen = {1080, 1920};
    engine->sceneName = "Game";
    Object& cam = engine->CreateObject("Camera");
    camera = &cam.AddComponent<Camera>();
    tool = &engine->CreateObject("Tool").AddComponent<MakeScreenshotByMouseClick>();
    tool->mainCamera = camera;
    // Takes the place of real rendering and reports success, so the test needs no window. It
    // writes the frame number, which leaves a regular file to look for.
    ScreenCapture::SetCapturer(*engine, [this](const std::string& path, std::string*) {
      std::ofstream(path) << "frame " << engine->clock().frameCount;
      return true;
    });
  }
  // One step with the button down and one with it up. Without the release, the next call would
  // look like the same button still held and would not count as a new click.
  void Click(int button) {
    Input::Of(*engine).SetMouse({300, 400}, button == 0, button == 1, button == 2);
    Step();
    Input::Of(*engine).SetMouse({300, 400}, false);
    Step();
  }
  // Paths in the order in which they were requested.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& r : ScreenCapture::Requests()) out.push_back(r.path);
    return out;
  }

  Camera* camera = nullptr;
  MakeScreenshotByMouseClick* tool = nullptr;
};

TEST_F(ScreenshotToolTest, EachRightClickSavesTheNextNumberUnderTheDataDirectory) {
  for (int i = 0; i < 3; ++i) Click(1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Assets/Screenshots/Sreenshot01_1080x1920__SceneIDGame.png",
                                               "Assets/Screenshots/Sreenshot02_1080x1920__SceneIDGame.png",
                                               "Assets/Screenshots/Sreenshot03_1080x1920__SceneIDGame.png"}));
  const auto third = dataDir / "Assets" / "Screenshots" / "Sreenshot03_1080x1920__SceneIDGame.png";
  EXPECT_TRUE(std::filesystem::is_regular_file(third));
  EXPECT_TRUE(ScreenCapture::Requests().back().written);
  // Compared as strings, so the expected path is normalised first; a different spelling of the
  // same path would fail.
  EXPECT_EQ(ScreenCapture::Requests().back().file, third.lexically_normal().string());
  // The counter holds the number of the next screenshot, so it stands at 4 after three.
  EXPECT_EQ(tool->counter, 4);
}

TEST_F(ScreenshotToolTest, TheHundredthCarriesThreeDigits) {
  for (int i = 0; i < 100; ++i) Click(1);
  const auto names = Names();
  ASSERT_EQ(names.size(), 100u);
  // Index 9 is the tenth click, where padding stops mattering; index 99 is the hundredth, where
  // the name grows by a digit.
  EXPECT_EQ(names[9], "Assets/Screenshots/Sreenshot10_1080x1920__SceneIDGame.png");
  EXPECT_EQ(names[99], "Assets/Screenshots/Sreenshot100_1080x1920__SceneIDGame.png");
}

TEST_F(ScreenshotToolTest, PrimaryAndMiddleClicksAndTouchesTakeNone) {
  Click(0);
  Click(2);
  Input::Of(*engine).InjectTouchDown(0, {100, 100});
  Step();
  Input::Of(*engine).InjectTouchUp(0);
  Step();
  Input::Of(*engine).SetMouse({300, 400}, false, true);  // held down: one screenshot, not one a frame
  Step(5);
  Input::Of(*engine).SetMouse({300, 400}, false);
  Step();
  // The left click, the middle click and the touch add nothing; the one request comes from the
  // right button held for five frames.
  EXPECT_EQ(Names().size(), 1u);
  EXPECT_EQ(tool->counter, 2);
}

TEST_F(ScreenshotToolTest, TheNameFollowsTheCameraAndTheCounterRestartsWithANewTool) {
  engine->screen = {720, 1280};
  // The size in the name is read at the time of the click, so it is 720x1280 and not the size set
  // up by the fixture.
  Click(1);
  tool->object().Destroy();
  Step();
  Object& again = engine->CreateObject("Again");
  auto& fresh = again.AddComponent<MakeScreenshotByMouseClick>();
  fresh.mainCamera = camera;
  Click(1);
  // Both names are equal because the counter belongs to the tool: the new one starts at 1 again
  // and asks for the same path.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Assets/Screenshots/Sreenshot01_720x1280__SceneIDGame.png",
                                               "Assets/Screenshots/Sreenshot01_720x1280__SceneIDGame.png"}));
}

}  // namespace
}  // namespace zem::test
