#pragma once
// Holds on scaled time. Anything that must stop the game's clock for a while (a full-screen ad,
// the privacy pages, another SDK's screen over the game) takes a hold from the engine
// (Engine::HoldScaledTime) instead of writing the time scale itself. While at least one hold
// lives the effective time scale is 0; when the last one goes, the scale the game set
// (Engine::SetTimeScale) is back. Holds overlap in any order without one undoing another.
//
// A ScaledTimeHold is a move-only token: destroying it, or Release(), ends its hold; releasing
// twice, or a token that was moved from, does nothing. A token may outlive its engine: it keeps
// only a weak handle to the engine's list of holds, so releasing after the engine is gone does
// nothing. Main thread only, like the clocks.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zem {

struct Clock;

namespace detail {
// The engine's holds and the scale the game asked for; writes the effective scale to the clock.
struct TimeHoldBook {
  explicit TimeHoldBook(Clock& c) : clock(c) {}
  Clock& clock;
  float requested = 1;
  std::uint64_t nextId = 1;
  std::vector<std::pair<std::uint64_t, std::string>> holds;  // in the order they were taken
  void Apply();
  void Release(std::uint64_t id);
};
}  // namespace detail

class ScaledTimeHold {
 public:
  ScaledTimeHold() = default;  // holds nothing
  ScaledTimeHold(ScaledTimeHold&& other) noexcept : book_(std::move(other.book_)), id_(other.id_) { other.id_ = 0; }
  ScaledTimeHold& operator=(ScaledTimeHold&& other) noexcept {
    if (this != &other) {
      Release();
      book_ = std::move(other.book_);
      id_ = other.id_;
      other.id_ = 0;
    }
    return *this;
  }
  ScaledTimeHold(const ScaledTimeHold&) = delete;
  ScaledTimeHold& operator=(const ScaledTimeHold&) = delete;
  ~ScaledTimeHold() { Release(); }

  // Ends the hold (once; later calls do nothing).
  void Release();
  // Whether this token still holds scaled time (false once released, moved from, or when its
  // engine is gone).
  bool holding() const;

 private:
  friend class Engine;
  ScaledTimeHold(std::weak_ptr<detail::TimeHoldBook> book, std::uint64_t id) : book_(std::move(book)), id_(id) {}
  std::weak_ptr<detail::TimeHoldBook> book_;
  std::uint64_t id_ = 0;
};

}  // namespace zem
