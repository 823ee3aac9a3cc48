#pragma once
// Pictures of the game as it is drawn: the stage screenshots of a run and the engine's screen
// capture requests both come here. With a window, a picture is the window's last frame.
// Headless, one offscreen renderer serves the whole run: it is opened for the first picture
// (or, started with StartOffscreen, beside the session's start-up), from then on the engine's
// frames skip their drawing stage (drawing every headless frame would cost far more than the
// game), and each picture draws the scene once. Headless, a picture is read back at the next
// picture or at Flush, so the driver shades it while play goes on.
//
// The frame is read back on the main thread; encoding the PNG and writing the file happen
// on a worker thread that sees only the copied pixels, so play goes on meanwhile. Flush
// waits for every file asked for. Main thread only (the worker aside).
#include <memory>
#include <string>

namespace zem {
class Engine;
class Renderer;
class RendererStart;
}  // namespace zem

namespace zem::app {

class Pictures {
 public:
  // window: the game's window, or nullptr for a headless run. start: a headless run's
  // renderer already on its way (StartOffscreen), or nullptr to open one at the first picture.
  Pictures(Engine& engine, Renderer* window);
  Pictures(Engine& engine, Renderer* window, std::unique_ptr<RendererStart> start);
  // Starts opening the offscreen renderer of a headless run's pictures at width × height on a
  // thread of its own (before the session exists: it needs no engine).
  static std::unique_ptr<RendererStart> StartOffscreen(int width, int height);
  ~Pictures();  // waits for the files still being written
  Pictures(const Pictures&) = delete;
  Pictures& operator=(const Pictures&) = delete;

  // Draws (headless) and reads back the current frame, and has it written to path as PNG.
  // False with a message when nothing can be drawn or read; a file that cannot be written
  // is reported by Flush.
  bool Take(const std::string& path, std::string* error);
  // Waits until every file asked for is written. Returns the first write failure since the
  // last Flush ("" when there was none).
  std::string Flush();
  // Pictures drawn so far (headless: draws of the offscreen renderer).
  int taken() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zem::app
