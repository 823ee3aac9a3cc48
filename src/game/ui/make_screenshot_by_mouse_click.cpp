/*
 * Polls the mouse once per frame and turns a press of the secondary button into one capture
 * request, whose name is built from the counter, the camera's pixel size and the scene name.
 */
#include "game/ui/make_screenshot_by_mouse_click.hpp"

#include <cstdio>

#include "engine/core/camera.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/device/screen_capture.hpp"
#include "engine/input/input.hpp"

namespace {
constexpr int kSecondaryButton = 1;
}

void MakeScreenshotByMouseClick::Describe(zem::data::TypeBuilder<MakeScreenshotByMouseClick>& t) {
  t.Field("mainCamera", &MakeScreenshotByMouseClick::mainCamera, zem::data::Required);
}

std::string MakeScreenshotByMouseClick::FileName(int counter, int width, int height, const std::string& scene) {
  // Sixteen bytes hold any 32-bit int with its sign; 3 gives "03" and 100 gives "100".
  char number[16];
  std::snprintf(number, sizeof number, "%02d", counter);
  return "Assets/Screenshots/Sreenshot" + std::string(number) + "_" + std::to_string(width) + "x" +
         std::to_string(height) + "__SceneID" + scene + ".png";
}

void MakeScreenshotByMouseClick::OnCreate() { counter = 1; }

void MakeScreenshotByMouseClick::OnFrame() {
  if (!zem::Input::Of(engine()).mouseButtonDown(kSecondaryButton)) return;
  // Tested after the button, so the error waits for a press, and a press without a camera uses up
  // no number.
  if (!mainCamera) {
    if (!saidNoCamera_) zem::Log::Error("MakeScreenshotByMouseClick: no mainCamera; no screenshot", &object());
    saidNoCamera_ = true;
    return;
  }
  zem::ScreenCapture::CaptureScreenshot(
      FileName(counter, mainCamera->pixelWidth(), mainCamera->pixelHeight(), engine().sceneName));
  ++counter;
}
