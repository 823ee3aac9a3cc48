#pragma once
// The per-engine slot behind each outside SDK's seam. The engine's owner chooses an
// implementation when a session opens (Use; none given means the one that does nothing),
// callers reach it through Current, and tests reach the desktop stand-in through StandIn.
// Until chosen, an engine has the desktop stand-in. The implementation's Tick runs once a frame,
// in the engine's input phase at `kOrder`, so that what it has waiting (a load that ended, a
// callback that is due) reaches the game on the main thread.
//
// With no engine, Current writes its error line and hands out a shared None, which does nothing.
// Main thread only: the slot lives in the engine's state.
#include <memory>
#include <utility>

#include "engine/core/engine.hpp"
#include "engine/core/engine_system.hpp"
#include "engine/core/log.hpp"

namespace zem::sdk {

template <class Interface, class Desktop, class None, int kOrder>
class SdkSeam {
 public:
  // noEngineLine: the error line when there is no engine (what happens to the call then).
  static Interface& Current(const char* noEngineLine) {
    Engine* e = Engine::CurrentOrNull();
    if (!e) {
      Log::Error(noEngineLine);
      static None none;
      return none;
    }
    EnsureTicked(*e);
    return *e->State<Slot>().sdk;
  }

  static void Use(Engine& engine, std::unique_ptr<Interface> sdk) {
    engine.State<Slot>().sdk = sdk ? std::move(sdk) : std::make_unique<None>();
    EnsureTicked(engine);
  }

  // The current engine's desktop stand-in; null with no engine or another implementation.
  static Desktop* StandIn() {
    Engine* e = Engine::CurrentOrNull();
    if (!e) return nullptr;
    EnsureTicked(*e);
    return dynamic_cast<Desktop*>(e->State<Slot>().sdk.get());
  }

  // Makes sure the implementation is ticked (for one that starts work before anyone asked for it).
  static void EnsureTicked(Engine& engine) {
    if (!engine.GetSystem<Pump>()) engine.AddSystem<Pump>(engine);
  }

 private:
  struct Slot {
    std::unique_ptr<Interface> sdk = std::make_unique<Desktop>();
  };

  class Pump : public EngineSystem {
   public:
    explicit Pump(Engine& engine) : engine_(engine) {}
    void OnInput() override {
      if (Slot* slot = engine_.FindState<Slot>()) slot->sdk->Tick();
    }
    int Order() const override { return kOrder; }

   private:
    Engine& engine_;
  };
};

}  // namespace zem::sdk
