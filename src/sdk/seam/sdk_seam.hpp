#pragma once
// The per-engine slot behind each outside SDK's seam: an EngineSeam (engine/core/engine_seam.hpp)
// whose implementation is ticked. The session chooses the implementation when it opens (Use;
// none given means the one that does nothing) and configures a stand-in before handing it
// over; callers reach it through Of(engine) and see only the interface; tests install the
// desktop stand-in themselves (Make<Desktop>) or reach the session's through StandIn(engine).
// Until chosen, an engine has None, and reading it adds nothing but that slot.
//
// Once chosen, the implementation's Tick runs once a frame, in the engine's input phase at
// `kOrder`, so that what it has waiting (a load that ended, a callback that is due) reaches
// the game on the main thread. Main thread only: the slot lives in the engine's state.
#include <memory>
#include <utility>

#include "engine/core/engine.hpp"
#include "engine/core/engine_seam.hpp"
#include "engine/core/engine_system.hpp"

namespace zem::sdk {

template <class Interface, class Desktop, class None, int kOrder>
class SdkSeam {
  using Slot = EngineSeam<Interface, None>;

 public:
  static Interface& Of(Engine& engine) { return Slot::Of(engine); }

  static Interface& Use(Engine& engine, std::unique_ptr<Interface> sdk) {
    Interface& chosen = Slot::Use(engine, std::move(sdk));
    if (!engine.GetSystem<Pump>()) engine.AddSystem<Pump>(engine);
    return chosen;
  }

  // The engine's desktop stand-in; null with another implementation.
  static Desktop* StandIn(const Engine& engine) { return dynamic_cast<Desktop*>(Slot::Find(engine)); }

 private:
  class Pump : public EngineSystem {
   public:
    explicit Pump(Engine& engine) : engine_(engine) {}
    void OnInput() override {
      if (Interface* sdk = Slot::Find(engine_)) sdk->Tick();
    }
    int Order() const override { return kOrder; }

   private:
    Engine& engine_;
  };
};

}  // namespace zem::sdk
