/*
 * Works out how the CanvasGroups on a widget's object and its ancestors affect it: alphas
 * multiply, while the press and interaction flags must hold in each enabled group. Nothing is
 * cached, so a changed group counts from the next call.
 */
#include "engine/ui/ui.hpp"

namespace zem {

namespace {

// Calls fn on every enabled CanvasGroup on obj and its ancestors, nearest first.
template <class Fn>
void ForEachGroupAbove(const Object& obj, Fn&& fn) {
  for (const Object* o = &obj; o != nullptr; o = o->parent())
    for (auto& c : o->components())
      if (auto* g = dynamic_cast<const CanvasGroup*>(c.get()); g && g->enabled()) fn(*g);
}

}  // namespace

RectTransform* Graphic::rect() const { return object().GetComponent<RectTransform>(); }

float Graphic::EffectiveAlpha() const {
  float a = color.w;
  // The product is not clamped: a colour alpha of 0.8 under two groups of 0.5 gives 0.2.
  ForEachGroupAbove(object(), [&](const CanvasGroup& g) { a *= g.alpha; });
  return a;
}

bool Graphic::ReceivesPresses() const {
  if (!raycastTarget) return false;
  bool blocks = true;
  ForEachGroupAbove(object(), [&](const CanvasGroup& g) { blocks = blocks && g.blocksRaycasts; });
  return blocks;
}

bool Selectable::IsInteractable() const {
  bool on = interactable;
  ForEachGroupAbove(object(), [&](const CanvasGroup& g) { on = on && g.interactable; });
  return on;
}

Graphic* Selectable::graphic() const { return targetGraphic ? targetGraphic : object().GetComponent<Graphic>(); }

}  // namespace zem
