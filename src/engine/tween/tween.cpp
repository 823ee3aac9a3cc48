#include "engine/tween/tween.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/core/random.hpp"

namespace zem {

float Evaluate(Ease ease, float t) {
  if (!(t > 0)) return 0;  // NaN too
  if (t >= 1) return 1;
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::OutQuad:
      return t * (2 - t);
    case Ease::InQuad:
      return t * t;
    case Ease::InOutQuad:
      return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    case Ease::OutBack: {
      constexpr float kBack = 1.70158f;  // the usual overshoot, about 10 %
      const float u = t - 1;
      return 1 + (kBack + 1) * u * u * u + kBack * u * u;
    }
  }
  return t;
}

Tweens& Tweens::Of(Engine& engine) { return engine.System<Tweens>(); }

TweenId Tweens::Start(TweenSpec desc) {
  if (!(desc.duration > 0)) desc.duration = 0;
  TweenId id = next_++;
  // While the pass runs, running_ must not grow: a callback being called lives in it.
  (ticking_ ? pending_ : running_).push_back(Running{id, std::move(desc)});
  return id;
}

template <class Pred>
int Tweens::RemoveIf(Pred&& pred) {
  int n = 0;
  if (ticking_) {
    // Mark only: the pass may be inside a callback of one of these; it erases them after.
    for (Running& r : running_)
      if (!r.dead && pred(r)) {
        r.dead = true;
        ++n;
      }
  } else {
    n += int(std::erase_if(running_, [&](Running& r) { return !r.dead && pred(r); }));
  }
  n += int(std::erase_if(pending_, [&](Running& r) { return !r.dead && pred(r); }));
  return n;
}

int Tweens::Kill(const void* target) {
  if (!target) return 0;
  return RemoveIf([&](const Running& r) { return r.desc.target == target; });
}

bool Tweens::IsRunning(TweenId id) const {
  auto match = [&](const Running& r) { return r.id == id && !r.dead; };
  return std::any_of(running_.begin(), running_.end(), match) || std::any_of(pending_.begin(), pending_.end(), match);
}

int Tweens::CountFor(const void* target) const {
  auto match = [&](const Running& r) { return r.desc.target == target && !r.dead; };
  return int(std::count_if(running_.begin(), running_.end(), match) +
             std::count_if(pending_.begin(), pending_.end(), match));
}

std::size_t Tweens::Count() const {
  auto live = [](const Running& r) { return !r.dead; };
  return std::size_t(std::count_if(running_.begin(), running_.end(), live) +
                     std::count_if(pending_.begin(), pending_.end(), live));
}

// Tweens of destroyed owners go in one pass per batch of destroys, before the owners' memory
// is freed (one pass per destroyed object would cost tweens × objects).
void Tweens::OnObjectDestroyed(Object&) { ownerDestroyed_ = true; }

void Tweens::OnObjectsFreeing() {
  if (!ownerDestroyed_) return;
  ownerDestroyed_ = false;
  RemoveIf([](const Running& r) { return r.desc.owner && !r.desc.owner->IsAlive(); });
}

void Tweens::OnLateFrame(float dt) {
  if (ticking_) return;
  ticking_ = true;
  // Indexing, not references held across calls: the vector does not grow during the pass
  // (Start goes to pending_), but elements are re-read after every callback anyway.
  for (std::size_t i = 0; i < running_.size(); ++i) {
    if (running_[i].dead) continue;
    if (Object* owner = running_[i].desc.owner; owner && !owner->IsAlive()) {
      running_[i].dead = true;
      continue;
    }
    if (!running_[i].started) {
      running_[i].started = true;
      if (running_[i].desc.onStart) running_[i].desc.onStart();
      if (running_[i].dead) continue;
    }
    Running& r = running_[i];
    r.elapsed += dt;
    float t = r.desc.duration > 0 ? std::min(r.elapsed / r.desc.duration, 1.0f) : 1.0f;
    if (r.desc.apply) r.desc.apply(t >= 1 ? 1.0f : Evaluate(r.desc.ease, t));
    if (running_[i].dead || t < 1) continue;
    running_[i].dead = true;  // no longer running while its completion runs
    if (running_[i].desc.onComplete) running_[i].desc.onComplete();
  }
  std::erase_if(running_, [](const Running& r) { return r.dead; });
  ticking_ = false;
  for (Running& r : pending_) running_.push_back(std::move(r));
  pending_.clear();
}

