#pragma once
// Pictures of the game as it is drawn: the stage screenshots of a run and the engine's screen
// capture requests both come here. With a window, a picture is the window's last frame.
// Headless, one offscreen renderer serves the whole run, and the engine's frames skip their
// drawing stage (drawing every headless frame would cost far more than the game):
//  - started with StartOffscreen (beside the session's start-up), the renderer lives on a
//    thread of its own: a picture is the draw lists of the moment, with copies of the textures
//    and shapes they name, drawn and read back there while play goes on;
//  - otherwise it is opened for the first picture and each picture draws the scene once on
//    the caller's thread, read back at the next picture or at Flush, so the driver shades it
//    while play goes on.
//
// Encoding the PNG and writing the file happen on worker threads that see only the copied
// pixels. Flush waits for every file asked for. Main thread only (the threads aside).
#include <memory>
#include <string>

#include "engine/device/frame_snapshot.hpp"

namespace zem {
class Engine;
class Renderer;
class PictureRenderer;
}  // namespace zem

namespace zem::app {

class Pictures {
 public:
  // window: the game's window, or nullptr for a headless run. start: a headless run's
  // renderer already on its way (StartOffscreen), or nullptr to open one at the first picture.
  Pictures(Engine& engine, Renderer* window);
  Pictures(Engine& engine, Renderer* window, std::unique_ptr<PictureRenderer> start);
  // Starts opening the offscreen renderer of a headless run's pictures at width × height on a
  // thread of its own, where it then draws them (before the session exists: it needs no engine).
  static std::unique_ptr<PictureRenderer> StartOffscreen(int width, int height);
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
  // A small picture of a region of the frame just drawn, for the engine's FrameSnapshot: with a
  // window, read back from it a few rows at a time (never the whole frame at once) and handed
  // to deliver at once; headless, the room of this moment without the UI over it, drawn on the
  // picture renderer's thread (only where one was started) and handed over from there before
  // this returns. False when nothing draws here.
  bool Snapshot(const FrameSnapshot::Region& region, FrameSnapshot::Deliver deliver);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zem::app
