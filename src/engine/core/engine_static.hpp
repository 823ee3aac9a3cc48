#pragma once
// Static fields of game and service code whose values belong to the current engine. The
// names stay static to their readers (Zem_State::evt_trash_drop, Zem_Storage::code) while
// the state lives in Engine::State<>() and goes with the engine, so a new engine starts
// from nothing and nobody resets anything by hand. With no engine, a use logs one error
// line to the fallback sink and does nothing (reads give the empty value). Main thread only.
//
//   static inline zem::StaticEvent<Hub, &Hub::drop> evt_drop;   // Hub: a plain struct
//   static inline zem::StaticRef<Zem_Storage> code;             // reads nullptr once gone
//   static inline zem::StaticValue<bool, Zem_Main> pressed;     // Tag tells values apart
#include <string>
#include <utility>

#include "engine/core/engine.hpp"
#include "engine/core/event.hpp"
#include "engine/core/log.hpp"
#include "engine/core/ref.hpp"

namespace zem {

// The engine static names resolve through: the current one (see engine.hpp), or nullptr.
// For the operations the game's platform names statically (Device::DataDirectory,
// KeyValueStore::Default, Random::Range, Camera::main, Haptics::Pulse ...); code that has an
// engine passes it instead.
inline Engine* StaticEngine() { return Engine::CurrentOrNull(); }

namespace detail {
inline Engine* EngineFor(const char* what) {
  Engine* e = StaticEngine();
  if (!e) Log::Error(std::string(what) + ": no engine; nothing is done");
  return e;
}
}  // namespace detail

// An Event<Args...> member of the engine-owned struct S.
template <class S, auto Member>
class StaticEvent {
 public:
  template <auto Method, class T>
  void Subscribe(T* owner) const {
    if (auto* ev = Get("Subscribe")) ev->template Subscribe<Method>(owner);
  }
  template <auto Method, class T>
  void Unsubscribe(T* owner) const {
    if (auto* ev = Find()) ev->template Unsubscribe<Method>(owner);
  }
  template <class F>
  int Subscribe(F&& fn) const {
    auto* ev = Get("Subscribe");
    return ev ? ev->Subscribe(std::forward<F>(fn)) : 0;
  }
  void Unsubscribe(int id) const {
    if (auto* ev = Find()) ev->Unsubscribe(id);
  }
  template <class... A>
  void Raise(A&&... args) const {
    if (auto* ev = Get("Raise")) ev->Raise(std::forward<A>(args)...);
  }
  bool Empty() const {
    auto* ev = Find();
    return !ev || ev->Empty();
  }
  std::size_t Count() const {
    auto* ev = Find();
    return ev ? ev->Count() : 0;
  }
  // The event of the current engine, or nullptr (logged) without one.
  static auto* Get(const char* what) {
    using E = std::remove_reference_t<decltype(std::declval<S&>().*Member)>;
    Engine* e = detail::EngineFor(what);
    return e ? &(e->State<S>().*Member) : static_cast<E*>(nullptr);
  }

 private:
  // Unsubscribing after the engine's state is gone (teardown) is quietly nothing.
  static auto* Find() {
    using E = std::remove_reference_t<decltype(std::declval<S&>().*Member)>;
    Engine* e = StaticEngine();
    S* s = e ? e->FindState<S>() : nullptr;
    return s ? &(s->*Member) : static_cast<E*>(nullptr);
  }
};

// A Ref<T> slot per engine: assign a pointer, read the target while it is alive.
template <class T, class Tag = T>
class StaticRef {
 public:
  StaticRef& operator=(T* target) {
    if (Engine* e = detail::EngineFor("static reference")) Set(*e, target);
    return *this;
  }
  // Sets the slot of the given engine (a component setting itself: its own engine's).
  void Set(Engine& engine, T* target) const { engine.State<Slot>().ref = target; }
  // The target while alive; nullptr when none was set, it is gone, or there is no engine.
  T* get() const {
    Engine* e = detail::EngineFor("static reference");
    Slot* s = e ? e->FindState<Slot>() : nullptr;
    return s ? s->ref.Get() : nullptr;
  }
  operator T*() const { return get(); }
  T* operator->() const { return get(); }

 private:
  struct Slot {
    Ref<T> ref;
  };
};

// A value of type V per engine, default-constructed in each new engine.
template <class V, class Tag>
class StaticValue {
 public:
  StaticValue& operator=(V v) {
    if (Engine* e = detail::EngineFor("static value")) e->State<Slot>().value = std::move(v);
    return *this;
  }
  V get() const {
    Engine* e = detail::EngineFor("static value");
    return e ? e->State<Slot>().value : V{};
  }
  operator V() const { return get(); }

 private:
  struct Slot {
    V value{};
  };
};

}  // namespace zem
