#pragma once
// The engine owns everything that can change during a run: the scene objects and their slots
// (see ref.hpp), the clocks, the routines, the subsystems, its log sinks, and per-engine state
// of any type (the store, device facts, haptics, the UI selection, the outside-SDK
// implementations, the services' instance slots: State<T>()). Destroying an engine tears all
// of it down; the next engine starts from nothing. Only immutable type metadata (the component
// registry) is process-wide.
//
// Code below the game's static names is given its engine: a component or system uses its own
// (engine()), the rest takes an Engine&. One engine is current at a time, for the static names
// only (Zem_State::DoAction, Zem_Storage::code, the services' Instance(), the log, Time::,
// Random::, the device facts: engine_static.hpp): the one running a frame, or the one an
// explicit CurrentScope names, for their length. Making an engine never makes it current nor
// switches the caller's: whoever drives an engine outside its frames (a program's session, a
// test's fixture, a tool) holds a CurrentScope for it, ended before the engine goes. When the
// current engine is destroyed none is current until a scope or a frame says so. With no
// current engine the static names log an error to the process-wide fallback sink (standard
// error) and do nothing.
//
// What an engine owns, torn down in this order (the destructor):
//   1. scene objects (every object, with its disable and destroy notifications) and routines
//   2. systems (EngineSystem, by type: input, physics, tweens, UI, render, SDK pumps ...)
//   3. engine state (State<T>), highest StateRank first, then newest first within a rank:
//        kStateRankServices  the services' instance slots, the SDK implementations (seams:
//                            engine_seam.hpp), the game hub, the UI selection, web workers
//        kStateRankDevice    device facts (AppFacts), the local clock, haptics, the random
//                            generator, the outside-time source (OutsideTime)
//        kStateRankStore     the key-value store (DefaultStore): outlives everything that
//                            writes to it on the way out
//   4. the log sinks, last: teardown may still log
// A state type declares its rank with `static constexpr int kStateRank = ...;` (no member:
// kStateRankServices).
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/engine_system.hpp"
#include "engine/core/object.hpp"
#include "engine/core/routine.hpp"
#include "engine/core/time_hold.hpp"

