#pragma once
// Screen capture: a request to save the screen as a PNG file. The capture itself needs
// whatever draws the frames, so the engine's owner installs a capturer (the windowed game
// reads back its window, a headless one draws offscreen); requests made during a frame are
// carried out after that frame has been drawn, in the order they were made. A relative path
// is taken under the data directory (Device::DataDirectory()); missing folders are made. An
// existing file of the same name is overwritten. Without a capturer a request is logged as
// a warning and dropped. Requests and their outcomes are recorded per engine for tests.
// Main thread only.
#include <functional>
#include <string>
#include <vector>

namespace zem {
class Engine;
}

namespace zem::ScreenCapture {

// Draws (if need be) and writes the current screen to an absolute path; false with a
// message on failure.
using Capturer = std::function<bool(const std::string& path, std::string* error)>;

// Asks for a capture of the frame being made into path (see above).
void CaptureScreenshot(const std::string& path);
// The absolute file a path resolves to.
std::string Resolve(const std::string& path);
// The engine's capturer; an empty one removes it.
void SetCapturer(Engine& engine, Capturer capturer);

struct Request {
  std::string path;  // as asked
  std::string file;  // resolved
  bool written = false;
};
// Requests since the engine started, carried out or not (written tells), oldest first.
std::vector<Request> Requests();

}  // namespace zem::ScreenCapture
