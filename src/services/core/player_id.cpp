/*
 * Looks up the device identifier on the first call and answers later calls from a copy held in the
 * engine's state.
 */
#include "services/core/player_id.hpp"

#include <optional>

#include "engine/core/engine.hpp"
#include "engine/core/engine_static.hpp"
#include "engine/core/log.hpp"
#include "engine/store/device_identifier.hpp"

namespace VorbelSDK {
namespace {
struct PlayerIdCache {
  std::optional<std::string> id;
};
}  // namespace

std::string PlayerID::ID() {
  zem::Engine* e = zem::StaticEngine();
  if (!e) {
    zem::Log::Error("PlayerID.ID: no engine; the id is empty");
    return {};
  }
  auto& cache = e->State<PlayerIdCache>();
  // Reached only with an engine present, so a call made without one caches nothing.
  if (!cache.id) cache.id = zem::Device::Identifier();
  return *cache.id;
}

}  // namespace VorbelSDK
