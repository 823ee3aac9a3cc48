#pragma once
// The player's id as the publisher's SDKs know it: the engine's unique device identifier
// (on the desktop a random id kept in the store, see engine/store/device_identifier.hpp).
// Read once per run (per engine) and cached; later reads return the same string even if the
// store changes meanwhile. Main thread only.
#include <string>

namespace VorbelSDK {

class PlayerID {
 public:
  PlayerID() = delete;
  static std::string ID();
};

}  // namespace VorbelSDK
