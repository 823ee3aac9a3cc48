#pragma once
// A dirt patch: reports how much of it must be washed and how much has been, both weighted by
// the fourth root of its local scale's volume factor, tells touch control whether the brush
// must move physically over it, and destroys its own object when the level is won.
// Its object carries a PaintableSurface and the ChangedTexelCounter read here; the loader
// refuses a patch with a _MAX_CNT of 1 or more and no counter (it could never be washed).
#include <cstdint>

#include "engine/core/component.hpp"
#include "engine/data/registry.hpp"

namespace zem {
class ChangedTexelCounter;
}  // namespace zem

class Zem_Dirty : public zem::Component {
 public:
  ZEM_COMPONENT(Zem_Dirty);
  static void Describe(zem::data::TypeBuilder<Zem_Dirty>& t);

  bool IsPhysic() const { return _IS_PHYSIC; }
  // floor(w × n): n = _MAX_CNT when it is 1 or more, else the counter's total.
  std::int32_t GetTarget();
  // floor(w × the counter's changed count); may exceed GetTarget(). 0 without a counter.
  std::int32_t GetCurrent();
  // w = the fourth root of sx × sy × sz of the local scale, in single precision.
  float Weight() const;

  void OnEnable() override;
  void OnDisable() override;
  void OnStart() override;

  // Hub handler: the level is won.
  void OnStartWin();

  bool _IS_PHYSIC = false;
  int _MAX_CNT = 0;

 private:
  zem::ChangedTexelCounter* Counter();

  zem::ChangedTexelCounter* _counter = nullptr;
  bool counterMissingSaid_ = false;
};
