#pragma once
// A subsystem driven by the engine's loop (input, physics, tweens, drawing...).
namespace zem {

class Engine;
class Object;

// The loop calls the hooks in the frame order that Engine::RunFrame documents.
class EngineSystem {
 public:
  virtual ~EngineSystem() = default;
  virtual void OnInput() {}                   // start of the frame
  virtual void OnBeforePhysicsStep(float) {}  // after OnPhysicsStep of components
  virtual void OnPhysicsStep(float) {}        // world step, contact delivery
  virtual void OnLateFrame(float) {}          // after routines: tweens, particles, paint
  virtual void OnRender() {}                  // drawing (skipped while the engine draws no frames)
  virtual void OnFrameEnd() {}                // after drawing, before deferred destroys
  // Each destroyed object, right after its destroy notifications (keep it O(1): a batch may
  // destroy many objects). Its memory stays valid until OnObjectsFreeing.
  virtual void OnObjectDestroyed(Object&) {}
  // Once per batch of destroys (a frame's deferred destroys, one immediate destroy, a scene
  // clear), before the memory of every object of the batch is freed: drop what points at
  // objects that are not alive.
  virtual void OnObjectsFreeing() {}
  virtual int Order() const { return 0; }  // lower runs first within a hook

  // The engine the system was added to.
  Engine& engine() const { return *engine_; }

 private:
  friend class Engine;
  Engine* engine_ = nullptr;
};

}  // namespace zem
