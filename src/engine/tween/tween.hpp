#pragma once
// Tweens: moves, rotations, scales, shakes and fades driven by scaled frame time, once per
// frame (after routines). Each tween has a target key (the transform, image or value it
// animates) so a target's tweens can be killed together without completing them.
// Default easing is out-quad. A tween whose object is destroyed is dropped silently.
//
// Timing: a tween started before the tween pass of frame N (in OnFrame, a routine, a
// physics step) first ticks in frame N's pass with that frame's scaled delta: its start
// value is read then, and the first apply already includes that delta. A tween started
// during the pass (from a callback) or after it first ticks in frame N+1, so a chain of
// zero-length tweens advances one link per frame and never loops inside one frame.
// Each tick: onStart (first tick only), apply(eased), and after the final apply(1) the
// tween is no longer running and onComplete runs. Callbacks may start and kill tweens,
// their own target's included. Main thread only.
#include <cstdint>
#include <functional>

#include "engine/core/engine.hpp"
#include "engine/core/math.hpp"

namespace zem {

// OutBack overshoots by about 10 % before it settles (a pop).
enum class Ease { Linear, OutQuad, InQuad, InOutQuad, OutBack };
float Evaluate(Ease ease, float t);

using TweenId = std::uint64_t;

struct TweenSpec {
  const void* target = nullptr;  // key for Kill
  Object* owner = nullptr;       // the tween dies with this object (liveness)
  float duration = 0;            // seconds of scaled time; 0 completes on the next tick
  Ease ease = Ease::OutQuad;
  std::function<void(float eased)> apply;  // called each tick with the eased 0..1 value
  std::function<void()> onStart;           // first tick, before apply
  std::function<void()> onComplete;        // after the final apply(1)
};

class Tweens : public EngineSystem {
 public:
  // The engine's tween system (made on first use).
  static Tweens& Of(Engine& engine);

  TweenId Start(TweenSpec desc);
  // Removes every tween of the target; completion callbacks do not run. Returns the count.
  int Kill(const void* target);
  bool IsRunning(TweenId id) const;
  int CountFor(const void* target) const;
  std::size_t Count() const;

  void OnLateFrame(float dt) override;
  void OnObjectDestroyed(Object& obj) override;
  void OnObjectsFreeing() override;
  int Order() const override { return SystemOrder::kTweens; }

 private:
  struct Running {
    TweenId id;
    TweenSpec desc;
    float elapsed = 0;
    bool started = false;
    bool dead = false;
  };
  template <class Pred>
  int RemoveIf(Pred&& pred);

  std::vector<Running> running_;
  std::vector<Running> pending_;  // started while ticking; joins running_ after the pass
  TweenId next_ = 1;
  bool ticking_ = false;
  bool ownerDestroyed_ = false;  // since the last OnObjectsFreeing
};

// Convenience tweens on transforms (target key: the Transform). The start value is read
// when the tween first ticks, as tweening libraries do.
namespace Tween {
TweenId MoveY(Transform& t, float worldY, float duration, std::function<void()> onComplete = {});
TweenId Move(Transform& t, Vec3 world, float duration, std::function<void()> onComplete = {});
// Adds Euler angles (degrees) about the world axes to the rotation at start, over duration.
TweenId RotateBy(Transform& t, Vec3 eulerDegrees, float duration, std::function<void()> onComplete = {});
TweenId ScaleTo(Transform& t, Vec3 localScale, float duration, std::function<void()> onComplete = {});
TweenId ScaleTo(Transform& t, Vec3 localScale, float duration, Ease ease, std::function<void()> onComplete = {});
// Shakes the local scale around its start value: strength (scale units), vibrato (shakes
// over the duration), randomness (degrees of direction change), fadeOut (decays to zero).
// Ends exactly on the start scale.
TweenId ShakeScale(Transform& t, float duration, float strength, int vibrato, float randomness, bool fadeOut,
                   std::function<void()> onComplete = {});
// A float or vector value reached through getter and setter (UI fades, anchored positions).
TweenId Float(const void* target, Object& owner, std::function<float()> get, std::function<void(float)> set, float to,
              float duration, std::function<void()> onComplete = {});
TweenId Vector2(const void* target, Object& owner, std::function<Vec2()> get, std::function<void(Vec2)> set, Vec2 to,
                float duration, std::function<void()> onComplete = {});
// Removes every tween of the target from the engine's tweens; returns the count.
int Kill(Engine& engine, const void* target);
}  // namespace Tween

}  // namespace zem
