/*
 * Keeps a tree of scene objects and turns changes of active state, parent and life into engine
 * notifications. The own flag and the parent's state combine into one cached hierarchy flag, and a
 * change of that flag spreads down to the children. Hooks run inside these calls and may change
 * the object again, so state is read afresh after creation and enable hooks. Destruction only
 * marks objects here and queues the top one with the engine.
 */
#include "engine/core/object.hpp"

#include <algorithm>

#include "engine/core/engine.hpp"

namespace zem {

Object::Object(Engine& engine, std::string name) : engine_(&engine), name_(std::move(name)), transform_(*this) {}

Object::~Object() = default;

void Object::Attach(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->object_ = this;
  components_.push_back(std::move(c));
  if (built_ && activeInHierarchy_ && alive_) {
    engine_->NotifyCreate(*raw);
    // The creation hook may have disabled the component or deactivated or destroyed the object, so
    // the conditions are tested again.
    if (raw->enabled_ && alive_ && activeInHierarchy_) engine_->NotifyEnable(*raw);
  }
}

void Object::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  // While unbuilt, only the cached flag is recomputed; no hooks run and children are not visited.
  if (!built_) {
    activeInHierarchy_ = active && (!parent_ || parent_->activeInHierarchy_);
    return;
  }
  UpdateHierarchyActive(parent_ ? parent_->activeInHierarchy_ : true);
}

void Object::UpdateHierarchyActive(bool parentActive) {
  bool now = parentActive && activeSelf_;
  if (now == activeInHierarchy_) return;
  activeInHierarchy_ = now;
  if (!built_) return;
  if (now) {
    // Creation first (only once), then enabling, component by component. A hook that
    // deactivates or destroys the object ends the walk: nothing more runs for it.
    created_ = true;
    // Indexing with a fresh size() keeps working when a hook attaches a component and the vector
    // reallocates.
    for (std::size_t i = 0; i < components_.size(); ++i) {
      Component* c = components_[i].get();
      if (!c->createNotified_) engine_->NotifyCreate(*c);
      if (!activeInHierarchy_ || !alive_) return;
      if (c->enabled_) engine_->NotifyEnable(*c);
      if (!activeInHierarchy_ || !alive_) return;
    }
  } else {
    // Routines stop before the disable hooks run.
    if (routineCount_ > 0) engine_->StopRoutinesWhere(Engine::StopBy::Object, this);
    for (std::size_t i = 0; i < components_.size(); ++i) engine_->NotifyDisable(*components_[i]);
  }
  for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->UpdateHierarchyActive(activeInHierarchy_);
}

void Object::Destroy() {
  if (!alive_) return;
  // Marks the whole subtree dead before returning, so descendants also report !IsAlive() at once.
  std::vector<Object*> stack{this};
  while (!stack.empty()) {
    Object* o = stack.back();
    stack.pop_back();
    o->alive_ = false;
    for (Object* c : o->children_) stack.push_back(c);
  }
  engine_->QueueDestroy(*this);
}

void Object::SetParent(Object* parent) {
  if (parent == parent_ || parent == this) return;
  for (Object* a = parent; a; a = a->parent_)
    if (a == this) return;  // would make a loop: refused
  if (parent_) {
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  } else {
    engine_->RemoveRoot(*this);
  }
  parent_ = parent;
  if (parent_)
    parent_->children_.push_back(this);
  else
    engine_->AddRoot(*this);
  // The local pose is kept, so a world pose computed under the old parent no longer holds.
  transform_.MarkWorldDirty();
  UpdateHierarchyActive(parent_ ? parent_->activeInHierarchy_ : true);
}

Object* Object::Find(std::string_view path) const {
  const Object* cur = this;
  while (!path.empty() && cur) {
    // For "a/b" the head is "a" and "b" remains; the last part has no slash and empties the path,
    // ending the loop. An empty path returns this object.
    auto slash = path.find('/');
    std::string_view head = path.substr(0, slash);
    const Object* next = nullptr;
    for (Object* c : cur->children_)
      if (c->name_ == head) {
        next = c;
        break;
      }
    cur = next;
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return const_cast<Object*>(cur);
}

std::string Object::Path() const {
  std::string p = name_;
  for (const Object* o = parent_; o; o = o->parent_) p = o->name_ + "/" + p;
  return p;
}

}  // namespace zem
