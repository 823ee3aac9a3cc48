#include "engine/device/haptics.hpp"

namespace zem::Haptics {
namespace {
std::vector<HapticPulse>& Log() {
  static std::vector<HapticPulse> pulses;
  return pulses;
}
}  // namespace

// The desktop has no impact actuator: a pulse is recorded for tests and replays, nothing else.
void Pulse(HapticPulse kind) { Log().push_back(kind); }
const std::vector<HapticPulse>& Recorded() { return Log(); }
void ClearRecorded() { Log().clear(); }

}  // namespace zem::Haptics
