#pragma once
// The device's unique identifier as the engine reports it. On the desktop there is no
// platform identifier we would want to hand out, so it is a random 128-bit id (UUID form,
// "3f2b...-4...-..."), made on first use and kept in the current engine's key-value store
// under kDeviceIdentifierKey: the same for every run that uses the same data directory, and
// never derived from a machine, network or hardware id. Main thread only.
#include <string>

namespace zem::Device {

inline constexpr const char* kDeviceIdentifierKey = "zem.device.identifier";

// The identifier; made and stored when the store has none (or an empty one).
std::string Identifier();

}  // namespace zem::Device
