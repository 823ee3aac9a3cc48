#pragma once
// Small helpers shared by the stage objects.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

#include "engine/core/engine.hpp"
#include "engine/core/object.hpp"

struct Zem_Utils {
  // Finds the first T on obj itself, else the first T on obj or its active descendants, and
  // hands it to action once. Nothing happens when obj is null, no T is found or action is
  // empty.
  template <class T>
  static void DoComponentAction(zem::Object* obj, std::function<void(T*)> action) {
    if (!obj) return;
    T* found = obj->GetComponent<T>();
    if (!found) found = obj->GetComponentInChildren<T>();
    if (found && action) action(found);
  }

  // The floor of v as a 32-bit integer, range-checked: NaN gives 0, values beyond the int
  // range give its nearest end.
  static std::int32_t FloorToInt(float v) {
    if (std::isnan(v)) return 0;
    const double f = std::floor(double(v));
    if (f <= double(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    if (f >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    return std::int32_t(f);
  }
};

// Remaining time of a timed game routine. The routine takes a step at once and one per frame
// after that; each step counts the frame's scaled delta off the remaining time, and the end
// action runs on the step after it has reached 0 (at once when the total is 0).
class Zem_TimedSteps {
 public:
  Zem_TimedSteps(const zem::Engine& engine, float total) : engine_(engine), total_(total), left_(total) {}
  // True while another posing step is due.
  bool Running() const { return left_ > 0; }
  // Counts one frame off and returns t = (total - left) / total.
  float Advance() {
    left_ = std::max(left_ - engine_.clock().frameDeltaTime, 0.0f);
    return (total_ - left_) / total_;
  }
  float left() const { return left_; }

 private:
  const zem::Engine& engine_;
  float total_;
  float left_;
};
