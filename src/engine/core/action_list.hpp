#pragma once
// A serialisable list of calls: the scene-set entries (a target component and a call on it,
// filled in by the scene loader from [{"target": "path:Type", "method": "OnNext", "arg": ...}])
// followed by the listeners added by code (an Event<>). Raise calls the entries in order,
// then the listeners. An entry whose target is gone (being destroyed, or freed) is skipped:
// targets are Refs; RaiseWhile can tell its caller of each one skipped. A call may add to,
// clear or destroy the list while it is raised; once the list itself is gone the raise stops.
// RaiseWhile also stops once its caller says so (a call that failed). Main thread only.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/event.hpp"
#include "engine/core/ref.hpp"

namespace zem {

class ActionList {
 public:
  using Call = std::function<void(Component&)>;
  // The call of an entry that passes a component (the entry's "arg"): target, then argument
  // (nullptr once the argument is gone).
  using ComponentCall = std::function<void(Component&, Component*)>;
  struct Entry {
    Ref<Component> target;
    Call call;
    // Entries that pass a component keep it here rather than inside call, so that a copy of
    // the widgets it belongs to can point it at the copy's own component.
    Ref<Component> argument;
    ComponentCall componentCall;
    // What the entry calls, for messages: "Method on path:Type" as the scene names it.
    std::string name;
  };

  ActionList() = default;
  ActionList(const ActionList& other) : entries_(other.entries_), listeners_(other.listeners_) {}
  ActionList& operator=(const ActionList& other) {
    entries_ = other.entries_;
    listeners_ = other.listeners_;
    return *this;
  }
  ~ActionList() { *alive_ = false; }

  // A scene-set entry.
  void Add(Component* target, Call call, std::string name = {}) {
    entries_.push_back(Entry{target, std::move(call), {}, {}, std::move(name)});
  }
  // A scene-set entry that passes argument to its call.
  void Add(Component* target, Component* argument, ComponentCall call, std::string name = {}) {
    entries_.push_back(Entry{target, {}, argument, std::move(call), std::move(name)});
  }
  // A code listener, called after the entries, for as long as the list lives.
  void AddListener(std::function<void()> fn) { listeners_.Subscribe(std::move(fn)); }
  void Raise() const {
    RaiseWhile([] { return true; });
  }
  // Like Raise, but stops before the next call once keepGoing() is false.
  template <class KeepGoing>
  void RaiseWhile(KeepGoing&& keepGoing) const {
    RaiseWhile(keepGoing, [](const Entry&) {});
  }
  // The same, calling skipped(entry) for each entry skipped because its target is gone.
  template <class KeepGoing, class Skipped>
  void RaiseWhile(KeepGoing&& keepGoing, Skipped&& skipped) const;

  std::size_t size() const { return entries_.size() + listeners_.Count(); }
  const std::vector<Entry>& entries() const { return entries_; }
  void Clear() {
    entries_.clear();
    listeners_.Clear();
  }
  // Takes the entries of other in place of this list's entries; keeps the listeners.
  void ReplaceEntries(ActionList&& other) {
    entries_ = std::move(other.entries_);
    other.entries_.clear();
  }

 private:
  std::vector<Entry> entries_;
  Event<> listeners_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // false once the list is gone
};

template <class KeepGoing, class Skipped>
void ActionList::RaiseWhile(KeepGoing&& keepGoing, Skipped&& skipped) const {
  const std::shared_ptr<bool> alive = alive_;
  // By index and with a copy of each call: a call may add to or clear the list.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    Component* target = entries_[i].target.Get();
    if (!target) {
      const Entry entry = entries_[i];  // a copy: skipped may change the list
      skipped(entry);
      if (!*alive) return;
      continue;
    }
    if (ComponentCall withArgument = entries_[i].componentCall) {
      withArgument(*target, entries_[i].argument.Get());
    } else if (Call call = entries_[i].call) {
      call(*target);
    }
    if (!*alive || !keepGoing()) return;
  }
  listeners_.RaiseWhile([&] { return *alive && keepGoing(); });
}

}  // namespace zem
