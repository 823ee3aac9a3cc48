/*
 * Collects picture requests during a frame, passes them to the installed taker at frame end, and
 * calls each requester back on the frame thread. Delivered pictures go through a locked inbox,
 * since a taker may answer from another thread; the stage empties it after handing out the new
 * requests, so a taker that answers at once is served in the same frame. The pixel helpers below
 * are independent of that flow: Clamp prepares a region, Picture allocates for it, and ShrinkBand
 * or Shrink averages the frame into it.
 */
#include "engine/device/frame_snapshot.hpp"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/core/engine.hpp"

namespace zem::FrameSnapshot {
namespace {

// Pictures handed back, waiting for the frame thread. Shared with the deliverers, so that one
// coming late from another thread, after the engine has gone, drops its picture.
struct Inbox {
  std::mutex mutex;
  std::vector<std::pair<Done, std::shared_ptr<Texture>>> ready;
};

struct State {
  Taker taker;
  std::vector<std::pair<Region, Done>> asked;  // this frame's requests
  std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
};

// Hands the frame's requests to the taker once it has been drawn, and the pictures back.
class SnapshotStage : public EngineSystem {
 public:
  explicit SnapshotStage(Engine& engine) : engine_(engine) {}
  void OnFrameEnd() override {
    State& s = engine_.State<State>();
    // Taken out before any callback runs: a request made from a taker or a Done lands in the
    // emptied list and waits for the next frame end, without disturbing this loop.
    auto asked = std::move(s.asked);
    s.asked.clear();
    for (auto& [region, done] : asked) {
      if (!s.taker) continue;
      // A weak reference, so a pending delivery does not keep the inbox alive once the engine's
      // state has gone.
      std::weak_ptr<Inbox> inbox = s.inbox;
      Taker take = s.taker;  // the taker may replace itself
      take(region, [inbox, done = std::move(done)](std::shared_ptr<Texture> picture) mutable {
        if (auto in = inbox.lock()) {
          std::lock_guard lock(in->mutex);
          in->ready.emplace_back(std::move(done), std::move(picture));
        }
      });
    }
    // Swapped out under the lock and called without it; a Done that leads to another delivery
    // would otherwise lock the same mutex twice.
    std::vector<std::pair<Done, std::shared_ptr<Texture>>> ready;
    {
      std::lock_guard lock(s.inbox->mutex);
      ready.swap(s.inbox->ready);
    }
    for (auto& [done, picture] : ready)
      if (done) done(std::move(picture));
  }

 private:
  Engine& engine_;
};

void Install(Engine& engine) {
  // SetTaker and Request both come here, so the check keeps the engine to one stage.
  if (!engine.GetSystem<SnapshotStage>()) engine.AddSystem<SnapshotStage>(engine);
}

}  // namespace

void SetTaker(Engine& engine, Taker taker) {
  engine.State<State>().taker = std::move(taker);
  Install(engine);
}

void Request(Engine& engine, Region region, Done done) {
  State& s = engine.State<State>();
  if (!s.taker) return;
  Install(engine);
  s.asked.emplace_back(region, std::move(done));
}

Region Clamp(Region r, int width, int height) {
  // Clamped first, because the sides are divided by it below.
  r.shrink = std::clamp(r.shrink, 1, 64);
  const int x0 = std::clamp(r.x, 0, std::max(width, 0)), y0 = std::clamp(r.y, 0, std::max(height, 0));
  const int x1 = std::clamp(r.x + std::max(r.width, 0), x0, std::max(width, 0));
  const int y1 = std::clamp(r.y + std::max(r.height, 0), y0, std::max(height, 0));
  r.x = x0;
  r.y = y0;
  // Cut down to whole blocks: x 90 and width 30 on a screen 100 wide give x1 = 100, and with
  // shrink 4 the 10 pixels left become 8.
  r.width = (x1 - x0) / r.shrink * r.shrink;
  r.height = (y1 - y0) / r.shrink * r.shrink;
  return r;
}

std::shared_ptr<Texture> Picture(const Region& r) {
  // At least one texel each way, even for a region clamped to nothing.
  return std::make_shared<Texture>(std::max(r.width / r.shrink, 1), std::max(r.height / r.shrink, 1), 0x000000ffu);
}

void ShrinkBand(Texture& picture, int row, const unsigned char* band, int frameWidth, const Region& r) {
  if (row < 0 || row >= picture.height()) return;
  // Bounded by both picture and region: a region of width 0 has a picture one texel wide but no
  // columns to average, so that texel keeps its initial colour.
  const int n = r.shrink, cols = std::min(picture.width(), r.width / n);
  const std::size_t stride = std::size_t(frameWidth) * 4;
  for (int c = 0; c < cols; ++c) {
    unsigned sum[3] = {0, 0, 0};
    for (int dy = 0; dy < n; ++dy) {
      // The band holds full-width frame rows, so r.x is added here, while r.y is already accounted
      // for by the caller.
      const unsigned char* p = band + std::size_t(dy) * stride + std::size_t(r.x + c * n) * 4;
      for (int dx = 0; dx < n; ++dx, p += 4)
        for (int k = 0; k < 3; ++k) sum[k] += p[k];
    }
    std::uint8_t* t = picture.texel(c, row);
    // Adding half the block size rounds to nearest: with n = 2, a sum of 10 gives (10 + 2) / 4 = 3
    // and a sum of 9 gives 2. The largest sum, 64 × 64 × 255, fits easily in unsigned.
    for (int k = 0; k < 3; ++k) t[k] = std::uint8_t((sum[k] + unsigned(n * n) / 2) / unsigned(n * n));
    t[3] = 255;
  }
  picture.MarkChanged(0, row, picture.width(), row + 1);
}

std::shared_ptr<Texture> Shrink(const unsigned char* rows, int frameWidth, const Region& r) {
  std::shared_ptr<Texture> picture = Picture(r);
  const std::size_t stride = std::size_t(frameWidth) * 4;
  // Each texel row starts shrink frame rows after the last: with r.y = 8 and shrink 4, row 2 reads
  // from frame row 16.
  for (int row = 0; row < r.height / r.shrink; ++row)
    ShrinkBand(*picture, row, rows + std::size_t(r.y + row * r.shrink) * stride, frameWidth, r);
  return picture;
}

}  // namespace zem::FrameSnapshot