namespace zem {

// Clocks of the loop. deltaTime is scaled game time of the current frame, or the fixed step
// while a physics step runs.
struct Clock {
  float deltaTime = 0;           // scaled; the fixed step inside physics steps
  float unscaledDeltaTime = 0;   // real frame delta
  float frameDeltaTime = 0;      // scaled frame delta, also inside physics steps
  float fixedDeltaTime = 0.02f;  // 50 Hz
  float timeScale = 1;
  double time = 0;          // scaled game time since start
  double unscaledTime = 0;  // sum of unscaled frame deltas
  double fixedTime = 0;
  std::int64_t frameCount = 0;
  int maxStepsPerFrame = 8;  // physics steps per frame are capped at this
  bool inPhysicsStep = false;
};

// Screen size in pixels (the window's drawable size, or the headless size).
struct Screen {
  int width = 540;
  int height = 960;
  float aspect() const { return height > 0 ? float(width) / float(height) : 1.0f; }
};

class LogSinks;
struct ObjectHandle;

// Teardown ranks of engine state (Engine::State<T>), highest first; see the table above.
inline constexpr int kStateRankStore = 0;
inline constexpr int kStateRankDevice = 1;
inline constexpr int kStateRankServices = 2;
namespace detail {
struct EngineBuild;
// A small dense number per C++ type, handed out on first use (type metadata: fixed once made).
std::size_t NextTypeId();
template <class T>
std::size_t TypeId() {
  static const std::size_t id = NextTypeId();
  return id;
}
}  // namespace detail

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The current engine, for the static names only (engine_static.hpp, the services' singleton
  // base): the one running a frame or named by a CurrentScope. Current() requires one;
  // CurrentOrNull() returns nullptr when there is none. Nothing else calls these.
  static Engine& Current();
  static Engine* CurrentOrNull();
  static bool HasCurrent();

  // Makes an engine current for the scope's lifetime, then restores the one before (as a
  // frame does). Main thread only; scopes nest. End a scope before its engine (and before the
  // engine it restores): it would otherwise restore an engine that is gone.
  class CurrentScope {
   public:
    explicit CurrentScope(Engine& engine);
    ~CurrentScope();
    CurrentScope(const CurrentScope&) = delete;
    CurrentScope& operator=(const CurrentScope&) = delete;

   private:
    Engine* saved_;
  };

  // Clocks, read-only to everything but the loop; the settable parts have setters.
  // clock().timeScale is the effective scale: 0 while a hold on scaled time lives, else the
  // game's own scale.
  const Clock& clock() const { return clock_; }
  // The game's time scale (negative counts as 0); in effect whenever nothing holds scaled time.
  void SetTimeScale(float scale);
  // The scale the game set last, whether or not a hold overrides it now.
  float gameTimeScale() const;
  // Stops scaled time until the token returned is released or destroyed (time_hold.hpp).
  // reason names the holder in the log and in scaledTimeHolders().
  [[nodiscard]] ScaledTimeHold HoldScaledTime(std::string reason);
  bool scaledTimeHeld() const;
  // Who holds scaled time now, oldest first.
  std::vector<std::string> scaledTimeHolders() const;
  void SetFixedDeltaTime(float seconds) { clock_.fixedDeltaTime = seconds; }
  Screen screen;
  // Name of the active scene: the one the scene loader loaded last in place of the previous.
  std::string sceneName;

  // This engine's log sinks (standard error, file, capture); Log:: writes here while the
  // engine is current.
  LogSinks& logSinks() const { return *logSinks_; }

  // --- engine-owned state ------------------------------------------------------------
  // The engine's instance of T, made with T's default constructor on first use. Destroyed
  // with the engine after every object, routine and system: by rank (T::kStateRank, see the
  // table above), then in reverse order of making.
  template <class T>
  T& State() {
    if (T* t = FindState<T>()) return *t;
    return ReplaceState<T>();
  }
  // The instance of T, or nullptr when none was made.
  template <class T>
  T* FindState() const {
    const std::size_t id = detail::TypeId<T>();
    return id < kMaxStateTypes ? static_cast<T*>(states_[id].ptr.get()) : nullptr;
  }
  // Makes a new instance of T from args, destroying the previous one (keeps its place in the
  // teardown order).
  template <class T, class... A>
  T& ReplaceState(A&&... args) {
    auto made = StatePtr(new T(std::forward<A>(args)...), [](void* p) { delete static_cast<T*>(p); });
    T& ref = *static_cast<T*>(made.get());
    const std::size_t id = detail::TypeId<T>();
    if (id >= kMaxStateTypes) TooManyStateTypes();
    StateEntry& e = states_[id];
    if (!e.ptr) {
      e.order = nextStateOrder_++;
      e.rank = StateRankOf<T>();
    }
    e.ptr = std::move(made);
    return ref;
  }

  // --- objects -----------------------------------------------------------------------
  // A new built object (root when parent is nullptr). Notifications of its components
  // run as they are added, when active.
  Object& CreateObject(std::string name, Object* parent = nullptr, bool active = true);

  // Destroys an object and its children now, with their disable and destroy notifications
  // (for scene builders discarding what they made; game code uses Object::Destroy).
  void DestroyImmediate(Object& obj);
  // The same for many objects as one batch: each object's subtree is notified in turn, and
  // the memory of all of them is freed together at the end. Costs O(objects destroyed +
  // routines + root objects), where destroying them one call at a time costs O(root objects)
  // per call.
  void DestroyImmediate(const std::vector<Object*>& objects);
  // Number of objects that exist (destroyed ones count until they are freed).
  std::size_t objectCount() const { return slots_.size() - freeSlots_.size(); }

  const std::vector<Object*>& roots() const { return roots_; }
  // Root by name, or a path below it ("Canvas/HUD/Bar"). nullptr when absent.
  Object* Find(std::string_view path) const;
  // Destroys every root object that does not survive scene loads (at once, not deferred).
  void ClearScene();
  // Runs OnQuit on every active enabled component, then destroys everything.
  void Quit();
  bool quitRequested() const { return quitRequested_; }
  void RequestQuit() { quitRequested_ = true; }

  // --- loop --------------------------------------------------------------------------
  // One frame with the given real delta (seconds). Frame order:
  //   input → physics steps at the fixed rate (each: pending starts, OnPhysicsStep of
  //   every component, systems' step: world step and contacts) → pending starts →
  //   OnFrame → routines → late systems (tweens, particles, paint) → render → frame end →
  //   deferred destroys.
  void RunFrame(float realDelta);
  // Frames of a fixed delta, for tests and headless play.
  void RunFrames(int count, float delta = 1.0f / 60.0f);
  // Advances until the predicate holds or maxFrames ran; true when it held.
  template <class P>
  bool RunUntil(P&& pred, int maxFrames, float delta = 1.0f / 60.0f) {
    for (int i = 0; i < maxFrames; ++i) {
      if (pred()) return true;
      RunFrame(delta);
    }
    return pred();
  }
  // Whether frames run their drawing stage (on by default). A headless run that draws only
  // now and then turns it off and calls its renderer itself.
  void SetDrawFrames(bool on) { drawFrames_ = on; }
  bool drawFrames() const { return drawFrames_; }
  // Seconds since the engine was made (wall clock), through the outside-time source.
  double RealtimeSinceStartup() const;

  // --- systems -----------------------------------------------------------------------
  template <class T>
  T* GetSystem() const {
    const std::size_t id = detail::TypeId<T>();
    return id < systemsByType_.size() ? static_cast<T*>(systemsByType_[id]) : nullptr;
  }
  template <class T, class... A>
  T& AddSystem(A&&... args) {
    auto s = std::make_unique<T>(std::forward<A>(args)...);
    T& ref = *s;
    const std::size_t id = detail::TypeId<T>();
    if (id >= systemsByType_.size()) systemsByType_.resize(id + 1, nullptr);
    systemsByType_[id] = &ref;
    AddSystemPtr(std::move(s));
    return ref;
  }
  // Number of systems added so far.
  std::size_t systemCount() const { return systems_.size(); }
  // The system of type T, made on first use.
  template <class T>
  T& System() {
    if (T* s = GetSystem<T>()) return *s;
    return AddSystem<T>();
  }

  // Routines that have not ended (Component::StartRoutine starts them).
  std::size_t RunningRoutines() const;

 private:
  friend class Object;
  friend class Component;
  friend struct ObjectHandle;
  friend struct detail::EngineBuild;

  // A new object that stays quiet while a scene builder fills it; Build() then runs the
  // creation and enable notifications of the active objects of the subtree.
  Object& CreateUnbuilt(std::string name, Object* parent = nullptr, bool active = true);
  void Build(Object& root);

  // Routines (Component's operations).
  RoutineId StartRoutine(Component& owner, Routine routine);
  enum class StopBy { Owner, Id, Object, Freeing };
  void StopRoutinesWhere(StopBy by, const void* key, RoutineId id = 0);

  // Hooks of Object and Component.
  void NotifyCreate(Component& c);
  void NotifyEnable(Component& c);
  void NotifyDisable(Component& c);
  void QueueDestroy(Object& obj);
  void RemoveRoot(Object& obj);
  void AddRoot(Object& obj);
  // The object in slot if its generation matches, else nullptr.
  Object* ObjectAt(std::uint32_t slot, std::uint32_t generation) const {
    if (slot >= slots_.size()) return nullptr;
    const ObjectSlot& s = slots_[slot];
    return s.generation == generation ? s.object.get() : nullptr;
  }

  struct ObjectSlot {
    std::unique_ptr<Object> object;
    std::uint32_t generation = 1;
  };
  using StatePtr = std::unique_ptr<void, void (*)(void*)>;
  struct StateEntry {
    StatePtr ptr{nullptr, nullptr};
    std::uint64_t order = 0;  // when it was first made: teardown runs newest first
    int rank = 0;             // within a rank; higher ranks go first
  };
  template <class T>
  static constexpr int StateRankOf() {
    if constexpr (requires { T::kStateRank; })
      return T::kStateRank;
    else
      return kStateRankServices;
  }
  struct RoutineEntry {
    Routine::Handle handle;
    Component* owner;
    Object* object;
    RoutineId id;
    std::int64_t lastFrame;
    bool dead;
    bool running;
  };

  void AddSystemPtr(std::unique_ptr<EngineSystem> s);
  void RunPendingStarts();
  void TickRoutines();
  bool RoutineReady(RoutineEntry& e) const;
  void ResumeEntry(std::size_t index);
  void FlushDestroys();
  // Destroying runs in batches: BeginDestroys, NotifyDestroy for each object (its subtree's
  // notifications; the objects stay valid memory, in their parents' lists), EndDestroys (the
  // outermost one drops them from every list at once and frees them, children first).
  void BeginDestroys() { ++destroyDepth_; }
  void NotifyDestroy(Object& obj);
  void EndDestroys();
  void FreeDying();
  // Destroys every root object for which keep is false, as one batch.
  template <class Keep>
  void DestroyRoots(Keep&& keep);
  void CompactTicks();

  std::unique_ptr<LogSinks> logSinks_;  // first made, last gone: teardown may still log
  Clock clock_;
  // Tokens keep a weak handle to it: a token that outlives the engine finds nothing to release.
  std::shared_ptr<detail::TimeHoldBook> timeHolds_ = std::make_shared<detail::TimeHoldBook>(clock_);
  std::vector<Object*> roots_;
  std::vector<ObjectSlot> slots_;  // every object; freed at destroy time, generation bumped
  std::vector<std::uint32_t> freeSlots_;
  std::vector<Component*> ticks_;  // enabled components of active objects (nullptr = removed)
  // Of those, in the same order, the ones with an OnFrame and the ones with an OnPhysicsStep.
  std::vector<Component*> frameTicks_, stepTicks_;
  std::vector<Component*> pendingStart_;
  std::vector<Object*> destroyQueue_;
  std::vector<Object*> dying_;  // notified, not yet freed (parents before children)
  int destroyDepth_ = 0;
  std::vector<RoutineEntry> routines_;
  RoutineId nextRoutineId_ = 1;
  std::vector<std::unique_ptr<EngineSystem>> systems_;
  std::vector<EngineSystem*> systemOrder_;  // systems_ as of the last hook, for iteration
  bool systemOrderDirty_ = true;
  std::vector<EngineSystem*> systemsByType_;  // by detail::TypeId
  double accumulator_ = 0;
  double startWall_ = 0;
  bool quitRequested_ = false;
  bool drawFrames_ = true;
  bool tickHoles_ = false;
  // By detail::TypeId, never reallocated: FindState may be called from another thread (the
  // analytics stand-in reached from the overlay's thread) while the main thread makes other
  // state, as long as the state it looks for was made before that thread started.
  static constexpr std::size_t kMaxStateTypes = 1024;
  std::unique_ptr<StateEntry[]> states_ = std::make_unique<StateEntry[]>(kMaxStateTypes);
  [[noreturn]] static void TooManyStateTypes();
  std::uint64_t nextStateOrder_ = 0;
};

namespace detail {
// The log's sinks of the current engine, or nullptr: safe from any thread (the log writes
// from worker threads too).
LogSinks* CurrentLogSinks();
}  // namespace detail

// Static shortcuts to the current engine's clocks, in the style game code expects. Code that
// has an engine reads engine.clock().
namespace Time {
inline float deltaTime() { return Engine::Current().clock().deltaTime; }
inline float unscaledDeltaTime() { return Engine::Current().clock().unscaledDeltaTime; }
inline float fixedDeltaTime() { return Engine::Current().clock().fixedDeltaTime; }
inline float timeScale() { return Engine::Current().clock().timeScale; }
inline double time() { return Engine::Current().clock().time; }
inline double unscaledTime() { return Engine::Current().clock().unscaledTime; }
inline std::int64_t frameCount() { return Engine::Current().clock().frameCount; }
}  // namespace Time

}  // namespace zem
