#include "engine/ui/layout_group.hpp"

#include "engine/core/object.hpp"
#include "engine/ui/ui.hpp"

namespace zem {

void VerticalLayoutGroup::Arrange() {
  float y = -paddingTop;
  bool first = true;
  for (Object* child : object().children()) {
    if (!child->activeSelf()) continue;
    auto* rect = child->GetComponent<RectTransform>();
    if (!rect) continue;
    if (!first) y -= spacing;
    first = false;
    const float height = rect->sizeDelta.y;
    // Only what changed is written, so a still layout does not ask for a new picture.
    if (rect->anchorMin.y != 1 || rect->anchorMax.y != 1) {
      rect->anchorMin.y = 1;
      rect->anchorMax.y = 1;
    }
    if (rect->pivot.y != 1) rect->pivot.y = 1;
    if (rect->anchoredPosition.y != y) rect->anchoredPosition.y = y;
    y -= height;
  }
}

}  // namespace zem
