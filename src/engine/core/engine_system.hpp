#pragma once
// A subsystem driven by the engine's loop (input, physics, tweens, drawing...).
namespace zem {

class Engine;
class Object;

// Where each system runs within a hook, lowest first: one row per system, no two alike (the
// engine logs an error when two systems of one engine share a number). A system that
// implements no hook still has a row, so that a tie never hides one that matters later.
namespace SystemOrder {
// OnInput
constexpr int kTimelineStamp = -1000;  // stamps the frame's time before anything of the frame logs
// The SDK pumps deliver what their SDK has waiting (a load that ended, a callback due) and do
// not read input, so among them and Input the order only fixes the order of their log lines;
// it is the order the program first used them in.
constexpr int kAnalyticsSdk = -200;
constexpr int kSocialSdk = -190;
constexpr int kInput = -180;  // latches this frame's touches, mouse and keys
constexpr int kAdsSdk = -170;
constexpr int kAttributionSdk = -160;
constexpr int kReviewSdk = -150;
constexpr int kOverlayEvents = -145;  // the overlay plug-in's events, queued on its threads
// After Input and every pump: the frame's presses, drags and typing reach widgets that already
// show what the SDKs delivered (an ad on screen, a cover).
constexpr int kUi = -140;
// Registries the scene fills; no hooks.
constexpr int kSceneLibrary = -100;
constexpr int kSceneGraphics = -90;
// OnLateFrame: particles move before the tweens of the frame; OnPhysicsStep: the world.
constexpr int kParticles = -80;
constexpr int kPhysics = -70;
// OnFrameEnd: a screenshot asked for during the frame is read from the frame just drawn.
constexpr int kScreenCapture = -60;
constexpr int kPaintSurfaces = -50;  // a registry; no hooks
constexpr int kDirtTextures = -45;   // dirt made once per template and ahead of its level; no hooks
// OnLateFrame after particles; OnObjectDestroyed after the UI has dropped its pointers.
constexpr int kTweens = -40;
constexpr int kRenderAssets = -30;  // textures and glyphs; no hooks
// OnRender: after every late system, so the frame draws what the frame did.
constexpr int kRender = 100;
// OnLateFrame after the frame's motion: a level file changed on disk rebuilds its level here.
constexpr int kLevelReload = 400;
// A system that names no row (a test's probe): one per engine at most.
constexpr int kUnlisted = 500;
// OnLateFrame last: ships what the frame's own work recorded.
constexpr int kEventShipper = 1000;
}  // namespace SystemOrder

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
  virtual int Order() const { return SystemOrder::kUnlisted; }  // a row of SystemOrder

  // The engine the system was added to.
  Engine& engine() const { return *engine_; }

 private:
  friend class Engine;
  Engine* engine_ = nullptr;
};

}  // namespace zem
