#include "engine/core/engine.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <typeinfo>

#include "engine/core/component.hpp"
#include "engine/core/log.hpp"
#include "engine/core/outside_time.hpp"
#include "engine/core/ref.hpp"

namespace zem {
namespace {
// Read from other threads by the log (Engine::CurrentOrNull); written on the main thread.
std::atomic<Engine*> gCurrent{nullptr};

double WallSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

void Routine::promise_type::unhandled_exception() noexcept {
  try {
    throw;
  } catch (const std::exception& e) {
    Log::Error(std::string("routine failed: ") + e.what());
  } catch (...) {
    Log::Error("routine failed with an unknown exception");
  }
}

void WaitSeconds::await_suspend(Routine::Handle h) const noexcept {
  h.promise().wait = WaitKind::Seconds;
  h.promise().until = Engine::Current().clock().time + double(seconds_);
}

void WaitRealSeconds::await_suspend(Routine::Handle h) const noexcept {
  h.promise().wait = WaitKind::RealSeconds;
  h.promise().until = Engine::Current().clock().unscaledTime + double(seconds_);
}

Engine::CurrentScope::CurrentScope(Engine& engine) : saved_(gCurrent.exchange(&engine)) {}
Engine::CurrentScope::~CurrentScope() { gCurrent = saved_; }

// Not current: only a frame or a CurrentScope makes an engine current.
Engine::Engine() : logSinks_(std::make_unique<LogSinks>()), startWall_(WallSeconds()) {}

Engine::~Engine() {
  Engine* saved = gCurrent;
  gCurrent = this;  // hooks that run below reach this engine through the static names
  while (!roots_.empty()) DestroyRoots([](Object&) { return false; });
  for (auto& e : routines_)
    if (e.handle) e.handle.destroy();
  routines_.clear();
  systemOrder_.clear();
  while (!systems_.empty()) systems_.pop_back();
  // Engine-owned state last, by rank (the store after the services that write to it), newest
  // first within a rank; a destructor may still make state (it is torn down in a later round).
  for (;;) {
    std::vector<StateEntry*> made;
    for (std::size_t i = 0; i < kMaxStateTypes; ++i)
      if (states_[i].ptr) made.push_back(&states_[i]);
    if (made.empty()) break;
    std::sort(made.begin(), made.end(), [](StateEntry* a, StateEntry* b) {
      return a->rank != b->rank ? a->rank > b->rank : a->order > b->order;
    });
    for (StateEntry* e : made) e->ptr.reset();
  }
  // A scope still naming this engine restores its own saved one when it ends.
  gCurrent = saved != this ? saved : nullptr;
}

std::size_t detail::NextTypeId() {
  static std::atomic<std::size_t> next{0};
  return next++;
}

void Engine::TooManyStateTypes() {
  Log::Error("engine: more than 1024 kinds of engine state; raise kMaxStateTypes");
  std::abort();
}

Engine& Engine::Current() { return *gCurrent.load(); }
Engine* Engine::CurrentOrNull() { return gCurrent.load(); }
bool Engine::HasCurrent() { return gCurrent.load() != nullptr; }

LogSinks* detail::CurrentLogSinks() {
  Engine* e = gCurrent.load();
  return e ? &e->logSinks() : nullptr;
}

ObjectHandle ObjectHandle::Of(const Object* obj) {
  if (!obj) return {};
  return ObjectHandle{obj->engine_, obj->slot_, obj->generation_};
}

Object* ObjectHandle::Peek() const { return engine ? engine->ObjectAt(slot, generation) : nullptr; }

double Engine::RealtimeSinceStartup() const {
  const double measured = WallSeconds() - startWall_;
  OutsideTime* source = OutsideTime::Find(*this);
  return source ? source->Realtime(measured) : measured;
}

// --- objects -------------------------------------------------------------------------

Object& Engine::CreateUnbuilt(std::string name, Object* parent, bool active) {
  std::uint32_t slot;
  if (!freeSlots_.empty()) {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    slot = std::uint32_t(slots_.size());
    slots_.emplace_back();
  }
  ObjectSlot& s = slots_[slot];
  s.object = std::make_unique<Object>(*this, std::move(name));
  Object& ref = *s.object;
  ref.slot_ = slot;
  ref.generation_ = s.generation;
  ref.activeSelf_ = active;
  ref.parent_ = parent;
  if (parent)
    parent->children_.push_back(&ref);
  else
    roots_.push_back(&ref);
  ref.activeInHierarchy_ = active && (!parent || parent->activeInHierarchy_);
  return ref;
}

Object& Engine::CreateObject(std::string name, Object* parent, bool active) {
  Object& ref = CreateUnbuilt(std::move(name), parent, active);
  ref.built_ = true;
  ref.created_ = ref.activeInHierarchy_;
  return ref;
}

void Engine::Build(Object& root) {
  // Mark the subtree built with its hierarchy state as it should be, then notify as if the
  // whole subtree had just become active.
  std::vector<Object*> stack{&root};
  while (!stack.empty()) {
    Object* o = stack.back();
    stack.pop_back();
    o->built_ = true;
    o->activeInHierarchy_ = false;
    for (Object* c : o->children_) stack.push_back(c);
  }
  root.UpdateHierarchyActive(root.parent_ ? root.parent_->activeInHierarchy_ : true);
}

Object* Engine::Find(std::string_view path) const {
  auto slash = path.find('/');
  std::string_view head = path.substr(0, slash);
  for (Object* r : roots_) {
    if (r->name() != head || !r->IsAlive()) continue;
    if (slash == std::string_view::npos) return r;
    if (Object* o = r->Find(path.substr(slash + 1))) return o;
  }
  return nullptr;
}

void Engine::AddRoot(Object& obj) { roots_.push_back(&obj); }
void Engine::RemoveRoot(Object& obj) { roots_.erase(std::remove(roots_.begin(), roots_.end(), &obj), roots_.end()); }

void Engine::ClearScene() {
  DestroyRoots([](Object& r) { return r.surviveSceneLoads(); });
}

void Engine::Quit() {
  for (std::size_t i = 0, n = ticks_.size(); i < n; ++i)
    if (Component* c = ticks_[i]) c->OnQuit();
  while (!roots_.empty()) DestroyRoots([](Object&) { return false; });
  quitRequested_ = true;
}

void Engine::QueueDestroy(Object& obj) {
  if (obj.destroyQueued_) return;
  obj.destroyQueued_ = true;
  destroyQueue_.push_back(&obj);
}

void Engine::FlushDestroys() {
  if (destroyQueue_.empty()) return;
  BeginDestroys();
  while (!destroyQueue_.empty()) {  // destroy notifications may queue more
    std::vector<ObjectHandle> batch;
    batch.reserve(destroyQueue_.size());
    for (Object* o : destroyQueue_) batch.push_back(ObjectHandle::Of(o));
    destroyQueue_.clear();
    for (const ObjectHandle& h : batch)
      if (Object* o = h.Peek()) NotifyDestroy(*o);
  }
  EndDestroys();
}

void Engine::DestroyImmediate(Object& obj) {
  BeginDestroys();
  NotifyDestroy(obj);
  EndDestroys();
}

void Engine::DestroyImmediate(const std::vector<Object*>& objects) {
  BeginDestroys();
  for (Object* o : objects)
    if (o) NotifyDestroy(*o);
  EndDestroys();
}

template <class Keep>
void Engine::DestroyRoots(Keep&& keep) {
  BeginDestroys();
  const std::vector<Object*> roots = roots_;  // stays valid memory until EndDestroys
  for (Object* r : roots)
    if (!keep(*r)) NotifyDestroy(*r);
  EndDestroys();
}

void Engine::NotifyDestroy(Object& obj) {
  if (obj.freeing_) return;  // earlier in this batch, with an ancestor or on its own
  // The subtree, parent before children; a child destroyed earlier in the batch is done.
  std::vector<Object*> subtree{&obj};
  for (std::size_t i = 0; i < subtree.size(); ++i)
    for (Object* c : subtree[i]->children_)
      if (!c->freeing_) subtree.push_back(c);
  for (Object* o : subtree) {
    o->alive_ = false;
    o->freeing_ = true;
  }
  // Their routines never resume from here on (an object that is not alive is skipped); they
  // are stopped, frames and all, when the batch ends.
  for (Object* o : subtree)
    for (std::size_t i = 0; i < o->components_.size(); ++i) NotifyDisable(*o->components_[i]);
  for (Object* o : subtree)
    for (std::size_t i = 0; i < o->components_.size(); ++i) {
      Component& c = *o->components_[i];
      if (c.createNotified_) c.OnDestroy();
    }
  for (Object* o : subtree)
    for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->OnObjectDestroyed(*o);
  dying_.insert(dying_.end(), subtree.begin(), subtree.end());
}

void Engine::EndDestroys() {
  if (--destroyDepth_ == 0) FreeDying();
}

void Engine::FreeDying() {
  while (!dying_.empty()) {
    std::vector<Object*> dying;
    dying.swap(dying_);
    // Destroys that what runs here asks for join the next round.
    ++destroyDepth_;
    for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->OnObjectsFreeing();
    bool routines = false;
    for (Object* o : dying) routines = routines || o->routineCount_ > 0;
    if (routines) StopRoutinesWhere(StopBy::Freeing, nullptr);
    --destroyDepth_;

    // Every list drops the whole batch in one pass each.
    bool rootGoes = false;
    std::vector<Object*> parents;  // that stay, with children that go
    for (Object* o : dying) {
      if (!o->parent_) {
        rootGoes = true;
      } else if (!o->parent_->freeing_ && !o->parent_->childGoes_) {
        o->parent_->childGoes_ = true;
        parents.push_back(o->parent_);
      }
    }
    if (rootGoes) std::erase_if(roots_, [](Object* r) { return r->freeing_; });
    for (Object* p : parents) {
      std::erase_if(p->children_, [](Object* c) { return c->freeing_; });
      p->childGoes_ = false;
    }
    if (!pendingStart_.empty()) std::erase_if(pendingStart_, [](Component* c) { return !c->object_->alive_; });
    if (!destroyQueue_.empty()) std::erase_if(destroyQueue_, [](Object* q) { return q->freeing_; });

    // Free every object after its descendants (a component going may still look at its
    // object's parent); bump each slot's generation so Refs read gone.
    std::vector<Object*> order;
    order.reserve(dying.size());
    for (Object* top : dying) {
      if (top->parent_ && top->parent_->freeing_) continue;  // reached from its parent
      const std::size_t first = order.size();
      order.push_back(top);
      for (std::size_t i = first; i < order.size(); ++i)
        for (Object* c : order[i]->children_)
          if (c->freeing_) order.push_back(c);
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      ObjectSlot& slot = slots_[(*it)->slot_];
      std::unique_ptr<Object> dead = std::move(slot.object);
      ++slot.generation;
      freeSlots_.push_back((*it)->slot_);
      dead.reset();
    }
  }
}

// --- component notifications ------------------------------------------------------------

void Engine::NotifyCreate(Component& c) {
  if (c.createNotified_) return;
  c.createNotified_ = true;
  c.OnCreate();
}

void Engine::NotifyEnable(Component& c) {
  if (c.enableNotified_ || !c.enabled_) return;
  c.enableNotified_ = true;
  c.tickIndex_ = ticks_.size();
  ticks_.push_back(&c);
  const unsigned hooks = c.TickHooks();
  if (hooks & Component::kTickFrame) {
    c.frameIndex_ = frameTicks_.size();
    frameTicks_.push_back(&c);
  }
  if (hooks & Component::kTickPhysicsStep) {
    c.stepIndex_ = stepTicks_.size();
    stepTicks_.push_back(&c);
  }
  if (!c.started_) pendingStart_.push_back(&c);
  c.OnEnable();
}

void Engine::NotifyDisable(Component& c) {
  if (!c.enableNotified_) return;
  c.enableNotified_ = false;
  auto leave = [this, &c](std::vector<Component*>& list, std::size_t& index) {
    if (index < list.size() && list[index] == &c) {
      list[index] = nullptr;
      tickHoles_ = true;
    }
    index = static_cast<std::size_t>(-1);
  };
  leave(ticks_, c.tickIndex_);
  leave(frameTicks_, c.frameIndex_);
  leave(stepTicks_, c.stepIndex_);
  c.OnDisable();
}

void Engine::RunPendingStarts() {
  while (!pendingStart_.empty()) {
    std::vector<Component*> batch;
    batch.swap(pendingStart_);
    for (Component* c : batch) {
      if (c->started_ || !c->enableNotified_) continue;  // a later enable queues it again
      if (!c->object_->alive_) continue;                 // destroyed before its first step
      c->started_ = true;
      c->OnStart();
    }
  }
}

void Engine::CompactTicks() {
  if (!tickHoles_) return;
  auto compact = [](std::vector<Component*>& list, std::size_t Component::*index) {
    std::size_t w = 0;
    for (std::size_t r = 0; r < list.size(); ++r) {
      if (Component* c = list[r]) {
        c->*index = w;
        list[w++] = c;
      }
    }
    list.resize(w);
  };
  compact(ticks_, &Component::tickIndex_);
  compact(frameTicks_, &Component::frameIndex_);
  compact(stepTicks_, &Component::stepIndex_);
  tickHoles_ = false;
}

// --- systems -----------------------------------------------------------------------------

namespace {

std::string SystemName(const EngineSystem& s) {
  int status = 0;
  const char* mangled = typeid(s).name();
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && name ? name.get() : mangled;
}

}  // namespace

void Engine::AddSystemPtr(std::unique_ptr<EngineSystem> s) {
  s->engine_ = this;
  // Two systems of one order would run in the order they happened to be added in.
  for (const auto& other : systems_)
    if (other->Order() == s->Order())
      logSinks_->Write(LogLevel::Error,
                       "systems " + SystemName(*other) + " and " + SystemName(*s) + " share the order " +
                           std::to_string(s->Order()) + ": each needs its own row in SystemOrder",
                       {});
  // Kept sorted by Order(); systems added during a hook run from the next hook on.
  auto pos = std::upper_bound(systems_.begin(), systems_.end(), s->Order(),
                              [](int order, const std::unique_ptr<EngineSystem>& x) { return order < x->Order(); });
  systems_.insert(pos, std::move(s));
  systemOrderDirty_ = true;
}

// --- loop --------------------------------------------------------------------------------

void Engine::RunFrame(float realDelta) {
  Engine* saved = gCurrent;
  gCurrent = this;
  Clock& c = clock_;
  // The run's real delta comes through its outside-time source (recorded, or fed back).
  if (OutsideTime* source = OutsideTime::Find(*this)) realDelta = source->FrameDelta(c.frameCount + 1, realDelta);
  if (!(realDelta >= 0)) realDelta = 0;
  c.unscaledDeltaTime = realDelta;
  c.frameDeltaTime = realDelta * c.timeScale;
  c.deltaTime = c.frameDeltaTime;
  c.frameCount++;
  c.time += c.frameDeltaTime;
  c.unscaledTime += realDelta;

  auto eachSystem = [this](auto&& fn) {
    // A hook may add a system: it joins from the next hook on.
    if (systemOrderDirty_) {
      systemOrder_.clear();
      for (auto& s : systems_) systemOrder_.push_back(s.get());
      systemOrderDirty_ = false;
    }
    for (std::size_t i = 0, n = systemOrder_.size(); i < n; ++i) fn(*systemOrder_[i]);
  };

  // 1. input
  eachSystem([](EngineSystem& s) { s.OnInput(); });

  // 2. physics steps at the fixed rate of game time
  accumulator_ += c.frameDeltaTime;
  const double fixed = c.fixedDeltaTime;
  int steps = 0;
  while (fixed > 0 && accumulator_ + 1e-6 >= fixed && steps < c.maxStepsPerFrame) {
    accumulator_ -= fixed;
    ++steps;
    c.inPhysicsStep = true;
    c.deltaTime = c.fixedDeltaTime;
    c.fixedTime += fixed;
    RunPendingStarts();
    for (std::size_t i = 0, n = stepTicks_.size(); i < n; ++i)
      if (Component* comp = stepTicks_[i]; comp && comp->started_) comp->OnPhysicsStep();
    eachSystem([&](EngineSystem& s) { s.OnBeforePhysicsStep(c.fixedDeltaTime); });
    eachSystem([&](EngineSystem& s) { s.OnPhysicsStep(c.fixedDeltaTime); });
    c.inPhysicsStep = false;
    c.deltaTime = c.frameDeltaTime;
  }
  if (steps == c.maxStepsPerFrame && accumulator_ > fixed) accumulator_ = 0;  // drop a backlog
  if (accumulator_ < 0) accumulator_ = 0;

  // 3. frame notifications
  RunPendingStarts();
  for (std::size_t i = 0, n = frameTicks_.size(); i < n; ++i)
    if (Component* comp = frameTicks_[i]; comp && comp->started_) comp->OnFrame();

  // 4. routines, 5. late systems (tweens, particles, paint), 6. render
  TickRoutines();
  eachSystem([&](EngineSystem& s) { s.OnLateFrame(c.frameDeltaTime); });
  if (drawFrames_) eachSystem([](EngineSystem& s) { s.OnRender(); });
  eachSystem([](EngineSystem& s) { s.OnFrameEnd(); });

  // 7. deferred destroys
  FlushDestroys();
  CompactTicks();
  gCurrent = saved;
}

void Engine::RunFrames(int count, float delta) {
  for (int i = 0; i < count; ++i) RunFrame(delta);
}

// --- routines ----------------------------------------------------------------------------

RoutineId Engine::StartRoutine(Component& owner, Routine routine) {
  Routine::Handle h = routine.Release();
  if (!h) return 0;
  Object& obj = owner.object();
  if (!obj.activeInHierarchy() || !obj.IsAlive()) {
    Log::Warning("routine not started: its object is inactive", &obj);
    h.destroy();
    return 0;
  }
  RoutineId id = nextRoutineId_++;
  routines_.push_back(RoutineEntry{h, &owner, &obj, id, clock_.frameCount, false, false});
  obj.routineCount_++;
  ResumeEntry(routines_.size() - 1);
  return id;
}

void Engine::ResumeEntry(std::size_t index) {
  Routine::Handle h = routines_[index].handle;
  routines_[index].running = true;
  h.promise().wait = WaitKind::None;
  h.resume();
  RoutineEntry& e = routines_[index];  // the vector may have grown meanwhile
  e.running = false;
  if (h.done() || e.dead) {
    if (!e.dead) e.object->routineCount_--;
    e.dead = true;
    h.destroy();
    e.handle = {};
  }
}

bool Engine::RoutineReady(RoutineEntry& e) const {
  auto& p = e.handle.promise();
  switch (p.wait) {
    case WaitKind::None:
    case WaitKind::Frame:
      return true;
    case WaitKind::Seconds:
      return clock_.time >= p.until;
    case WaitKind::RealSeconds:
      return clock_.unscaledTime >= p.until;
    case WaitKind::Predicate:
      return !p.predicate || p.predicate();
  }
  return true;
}

void Engine::TickRoutines() {
  for (std::size_t i = 0, n = routines_.size(); i < n; ++i) {
    RoutineEntry& e = routines_[i];
    if (e.dead || !e.handle) continue;
    if (e.lastFrame == clock_.frameCount) continue;  // started this frame: its first step ran
    if (!e.object->IsAlive()) continue;              // destroyed this frame: stopped at the frame end
    if (!RoutineReady(e)) continue;
    routines_[i].lastFrame = clock_.frameCount;
    ResumeEntry(i);
  }
  routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](const RoutineEntry& e) { return e.dead; }),
                  routines_.end());
}

void Engine::StopRoutinesWhere(StopBy by, const void* key, RoutineId id) {
  for (auto& e : routines_) {
    if (e.dead) continue;
    const bool match = by == StopBy::Owner     ? e.owner == key
                       : by == StopBy::Object  ? e.object == key
                       : by == StopBy::Freeing ? e.object->freeing_
                                               : e.id == id;
    if (!match) continue;
    e.dead = true;
    e.object->routineCount_--;
    if (!e.running && e.handle) {
      e.handle.destroy();
      e.handle = {};
    }
  }
}

std::size_t Engine::RunningRoutines() const {
  // Routines of objects destroyed in a batch that is still running are stopped already.
  return std::size_t(std::count_if(routines_.begin(), routines_.end(),
                                   [](const RoutineEntry& e) { return !e.dead && !e.object->freeing_; }));
}

}  // namespace zem
