#pragma once
// Scene objects: a name, an own active flag, a parent and ordered children, a transform and
// owned components. The engine owns every object; code holds plain pointers. A destroyed
// object stays valid memory until the end of the frame and reports !IsAlive() at once.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/core/transform.hpp"

namespace zem {

class Component;
class Engine;

// Layer of an object; ray casts skip kIgnoreRaycastLayer.
constexpr int kDefaultLayer = 0;
constexpr int kIgnoreRaycastLayer = 2;
constexpr int kUiLayer = 5;

class Object {
 public:
  Object(Engine& engine, std::string name);
  ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  Engine& engine() const { return *engine_; }
  const std::string& name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }
  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  int layer() const { return layer_; }
  void SetLayer(int layer) { layer_ = layer; }

  // Own flag, and own flag plus every ancestor's.
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Runs creation (first time), enable and disable notifications of the whole subtree whose
  // hierarchy state changes, parent before children; deactivation stops routines.
  void SetActive(bool active);

  // False from the moment Destroy was requested; memory stays valid until the frame ends.
  bool IsAlive() const { return alive_; }
  // Deferred destroy of this object and its children at the end of the frame.
  void Destroy();

  bool surviveSceneLoads() const { return survive_; }
  void SetSurviveSceneLoads(bool on) { survive_ = on; }

  Object* parent() const { return parent_; }
  const std::vector<Object*>& children() const { return children_; }
  // Reparents, keeping the local pose (world pose follows the new parent). nullptr = root.
  // Making an object a child of itself or of its own descendant is refused.
  void SetParent(Object* parent);
  // Child by name; a path "a/b/c" walks down. nullptr when absent.
  Object* Find(std::string_view path) const;
  // Slash-separated path from the root, for messages.
  std::string Path() const;

  // Adds a component. On a built, active object its creation and enable notifications run now.
  template <class T, class... A>
  T& AddComponent(A&&... args) {
    auto c = std::make_unique<T>(std::forward<A>(args)...);
    T& ref = *c;
    Attach(std::move(c));
    return ref;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // First T on this object, or nullptr.
  template <class T>
  T* GetComponent() const;
  // First T on this object or its active descendants (depth-first, parent before children).
  // With includeInactive also inactive ones. This object is searched even when inactive.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  // Every T in that order.
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponents() const;

  // False while a scene builder fills it (no notifications yet); creation notifications ran.
  bool built() const { return built_; }
  bool created() const { return created_; }

 private:
  friend class Engine;
  friend class Component;
  friend struct ObjectHandle;
  void Attach(std::unique_ptr<Component> c);
  void UpdateHierarchyActive(bool parentActive);
  template <class T, class Fn>
  bool Walk(bool includeInactive, Fn&& fn) const;

  Engine* engine_;
  std::string name_;
  Transform transform_;
  int layer_ = kDefaultLayer;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool alive_ = true;
  bool survive_ = false;
  bool built_ = false;    // false while a scene builder fills it: no notifications yet
  bool created_ = false;  // creation notifications have run
  bool destroyQueued_ = false;
  bool freeing_ = false;    // destroyed in the engine's current destroy batch
  bool childGoes_ = false;  // a child of it is freed in the current destroy batch
  int routineCount_ = 0;    // routines owned by this object
  std::uint32_t slot_ = 0;  // place in the engine's object slots
  std::uint32_t generation_ = 0;
  Object* parent_ = nullptr;
  std::vector<Object*> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace zem

#include "engine/core/component.hpp"

namespace zem {

namespace detail {

// dynamic_cast<T*>(c), with its answer kept for each dynamic type met: the cast itself walks
// the class hierarchy comparing type names, and lookups by type run many times a frame. The
// answer for a type never changes, so a kept "yes" is a static_cast (Component is a single,
// non-virtual base of every component type). Safe from any thread: each slot is one word.
template <class T>
T* ComponentCast(Component* c) {
  if constexpr (std::is_same_v<std::remove_cv_t<T>, Component>) {
    return c;
  } else if constexpr (requires(Component * p) { static_cast<T*>(p); }) {
    if (!c) return nullptr;
    static std::atomic<std::uintptr_t> seen[32];  // address of the type's type_info | 1 when it casts
    const std::type_info& info = typeid(*c);      // a named reference: GCC 12 takes the static type of
                                                  // &typeid(*c) written inside the reinterpret_cast
    const auto type = reinterpret_cast<std::uintptr_t>(&info);
    std::atomic<std::uintptr_t>& slot = seen[((type >> 3) * 0x9E3779B97F4A7C15ull) >> 59];
    const std::uintptr_t kept = slot.load(std::memory_order_relaxed);
    if ((kept & ~std::uintptr_t(1)) == type) return (kept & 1) ? static_cast<T*>(c) : nullptr;
    T* t = dynamic_cast<T*>(c);
    slot.store(type | (t ? 1 : 0), std::memory_order_relaxed);
    return t;
  } else {
    return dynamic_cast<T*>(c);
  }
}

}  // namespace detail

template <class T>
T* Object::GetComponent() const {
  for (auto& c : components_)
    if (auto* t = detail::ComponentCast<T>(c.get())) return t;
  return nullptr;
}

template <class T>
std::vector<T*> Object::GetComponents() const {
  std::vector<T*> out;
  for (auto& c : components_)
    if (auto* t = detail::ComponentCast<T>(c.get())) out.push_back(t);
  return out;
}

template <class T, class Fn>
bool Object::Walk(bool includeInactive, Fn&& fn) const {
  for (auto& c : components_)
    if (auto* t = detail::ComponentCast<T>(c.get()))
      if (fn(t)) return true;
  for (Object* child : children_) {
    if (!includeInactive && !child->activeInHierarchy_) continue;
    if (child->Walk<T>(includeInactive, fn)) return true;
  }
  return false;
}

template <class T>
T* Object::GetComponentInChildren(bool includeInactive) const {
  T* found = nullptr;
  Walk<T>(includeInactive, [&](T* t) {
    found = t;
    return true;
  });
  return found;
}

template <class T>
std::vector<T*> Object::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  Walk<T>(includeInactive, [&](T* t) {
    out.push_back(t);
    return false;
  });
  return out;
}

}  // namespace zem
