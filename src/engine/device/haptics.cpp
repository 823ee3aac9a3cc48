#include "engine/device/haptics.hpp"

#include "engine/core/engine.hpp"
#include "engine/core/engine_static.hpp"

namespace zem::Haptics {
namespace {
struct HapticsRecord {
  static constexpr int kStateRank = kStateRankDevice;
  std::vector<HapticPulse> pulses;
};
}  // namespace

// The desktop has no impact actuator: a pulse is recorded for tests and replays, nothing else.
void Pulse(HapticPulse kind) {
  if (Engine* e = StaticEngine()) e->State<HapticsRecord>().pulses.push_back(kind);
}
std::vector<HapticPulse> Recorded() {
  Engine* e = StaticEngine();
  return e ? e->State<HapticsRecord>().pulses : std::vector<HapticPulse>{};
}
void ClearRecorded() {
  if (Engine* e = StaticEngine()) e->State<HapticsRecord>().pulses.clear();
}

}  // namespace zem::Haptics
