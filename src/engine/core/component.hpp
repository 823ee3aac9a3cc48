#pragma once
// Base of everything attached to a scene object. The engine calls the hooks:
//   OnCreate   once, when the object is first active in hierarchy (before anything else
//              that activation does), or at AddComponent on an active built object;
//   OnEnable   each time the component becomes enabled and its object active;
//   OnStart    once, before the component's first frame or physics step;
//   OnFrame, OnPhysicsStep, OnContactBegin (from physics), OnDisable, OnDestroy, OnQuit.
// Components have an own enabled flag; the hooks run only while enabled and active
// (OnCreate and OnDestroy aside). A hook that destroys its own object while the object is
// being activated ends that activation: the object's later components are not created,
// none of them is enabled or started, and only the created ones get OnDestroy.
#include <cstddef>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "engine/core/routine.hpp"

namespace zem {

class Object;
class Transform;
class Engine;
class Collider;

// What a contact begin delivers: the other collider and its object.
struct Contact {
  Collider* otherCollider = nullptr;
  Object* other = nullptr;
};

class Component {
 public:
  Component() = default;
  virtual ~Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  Object& object() const { return *object_; }
  // The object, or nullptr before the component is attached.
  Object* objectOrNull() const { return object_; }
  Transform& transform() const;
  Engine& engine() const;

  bool enabled() const { return enabled_; }
  // Runs OnEnable/OnDisable when the object is active and built.
  void SetEnabled(bool on);
  // Enabled, object active in hierarchy, not destroyed.
  bool isActiveAndEnabled() const;

  // Starts a routine owned by this component's object; its first step runs now.
  RoutineId StartRoutine(Routine routine);
  // Stops every routine started by this component.
  void StopRoutines();
  void StopRoutine(RoutineId id);

  // Type name as registered for scene data ("Zem_Trash"); empty for a type without
  // ZEM_COMPONENT.
  virtual const char* TypeName() const { return ""; }

  virtual void OnCreate() {}
  virtual void OnEnable() {}
  virtual void OnStart() {}
  virtual void OnFrame() {}
  virtual void OnPhysicsStep() {}
  virtual void OnContactBegin(const Contact&) {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnQuit() {}

  // Which of OnFrame and OnPhysicsStep the type has its own of (kTickFrame, kTickPhysicsStep):
  // the engine calls only those. Both for a type without ZEM_COMPONENT, and for a class derived
  // from one without its own.
  static constexpr unsigned kTickFrame = 1, kTickPhysicsStep = 2;
  virtual unsigned TickHooks() const { return kTickFrame | kTickPhysicsStep; }

 private:
  friend class Object;
  friend class Engine;
  Object* object_ = nullptr;
  bool enabled_ = true;
  bool started_ = false;
  bool enableNotified_ = false;  // OnEnable ran without a matching OnDisable
  bool createNotified_ = false;
  std::size_t tickIndex_ = static_cast<std::size_t>(-1);   // slot in the engine's tick list
  std::size_t frameIndex_ = static_cast<std::size_t>(-1);  // in its OnFrame list
  std::size_t stepIndex_ = static_cast<std::size_t>(-1);   // in its OnPhysicsStep list
};

}  // namespace zem

// Gives a component type its scene name, said once. Written in the public part of the class,
//   class Zem_Trash : public zem::Component {
//    public:
//     ZEM_COMPONENT(Zem_Trash);
// it declares kTypeName ("Zem_Trash"), which Registry::Register<Zem_Trash>() registers the
// type under, the TypeName() override that returns it, the TickHooks() override that says
// which per-frame hooks the class overrides (a hook it inherits from Component unchanged has
// the type void (Component::*)()), and ComponentType, by which the registry tells a class's
// own name from one it inherits. The argument is the class's own
// name (checked at compile time); it is also the name scene files use.
#define ZEM_COMPONENT(Type)                                                                               \
  static constexpr const char* kTypeName = #Type;                                                         \
  const char* TypeName() const override {                                                                 \
    static_assert(std::is_same_v<std::remove_cvref_t<decltype(*this)>, Type>,                             \
                  "ZEM_COMPONENT(" #Type ") is written in another class");                                \
    return kTypeName;                                                                                     \
  }                                                                                                       \
  unsigned TickHooks() const override {                                                                   \
    using Base = ::zem::Component;                                                                        \
    constexpr unsigned kOwn =                                                                             \
        (std::is_same_v<decltype(&Type::OnFrame), void (Base::*)()> ? 0u : Base::kTickFrame) |            \
        (std::is_same_v<decltype(&Type::OnPhysicsStep), void (Base::*)()> ? 0u : Base::kTickPhysicsStep); \
    return typeid(*this) == typeid(Type) ? kOwn : Base::TickHooks();                                      \
  }                                                                                                       \
  using ComponentType = Type
