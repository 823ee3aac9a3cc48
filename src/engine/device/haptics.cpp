#include "engine/device/haptics.hpp"

#include "engine/core/engine.hpp"

namespace zem::Haptics {
namespace {
struct Record {
  std::vector<HapticPulse> pulses;
};
}  // namespace

// The desktop has no impact actuator: a pulse is recorded for tests and replays, nothing else.
void Pulse(HapticPulse kind) {
  if (Engine* e = Engine::CurrentOrNull()) e->State<Record>().pulses.push_back(kind);
}
std::vector<HapticPulse> Recorded() {
  Engine* e = Engine::CurrentOrNull();
  return e ? e->State<Record>().pulses : std::vector<HapticPulse>{};
}
void ClearRecorded() {
  if (Engine* e = Engine::CurrentOrNull()) e->State<Record>().pulses.clear();
}

}  // namespace zem::Haptics
