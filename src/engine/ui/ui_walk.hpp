#pragma once
// UiSystem::ForEachGraphic: the widgets of every enabled canvas in drawing order.
//
// Canvases go by sortOrder (lower first; equal orders keep their enable order). Inside a
// canvas the walk is depth-first in hierarchy order, an object's graphics before its
// children's, visiting only enabled graphics on objects active in hierarchy. A child object
// that has its own Canvas is left to that canvas, so nothing is visited twice.
//
// fn is called as fn(Graphic&) or, when it accepts it, fn(Graphic&, const Canvas&).
// Included at the end of ui.hpp; do not include it on its own.
#include <algorithm>
#include <type_traits>
#include <vector>

#include "engine/core/object.hpp"

namespace zem {

namespace ui_detail {

template <class Fn>
void WalkGraphics(const Object& obj, const Canvas& canvas, Fn& fn, bool isRoot) {
  if (!obj.activeInHierarchy()) return;
  if (!isRoot && obj.GetComponent<Canvas>() != nullptr) return;  // drawn by its own canvas
  for (auto& c : obj.components()) {
    auto* g = dynamic_cast<Graphic*>(c.get());
    if (g == nullptr || !g->enabled()) continue;
    if constexpr (std::is_invocable_v<Fn&, Graphic&, const Canvas&>)
      fn(*g, canvas);
    else
      fn(*g);
  }
  for (const Object* child : obj.children()) WalkGraphics(*child, canvas, fn, false);
}

}  // namespace ui_detail

template <class Fn>
void UiSystem::ForEachGraphic(Fn&& fn) const {
  std::vector<Canvas*> order;
  order.reserve(canvases.size());
  for (Canvas* c : canvases)
    if (c != nullptr && c->isActiveAndEnabled()) order.push_back(c);
  std::stable_sort(order.begin(), order.end(),
                   [](const Canvas* a, const Canvas* b) { return a->sortOrder < b->sortOrder; });
  for (const Canvas* c : order) ui_detail::WalkGraphics(c->object(), *c, fn, true);
}

}  // namespace zem
