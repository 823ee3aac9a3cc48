#pragma once
// The stage progress bar of the overlay: a filled image and its percentage label.
#include "engine/core/component.hpp"
#include "engine/data/registry.hpp"

namespace zem {
class Image;
class Text;
}  // namespace zem

class Zem_Progress : public zem::Component {
 public:
  ZEM_COMPONENT(Zem_Progress);
  static void Describe(zem::data::TypeBuilder<Zem_Progress>& t);

  zem::Image* _BAR_PROGRESS = nullptr;  // required: the bar, filled 0..1 from the left
  zem::Text* _TXT_PERCENT = nullptr;    // required: the label

  // Shows a share (0..1, not clamped) as the bar's fill amount and as "<floor(val×100)> %".
  void SetPercent(float val);

  void OnStart() override;  // shows 0 %
};
