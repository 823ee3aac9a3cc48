#include "engine/input/input.hpp"
#include "engine/ui/ui.hpp"

namespace zem {

namespace {

bool OnObject(const Component* c, const Object& obj) { return c != nullptr && &c->object() == &obj; }

}  // namespace

UiSystem& UiSystem::Of(Engine& engine) { return engine.System<UiSystem>(); }

Graphic* UiSystem::Pick(Vec2 pixel) const {
  Graphic* top = nullptr;
  ForEachGraphic([&](Graphic& g) {
    if (!g.ReceivesPresses() || !g.object().IsAlive()) return;
    const RectTransform* rt = g.rect();
    if (rt == nullptr || !rt->ScreenRect().Contains(pixel)) return;
    top = &g;  // later in drawing order lies on top
  });
  return top;
}

Selectable* UiSystem::SelectableOf(Graphic* g) const {
  if (g == nullptr) return nullptr;
  if (auto* s = g->object().GetComponent<Selectable>()) return s;
  for (Canvas* c : canvases)
    for (Selectable* s : c->object().GetComponentsInChildren<Selectable>())
      if (s->targetGraphic == g) return s;
  for (const Object* o = g->object().parent(); o != nullptr; o = o->parent())
    if (auto* s = o->GetComponent<Selectable>()) return s;
  return nullptr;
}

void UiSystem::OnInput() {
  Input& input = Input::Of(engine());
  bool down = input.touchCount() > 0;
  if (down) {
    Vec2 pointer = input.touch(0).position;
    if (!wasDown_) {
      // Press: the topmost graphic decides; a press anywhere else takes focus from a field.
      Selectable* s = SelectableOf(Pick(pointer));
      if (s != nullptr && !(s->isActiveAndEnabled() && s->IsInteractable())) s = nullptr;
      if (focusedField != nullptr && focusedField != s) focusedField->Blur();
      pressed_ = s;
      if (s != nullptr) {
        EventSystem::SetSelected(s);
        s->PointerDown();
      } else if (EventSystem::selected() != nullptr) {
        // A new press on nothing selectable ends the selection, as players expect: otherwise
        // a button the game leaves selected (help pressed while it has nothing to do) would
        // keep every later touch away from the room.
        EventSystem::ClearSelection();
      }
    }
    lastPointer_ = pointer;
  } else if (wasDown_) {
    Selectable* s = pressed_;
    pressed_ = nullptr;
    if (s != nullptr && s->isActiveAndEnabled()) {
      bool inside = SelectableOf(Pick(lastPointer_)) == s;
      s->PointerUp(inside);
    }
  }
  wasDown_ = down;
}

void UiSystem::OnObjectDestroyed(Object& obj) {
  if (OnObject(pressed_, obj)) pressed_ = nullptr;
  if (OnObject(focusedField, obj)) focusedField = nullptr;
  // Canvases leave the list in OnDisable; this covers one destroyed while never enabled.
  if (!canvases.empty() && obj.GetComponent<Canvas>())
    std::erase_if(canvases, [&](Canvas* c) { return OnObject(c, obj); });
}

void UiSystem::TypeText(const std::string& utf8) {
  if (focusedField != nullptr && focusedField->isActiveAndEnabled()) focusedField->Type(utf8);
}

void UiSystem::Backspace() {
  if (focusedField != nullptr && focusedField->isActiveAndEnabled()) focusedField->Backspace();
}

}  // namespace zem
