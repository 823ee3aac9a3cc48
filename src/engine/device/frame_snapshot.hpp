#pragma once
// A small picture of a frame, kept as a texture to show in the game (a room as it was, beside
// the room as it is now). As with screen captures, what draws the frames takes it: the
// engine's owner installs a taker (the window reads a part of its last frame back, a headless
// run that draws pictures anyway draws one more). A request made during a frame is handed to
// the taker once that frame has been drawn; the picture comes back on the frame thread at the
// end of that frame or of a later one. Without a taker nothing is drawn and nothing comes back:
// a run that draws nothing pays nothing. Main thread only (a taker may deliver from any thread).
#include <functional>
#include <memory>

#include "engine/core/graphics.hpp"

namespace zem {
class Engine;
}

namespace zem::FrameSnapshot {

// The part of the frame to take, in pixels of the screen with the origin bottom-left, and
// how many times smaller the picture is on each side (each of its texels the mean of a
// shrink × shrink block).
struct Region {
  int x = 0, y = 0, width = 0, height = 0;
  int shrink = 4;
};

// Called on the frame thread with the picture (RGBA8, opaque, row 0 at the bottom).
using Done = std::function<void(std::shared_ptr<Texture> picture)>;
// Hands a picture taken (or nullptr when none could be) back; any thread, at most once.
using Deliver = std::function<void(std::shared_ptr<Texture> picture)>;
// Takes the picture of a region of the frame just drawn; false when it cannot (then deliver is
// never called).
using Taker = std::function<bool(const Region& region, Deliver deliver)>;

// The engine's taker; an empty one removes it (requests made then are dropped).
void SetTaker(Engine& engine, Taker taker);
// Asks for a picture of region of the frame being made (clamped to the screen).
void Request(Engine& engine, Region region, Done done);

// Region clamped to a width × height screen, its shrink to 1..64, its sides cut to whole
// blocks; a width or height of 0 when not one block is left.
Region Clamp(Region region, int width, int height);
// An empty picture for a clamped region: width / shrink × height / shrink texels.
std::shared_ptr<Texture> Picture(const Region& region);
// Fills texel row `row` of picture from the frame's rows region.y + row × shrink onwards
// (`band`: those shrink rows of RGBA8 pixels, frameWidth wide, as GL reads them, bottom first).
void ShrinkBand(Texture& picture, int row, const unsigned char* band, int frameWidth, const Region& region);
// The whole picture of a clamped region from a frame's rows (bottom row first, as GL reads them).
std::shared_ptr<Texture> Shrink(const unsigned char* rows, int frameWidth, const Region& region);

}  // namespace zem::FrameSnapshot
