#pragma once
// One implementation of an outside interface per engine (audio back-end, the Java bridge, the
// outside-time source, the link opener, the SDKs). The engine's owner picks it (Use: the
// session, or a test); until then the engine has None, the implementation that does nothing.
// Of(engine) is the engine's implementation and makes nothing but None's slot; Find reads
// without making anything. Main thread only: the slot lives in the engine's state.
//
//   using Seam = EngineSeam<Backend, NullAudio>;
//   Seam::Of(engine).Play(...);
//   NullAudio& recorder = Seam::Make<NullAudio>(engine);
//
// An implementation that derives from EngineBound learns the engine it was given to.
#include <memory>
#include <type_traits>
#include <utility>

#include "engine/core/engine.hpp"

namespace zem {

// The base of an implementation that reads its engine (its clocks, its objects).
class EngineBound {
 public:
  // The engine this implementation was given to (Use), or nullptr before.
  Engine* engine() const { return engine_; }
  void BindEngine(Engine& engine) { engine_ = &engine; }
  // That engine's real time (its unscaled clock), 0 before.
  double unscaledTime() const { return engine_ ? engine_->clock().unscaledTime : 0.0; }

 protected:
  ~EngineBound() = default;

 private:
  Engine* engine_ = nullptr;
};

template <class Interface, class None, int kRank = kStateRankServices>
class EngineSeam {
 public:
  static Interface& Of(Engine& engine) {
    Slot& slot = engine.State<Slot>();
    if (!slot.impl) Bind(engine, slot.impl = std::make_unique<None>());
    return *slot.impl;
  }
  static Interface* Find(const Engine& engine) {
    Slot* slot = engine.FindState<Slot>();
    return slot ? slot->impl.get() : nullptr;
  }
  // Installs impl (none given: None) in place of the engine's implementation; returns it.
  static Interface& Use(Engine& engine, std::unique_ptr<Interface> impl) {
    Slot& slot = engine.State<Slot>();
    slot.impl = impl ? std::move(impl) : std::make_unique<None>();
    Bind(engine, slot.impl);
    return *slot.impl;
  }
  // Installs a new Impl made from args; returns it.
  template <class Impl, class... A>
  static Impl& Make(Engine& engine, A&&... args) {
    auto made = std::make_unique<Impl>(std::forward<A>(args)...);
    Impl& ref = *made;
    Use(engine, std::move(made));
    return ref;
  }

 private:
  struct Slot {
    static constexpr int kStateRank = kRank;
    std::unique_ptr<Interface> impl;
  };
  static void Bind(Engine& engine, const std::unique_ptr<Interface>& impl) {
    if constexpr (std::is_base_of_v<EngineBound, Interface>) impl->BindEngine(engine);
  }
};

}  // namespace zem
