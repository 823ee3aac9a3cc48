/*
 * Every change to the requested scale or the list of holds ends in Apply, which derives the
 * clock's scale afresh, so no earlier scale has to be saved and restored.
 */
#include "engine/core/time_hold.hpp"

#include <algorithm>

#include "engine/core/engine.hpp"

namespace zem {

void detail::TimeHoldBook::Apply() { clock.timeScale = holds.empty() ? requested : 0.0f; }

void detail::TimeHoldBook::Release(std::uint64_t id) {
  holds.erase(std::remove_if(holds.begin(), holds.end(), [id](const auto& h) { return h.first == id; }), holds.end());
  Apply();
}

void ScaledTimeHold::Release() {
  if (id_ == 0) return;
  if (auto book = book_.lock()) book->Release(id_);
  book_.reset();
  id_ = 0;
}

bool ScaledTimeHold::holding() const {
  if (id_ == 0) return false;
  auto book = book_.lock();
  return book && std::any_of(book->holds.begin(), book->holds.end(), [this](const auto& h) { return h.first == id_; });
}

// A negative scale is stored as 0. During a hold, SetTimeScale(2) leaves the clock at 0, and the
// last Release then writes 2.
void Engine::SetTimeScale(float scale) {
  timeHolds_->requested = scale < 0 ? 0 : scale;
  timeHolds_->Apply();
}

// Reads the requested scale, so it can be nonzero while a hold keeps the clock at 0.
float Engine::gameTimeScale() const { return timeHolds_->requested; }

ScaledTimeHold Engine::HoldScaledTime(std::string reason) {
  detail::TimeHoldBook& book = *timeHolds_;
  // Ids start at 1, which leaves 0 to mark an empty token.
  const std::uint64_t id = book.nextId++;
  book.holds.emplace_back(id, std::move(reason));
  book.Apply();
  return ScaledTimeHold(timeHolds_, id);
}

bool Engine::scaledTimeHeld() const { return !timeHolds_->holds.empty(); }

std::vector<std::string> Engine::scaledTimeHolders() const {
  std::vector<std::string> names;
  for (const auto& h : timeHolds_->holds) names.push_back(h.second);
  return names;
}

}  // namespace zem
