#pragma once
// The engine: owns the scene objects, the clocks, the routines and the subsystems, and runs
// the frame loop. One Engine is current at a time (Engine::Current()); tests make a fresh one.
#include <cstdint>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/object.hpp"
#include "engine/core/routine.hpp"

namespace zem {

// Clocks of the loop. deltaTime is scaled game time of the current frame, or the fixed step
// while a physics step runs.
struct Clock {
  float deltaTime = 0;          // scaled; the fixed step inside physics steps
  float unscaledDeltaTime = 0;  // real frame delta
  float frameDeltaTime = 0;     // scaled frame delta, also inside physics steps
  float fixedDeltaTime = 0.02f; // 50 Hz
  float timeScale = 1;
  double time = 0;              // scaled game time since start
  double unscaledTime = 0;      // sum of unscaled frame deltas
  double fixedTime = 0;
  std::int64_t frameCount = 0;
  int maxStepsPerFrame = 8;     // physics steps per frame are capped at this
  bool inPhysicsStep = false;
};

// Screen size in pixels (the window's drawable size, or the headless size).
struct Screen {
  int width = 540;
  int height = 960;
  float aspect() const { return height > 0 ? float(width) / float(height) : 1.0f; }
};

// A subsystem driven by the loop. The loop calls the hooks in the frame order below.
class EngineSystem {
 public:
  virtual ~EngineSystem() = default;
  virtual void OnInput() {}                       // start of the frame
  virtual void OnBeforePhysicsStep(float) {}      // after OnPhysicsStep of components
  virtual void OnPhysicsStep(float) {}            // world step, contact delivery
  virtual void OnLateFrame(float) {}              // after routines: tweens, particles, paint
  virtual void OnRender() {}                      // drawing
  virtual void OnObjectDestroyed(Object&) {}      // before the object's memory is freed
  virtual int Order() const { return 0; }         // lower runs first within a hook
};

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine made last and not yet destroyed.
  static Engine& Current();
  static bool HasCurrent();

  Clock clock;
  Screen screen;

  // --- objects -----------------------------------------------------------------------
  // A new built object (root when parent is nullptr). Notifications of its components
  // run as they are added, when active.
  Object& CreateObject(std::string name, Object* parent = nullptr, bool active = true);
  // A new object that stays quiet while a scene builder fills it; Build() then runs the
  // creation and enable notifications of the active objects of the subtree.
  Object& CreateUnbuilt(std::string name, Object* parent = nullptr, bool active = true);
  void Build(Object& root);

  // Destroys an object and its children now, with their disable and destroy notifications
  // (for scene builders discarding what they made; game code uses Object::Destroy).
  void DestroyImmediate(Object& obj) { DestroyNow(obj); }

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
  //   OnFrame → routines → late systems (tweens, particles, paint) → render →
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
  // Seconds since the engine was made (wall clock).
  double RealtimeSinceStartup() const;

  // --- systems -----------------------------------------------------------------------
  template <class T>
  T* GetSystem() const {
    auto it = systemsByType_.find(typeid(T));
    return it == systemsByType_.end() ? nullptr : static_cast<T*>(it->second);
  }
  template <class T, class... A>
  T& AddSystem(A&&... args) {
    auto s = std::make_unique<T>(std::forward<A>(args)...);
    T& ref = *s;
    systemsByType_[typeid(T)] = &ref;
    AddSystemPtr(std::move(s));
    return ref;
  }
  // The system of type T, made on first use.
  template <class T>
  T& System() {
    if (T* s = GetSystem<T>()) return *s;
    return AddSystem<T>();
  }

  // --- routines (used by Component) ----------------------------------------------------
  RoutineId StartRoutine(Component& owner, Routine routine);
  void StopRoutines(Component& owner);
  void StopRoutine(RoutineId id);
  void StopRoutinesOf(Object& obj);
  std::size_t RunningRoutines() const;

  // Internal hooks used by Object and Component.
  void NotifyCreate(Component& c);
  void NotifyEnable(Component& c);
  void NotifyDisable(Component& c);
  void QueueDestroy(Object& obj);
  void RemoveRoot(Object& obj);
  void AddRoot(Object& obj);

 private:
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
  void DestroyNow(Object& obj);
  void CompactTicks();

  std::vector<Object*> roots_;
  std::vector<std::unique_ptr<Object>> owned_;  // every object; freed at destroy time
  std::vector<Component*> ticks_;  // enabled components of active objects (nullptr = removed)
  std::vector<Component*> pendingStart_;
  std::vector<Object*> destroyQueue_;
  std::vector<RoutineEntry> routines_;
  RoutineId nextRoutineId_ = 1;
  std::vector<std::unique_ptr<EngineSystem>> systems_;
  std::vector<EngineSystem*> systemOrder_;  // systems_ as of the last hook, for iteration
  bool systemOrderDirty_ = true;
  std::unordered_map<std::type_index, EngineSystem*> systemsByType_;
  double accumulator_ = 0;
  double startWall_ = 0;
  bool quitRequested_ = false;
  bool tickHoles_ = false;
  Engine* previous_ = nullptr;
};

// Static shortcuts to the current engine's clocks, in the style game code expects.
namespace Time {
inline float deltaTime() { return Engine::Current().clock.deltaTime; }
inline float unscaledDeltaTime() { return Engine::Current().clock.unscaledDeltaTime; }
inline float fixedDeltaTime() { return Engine::Current().clock.fixedDeltaTime; }
inline float timeScale() { return Engine::Current().clock.timeScale; }
inline double time() { return Engine::Current().clock.time; }
inline double unscaledTime() { return Engine::Current().clock.unscaledTime; }
inline std::int64_t frameCount() { return Engine::Current().clock.frameCount; }
}  // namespace Time

}  // namespace zem
