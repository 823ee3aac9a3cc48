#pragma once
// Multicast events. Handlers are owner-bound member functions (compared by owner and
// method) or plain callables. Raising calls a snapshot of the handlers taken when the raise
// begins, in subscription order; handlers may subscribe, unsubscribe and raise re-entrantly.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace zem {

template <class... Args>
class Event {
 public:
  using Thunk = void (*)(void* owner, Args...);

  // Owner-bound handler: ev.Subscribe<&T::Method>(this).
  template <auto Method, class T>
  void Subscribe(T* owner) {
    Add(Handler{owner, &CallMember<T, Method>, nullptr});
  }
  // Removes the last entry bound to the same owner and method; no-op when none matches.
  template <auto Method, class T>
  void Unsubscribe(T* owner) {
    RemoveLast(owner, &CallMember<T, Method>);
  }

  // Plain callable. Returns an id for Unsubscribe(id).
  int Subscribe(std::function<void(Args...)> fn) {
    int id = ++nextId_;
    auto holder = std::make_shared<Callable>(Callable{id, std::move(fn)});
    Add(Handler{holder.get(), &CallCallable, holder});
    return id;
  }
  void Unsubscribe(int id) {
    if (!handlers_) return;
    for (auto i = handlers_->size(); i-- > 0;) {
      const Handler& h = (*handlers_)[i];
      if (h.keep && static_cast<Callable*>(h.owner)->id == id) {
        RemoveAt(i);
        return;
      }
    }
  }

  void Raise(Args... args) const {
    auto snapshot = handlers_;  // handlers added or removed meanwhile do not change this raise
    if (!snapshot) return;
    for (const Handler& h : *snapshot) h.fn(h.owner, args...);
  }

  // Like Raise, but stops before the next handler once keepGoing() is false (a handler may
  // have destroyed what the event belongs to).
  template <class KeepGoing>
  void RaiseWhile(KeepGoing&& keepGoing, Args... args) const {
    auto snapshot = handlers_;
    if (!snapshot) return;
    for (const Handler& h : *snapshot) {
      h.fn(h.owner, args...);
      if (!keepGoing()) return;
    }
  }

  bool Empty() const { return !handlers_ || handlers_->empty(); }
  std::size_t Count() const { return handlers_ ? handlers_->size() : 0; }
  void Clear() { handlers_.reset(); }

 private:
  struct Callable {
    int id;
    std::function<void(Args...)> fn;
  };
  struct Handler {
    void* owner;
    Thunk fn;
    std::shared_ptr<Callable> keep;
  };
  using List = std::vector<Handler>;

  template <class T, auto Method>
  static void CallMember(void* owner, Args... args) {
    (static_cast<T*>(owner)->*Method)(args...);
  }
  static void CallCallable(void* owner, Args... args) { static_cast<Callable*>(owner)->fn(args...); }

  // Copy on write: a raise in progress keeps the list it started with.
  void Add(Handler h) {
    auto next = handlers_ ? std::make_shared<List>(*handlers_) : std::make_shared<List>();
    next->push_back(std::move(h));
    handlers_ = std::move(next);
  }
  void RemoveLast(void* owner, Thunk fn) {
    if (!handlers_) return;
    for (auto i = handlers_->size(); i-- > 0;) {
      const Handler& h = (*handlers_)[i];
      if (h.owner == owner && h.fn == fn) {
        RemoveAt(i);
        return;
      }
    }
  }
  void RemoveAt(std::size_t i) {
    auto next = std::make_shared<List>(*handlers_);
    next->erase(next->begin() + static_cast<std::ptrdiff_t>(i));
    handlers_ = std::move(next);
  }

  std::shared_ptr<const List> handlers_;
  int nextId_ = 0;
};

}  // namespace zem
