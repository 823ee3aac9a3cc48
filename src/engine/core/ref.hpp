#pragma once
// Ref<T>: a reference to a scene object or a component that may outlive its target. It holds
// the target's slot in its engine and the generation of that slot; the engine bumps the
// generation when it frees the object, so a Ref to freed memory can never be followed.
//
//   Ref<Zem_Trash> held = item;         // from a plain pointer (nullptr gives an empty Ref)
//   if (Zem_Trash* t = held.Get()) ...  // the target while it is alive, else nullptr
//
// "Alive" is the engine's liveness test: the object exists and no destroy was requested
// (Object::IsAlive), so a Ref reads as gone from the Destroy call on, and stays gone after
// the memory is freed and the slot reused. Peek() also sees an object that is being
// destroyed this frame, for code that must still unhook from it. A Ref of a component is
// alive while its object is. A Ref must not outlive the engine its target lives in (like a
// plain pointer held by a component). Main thread only.
#include <cstdint>
#include <type_traits>

#include "engine/core/component.hpp"
#include "engine/core/object.hpp"

namespace zem {

// Slot and generation of an object in its engine; the type-free part of a Ref.
struct ObjectHandle {
  Engine* engine = nullptr;
  std::uint32_t slot = 0;
  std::uint32_t generation = 0;

  static ObjectHandle Of(const Object* obj);
  // The object while its memory exists (also while it is being destroyed), else nullptr.
  Object* Peek() const;
  bool operator==(const ObjectHandle&) const = default;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) { Set(target); }
  Ref& operator=(T* target) {
    Set(target);
    return *this;
  }

  // The target exists and its object was not destroyed.
  bool IsAlive() const {
    Object* o = handle_.Peek();
    return o && o->IsAlive();
  }
  explicit operator bool() const { return IsAlive(); }
  // The target while it is alive, else nullptr.
  T* Get() const { return IsAlive() ? ptr_ : nullptr; }
  // The target while its memory exists (a destroy may be pending), else nullptr.
  T* Peek() const { return handle_.Peek() ? ptr_ : nullptr; }
  // Identity, also for targets that are gone: refers to this very object or component.
  bool Is(const T* p) const { return p && p == ptr_ && handle_ == ObjectHandle::Of(ObjectOf(p)); }
  bool empty() const { return ptr_ == nullptr; }
  void Reset() { *this = Ref(); }
  bool operator==(const Ref& o) const { return ptr_ == o.ptr_ && handle_ == o.handle_; }

 private:
  static const Object* ObjectOf(const T* p) {
    if constexpr (std::is_base_of_v<Object, T>)
      return p;
    else
      return p ? p->objectOrNull() : nullptr;
  }
  void Set(T* target) {
    ptr_ = target;
    handle_ = ObjectHandle::Of(ObjectOf(target));
    if (!handle_.engine) ptr_ = nullptr;
  }

  T* ptr_ = nullptr;
  ObjectHandle handle_;
};

}  // namespace zem
