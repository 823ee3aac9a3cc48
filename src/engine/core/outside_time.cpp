/*
 * Keeps one time source per engine in the engine's state, creating the pass-through on first use
 * or after Use stored nullptr.
 */
#include "engine/core/outside_time.hpp"

#include "engine/core/engine.hpp"

namespace zem {

OutsideTime& OutsideTime::Of(Engine& engine) {
  detail::OutsideTimeSlot& slot = engine.State<detail::OutsideTimeSlot>();
  if (!slot.source) slot.source = std::make_unique<OutsideTime>();
  return *slot.source;
}

void OutsideTime::Use(Engine& engine, std::unique_ptr<OutsideTime> source) {
  engine.State<detail::OutsideTimeSlot>().source = std::move(source);
}

}  // namespace zem
