#pragma once
// A scalar curve over normalised time, given by key points (scene data): each key has a time,
// a value and the slopes on its two sides. Between two keys the curve is the cubic Hermite
// segment through both values with the left key's out-slope and the right key's in-slope;
// before the first key and after the last it holds the end value. Values are not limited to
// 0..1 (a bounce overshoots). An empty curve is 0 everywhere, a one-key curve constant.
#include <vector>

namespace zem {

struct CurveKey {
  float time = 0;
  float value = 0;
  float inTangent = 0;   // slope (value per unit of time) arriving at the key
  float outTangent = 0;  // slope leaving it
};

class AnimationCurve {
 public:
  AnimationCurve() = default;
  // Keys in any order; they are sorted by time (equal times keep their order: a step).
  explicit AnimationCurve(std::vector<CurveKey> keys);

  // The curve at time t. A non-finite t gives the value at the first key.
  float Evaluate(float t) const;
  const std::vector<CurveKey>& keys() const { return keys_; }

 private:
  std::vector<CurveKey> keys_;
};

}  // namespace zem
