#include <algorithm>

#include "engine/core/engine.hpp"
#include "engine/core/graphics.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/ui.hpp"

namespace zem {

namespace {

// Maps a rect transform's local layout space (canvas units before any scale) to the canvas:
// canvas = offset + scale × local.
struct Mapping {
  Vec2 scale{1, 1};
  Vec2 offset{0, 0};
  Vec2 Apply(Vec2 p) const { return offset + scale * p; }
};

struct Layout {
  Rect2 local;     // the rect in the parent's layout space, unscaled
  Vec2 pivot;      // the pivot point in the parent's layout space
  Mapping parent;  // parent's layout space → canvas
  Mapping own;     // own layout space (same units as the parent's, scaled about the pivot) → canvas
};

// The nearest rect transform above obj that lays it out, stopping at a canvas: a canvas
// object lays its children out over the whole screen.
const RectTransform* ParentRectTransform(const Object& obj) {
  if (obj.GetComponent<Canvas>() != nullptr) return nullptr;
  for (const Object* p = obj.parent(); p != nullptr; p = p->parent()) {
    if (p->GetComponent<Canvas>() != nullptr) return nullptr;
    if (const auto* rt = p->GetComponent<RectTransform>()) return rt;
  }
  return nullptr;
}

Layout Compute(const RectTransform& rt) {
  Layout out;
  Rect2 parentRect{{0, 0}, Canvas::Size(rt.engine())};
  if (const RectTransform* parent = ParentRectTransform(rt.object())) {
    Layout pl = Compute(*parent);
    parentRect = pl.local;
    out.parent = pl.own;
  }
  Vec2 span = parentRect.size();
  Vec2 aMin = parentRect.min + rt.anchorMin * span;
  Vec2 aMax = parentRect.min + rt.anchorMax * span;
  Vec2 size = (aMax - aMin) + rt.sizeDelta;
  if (rt.maxWidth > 0 && size.x > rt.maxWidth) size.x = rt.maxWidth;
  Vec2 reference = aMin + (aMax - aMin) * rt.pivot;
  out.pivot = reference + rt.anchoredPosition;
  out.local.min = out.pivot - size * rt.pivot;
  out.local.max = out.local.min + size;

  Vec3 s3 = rt.object().transform().localScale();
  Vec2 s{s3.x, s3.y};
  // own(p) = parent(pivot + s × (p − pivot))
  out.own.scale = out.parent.scale * s;
  out.own.offset = out.parent.Apply(out.pivot - s * out.pivot);
  return out;
}

Rect2 MapRect(const Mapping& m, const Rect2& r) {
  Vec2 a = m.Apply(r.min), b = m.Apply(r.max);
  return Rect2{glm::min(a, b), glm::max(a, b)};
}

}  // namespace

float Canvas::UnitsPerPixel(const Engine& engine) {
  int h = engine.screen.height;
  return h > 0 ? kCanvasHeight / float(h) : 1.0f;
}

Vec2 Canvas::Size(const Engine& engine) {
  const Screen& s = engine.screen;
  return {float(s.width) * UnitsPerPixel(engine), kCanvasHeight};
}

void Canvas::OnEnable() {
  Input::Of(engine());  // pointer input needs it running before the UI reads it
  auto& list = engine().System<UiSystem>().canvases;
  if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void Canvas::OnDisable() {
  if (UiSystem* ui = engine().GetSystem<UiSystem>()) SceneGraphics::Remove(ui->canvases, this);
}

Rect2 RectTransform::CanvasRect() const {
  Layout l = Compute(*this);
  return MapRect(l.own, l.local);
}

Rect2 RectTransform::ScreenRect() const {
  Rect2 r = CanvasRect();
  float k = 1.0f / Canvas::UnitsPerPixel(engine());
  return Rect2{r.min * k, r.max * k};
}

Rect2 RectTransform::ParentRect() const {
  if (const RectTransform* parent = ParentRectTransform(object())) return parent->CanvasRect();
  return Rect2{{0, 0}, Canvas::Size(engine())};
}

Vec2 RectTransform::PivotCanvasPoint() const {
  Layout l = Compute(*this);
  return l.parent.Apply(l.pivot);
}

}  // namespace zem