namespace Tween {
namespace {

// Every tween has an owner: it runs in the owner's engine and dies with it.
Tweens& SystemFor(Object* owner) { return owner->engine().System<Tweens>(); }

TweenId StartSpec(const void* target, Object* owner, float duration, std::function<void()> onStart,
                  std::function<void(float)> apply, std::function<void()> onComplete, Ease ease = Ease::OutQuad) {
  return SystemFor(owner).Start(TweenSpec{.target = target,
                                          .owner = owner,
                                          .duration = duration,
                                          .ease = ease,
                                          .apply = std::move(apply),
                                          .onStart = std::move(onStart),
                                          .onComplete = std::move(onComplete)});
}

// A value moved from what get() says on the first tick to `to`, written through set.
template <class V, class Get, class Set>
TweenId Between(const void* target, Object* owner, Get get, Set set, V to, float duration,
                std::function<void()> onComplete, Ease ease = Ease::OutQuad) {
  auto from = std::make_shared<V>();
  return StartSpec(
      target, owner, duration, [from, get = std::move(get)] { *from = get(); },
      [from, set = std::move(set), to](float e) { set(*from + (to - *from) * e); }, std::move(onComplete), ease);
}

// A unit vector in a uniformly random direction.
Vec3 RandomDirection() {
  float z = Random::Range(-1.0f, 1.0f);
  float phi = Random::Range(0.0f, 2 * kPi);
  float r = std::sqrt(std::max(0.0f, 1 - z * z));
  return {r * std::cos(phi), r * std::sin(phi), z};
}

// The direction after prev: back the other way, turned by up to randomness degrees about a
// random axis square to it, so consecutive shakes swing across the start value.
Vec3 NextDirection(Vec3 prev, float randomness) {
  Vec3 helper = std::abs(prev.x) < 0.9f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
  Vec3 side = glm::normalize(glm::cross(prev, helper));
  Vec3 axis = glm::angleAxis(Random::Range(0.0f, 2 * kPi), prev) * side;
  float turn = Random::Range(0.0f, std::max(0.0f, randomness)) * kDeg2Rad;
  return glm::normalize(glm::angleAxis(turn, axis) * -prev);
}

}  // namespace

TweenId MoveY(Transform& t, float worldY, float duration, std::function<void()> onComplete) {
  // Only y is driven: x and z are read anew on every tick, so other motion goes on.
  return Between(
      &t, &t.object(), [&t] { return t.position().y; },
      [&t](float y) {
        Vec3 p = t.position();
        p.y = y;
        t.SetPosition(p);
      },
      worldY, duration, std::move(onComplete));
}

TweenId Move(Transform& t, Vec3 world, float duration, std::function<void()> onComplete) {
  return Between(
      &t, &t.object(), [&t] { return t.position(); }, [&t](Vec3 p) { t.SetPosition(p); }, world, duration,
      std::move(onComplete));
}

TweenId RotateBy(Transform& t, Vec3 eulerDegrees, float duration, std::function<void()> onComplete) {
  auto start = std::make_shared<Quat>(1, 0, 0, 0);
  return StartSpec(
      &t, &t.object(), duration, [start, &t] { *start = t.rotation(); },
      [start, &t, eulerDegrees](float e) { t.SetRotation(EulerDegrees(eulerDegrees * e) * *start); },
      std::move(onComplete));
}

TweenId ScaleTo(Transform& t, Vec3 localScale, float duration, std::function<void()> onComplete) {
  return ScaleTo(t, localScale, duration, Ease::OutQuad, std::move(onComplete));
}

TweenId ScaleTo(Transform& t, Vec3 localScale, float duration, Ease ease, std::function<void()> onComplete) {
  return Between(
      &t, &t.object(), [&t] { return t.localScale(); }, [&t](Vec3 s) { t.SetLocalScale(s); }, localScale, duration,
      std::move(onComplete), ease);
}

TweenId ShakeScale(Transform& t, float duration, float strength, int vibrato, float randomness, bool fadeOut,
                   std::function<void()> onComplete) {
  struct Path {
    Vec3 start{1, 1, 1};
    std::vector<Vec3> points;  // start, one point per shake, start again
  };
  auto path = std::make_shared<Path>();
  const int shakes = std::max(1, vibrato);
  auto begin = [path, &t, shakes, strength, randomness, fadeOut] {
    path->start = t.localScale();
    path->points.assign(1, path->start);
    Vec3 dir = RandomDirection();
    for (int k = 0; k < shakes; ++k) {
      if (k > 0) dir = NextDirection(dir, randomness);
      float magnitude = fadeOut ? strength * float(shakes - k) / float(shakes) : strength;
      path->points.push_back(path->start + dir * magnitude);
    }
    path->points.push_back(path->start);
  };
  auto apply = [path, &t](float e) {
    if (e >= 1 || path->points.size() < 2) {
      t.SetLocalScale(path->start);
      return;
    }
    float s = std::max(0.0f, e) * float(path->points.size() - 1);
    std::size_t k = std::min(std::size_t(s), path->points.size() - 2);
    const Vec3 a = path->points[k], b = path->points[k + 1];
    t.SetLocalScale(a + (b - a) * (s - float(k)));
  };
  // Time runs evenly along the path; the fade lives in the magnitudes.
  return StartSpec(&t, &t.object(), duration, std::move(begin), std::move(apply), std::move(onComplete), Ease::Linear);
}

TweenId Float(const void* target, Object& owner, std::function<float()> get, std::function<void(float)> set, float to,
              float duration, std::function<void()> onComplete) {
  if (!get) get = [] { return 0.0f; };
  if (!set) set = [](float) {};
  return Between(target, &owner, std::move(get), std::move(set), to, duration, std::move(onComplete));
}

TweenId Vector2(const void* target, Object& owner, std::function<Vec2()> get, std::function<void(Vec2)> set, Vec2 to,
                float duration, std::function<void()> onComplete) {
  if (!get) get = [] { return Vec2(0, 0); };
  if (!set) set = [](Vec2) {};
  return Between(target, &owner, std::move(get), std::move(set), to, duration, std::move(onComplete));
}

int Kill(Engine& engine, const void* target) { return Tweens::Of(engine).Kill(target); }

}  // namespace Tween
}  // namespace zem
