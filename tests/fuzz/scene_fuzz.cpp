// Scene text: loaded like a scene file next to the game's data (so its templates may name the
// real level files), then a few frames run. Loading rejects what is wrong; nothing crashes.
#include <string>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/data/registry.hpp"
#include "engine/data/scene_loader.hpp"
#include "engine/device/device.hpp"
#include "engine/store/store.hpp"
#include "fuzz_support.hpp"
#include "game/game_types.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zem;
  static const bool registered = [] {
    RegisterGameTypes(data::Registry::Global());
    return true;
  }();
  (void)registered;
  Engine engine;
  Engine::CurrentScope current(engine);
  engine.logSinks().SetStderr(false);
  engine.logSinks().SetCapture(false);
  Device::SetDataDirectory(fuzz::ScratchDir());
  KeyValueStore::OpenDefault(fuzz::ScratchDir() + "/store.sqlite3");
  KeyValueStore::Default().DeleteAll();  // every input starts from the same save
  const std::string text(reinterpret_cast<const char*>(data), size);
  data::LoadResult loaded = data::LoadSceneText(engine, text, "fuzz.json", std::string(ZEM_SOURCE_DIR) + "/data");
  if (loaded.ok) engine.RunFrames(5);
  return 0;
}
