#pragma once
// Haptic impact pulses. On a phone this is the platform's impact feedback; on the desktop
// there is no such device, so a pulse is only recorded (tests read it) and nothing else
// happens: no rumble, no vibration fallback. The record belongs to the current engine; with
// no engine a pulse is dropped.
#include <vector>

namespace zem {

enum class HapticPulse { HeavyImpact, SoftImpact };

namespace Haptics {
void Pulse(HapticPulse kind);
// Pulses since the engine started (or the last ClearRecorded).
std::vector<HapticPulse> Recorded();
void ClearRecorded();
}  // namespace Haptics

}  // namespace zem
