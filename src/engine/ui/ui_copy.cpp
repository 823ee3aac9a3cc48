/*
 * Duplicates a UI object tree in two passes. The first walks the original depth first, creates the
 * objects and components, and records each pair of original and copy in one map, while the action
 * lists of buttons and toggles are set aside. The second runs once that map is complete and fills
 * the lists and redirects component pointers, since a reference may name a component that the walk
 * reaches later. Map and lists hold raw pointers into both trees and live for one call.
 */
#include "engine/ui/ui_copy.hpp"

#include <map>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/ui/layout_group.hpp"
#include "engine/ui/ui.hpp"

namespace zem {
namespace {

using ComponentMap = std::map<const Component*, Component*>;

// Gives the copy's counterpart of c. A component outside the copied tree, or one whose type was
// left out, is not in the map and comes back unchanged; null stays null.
Component* Mapped(Component* c, const ComponentMap& made) {
  auto it = made.find(c);
  return c && it != made.end() ? it->second : c;
}

// Filled in once every component of the copy exists, so targets and arguments inside the
// original can point into the copy.
struct PendingList {
  const ActionList* from;
  ActionList* to;
};

void CopyEntries(const PendingList& list, const ComponentMap& made) {
  ActionList copy;
  for (const ActionList::Entry& e : list.from->entries()) {
    Component* target = Mapped(e.target.Get(), made);
    // With componentCall the argument is a component as well, so it is redirected in the same way
    // as the target.
    if (e.componentCall)
      copy.Add(target, Mapped(e.argument.Get(), made), e.componentCall);
    else
      copy.Add(target, e.call);
  }
  list.to->ReplaceEntries(std::move(copy));
}

void CopyGraphic(const Graphic& from, Graphic& to) {
  to.color = from.color;
  to.raycastTarget = from.raycastTarget;
}

void CopySelectable(const Selectable& from, Selectable& to) {
  to.interactable = from.interactable;
  // This is still the original's graphic; CopyUiObject redirects it after the whole tree exists.
  to.targetGraphic = from.targetGraphic;
}

void CopyComponents(const Object& from, Object& to, ComponentMap& made, std::vector<PendingList>& lists) {
  for (const auto& owned : from.components()) {
    const Component* c = owned.get();
    // Stays null when no branch below knows the type, which leads to the warning.
    Component* copy = nullptr;
    if (auto* r = dynamic_cast<const RectTransform*>(c)) {
      auto& n = to.AddComponent<RectTransform>();
      n.anchorMin = r->anchorMin;
      n.anchorMax = r->anchorMax;
      n.pivot = r->pivot;
      n.anchoredPosition = r->anchoredPosition;
      n.sizeDelta = r->sizeDelta;
      n.maxWidth = r->maxWidth;
      copy = &n;
    } else if (auto* i = dynamic_cast<const Image*>(c)) {
      auto& n = to.AddComponent<Image>();
      CopyGraphic(*i, n);
      n.texture = i->texture;
      n.texturePath = i->texturePath;
      n.shape = i->shape;
      n.fillMethod = i->fillMethod;
      n.fillAmount = i->fillAmount;
      copy = &n;
    } else if (auto* t = dynamic_cast<const Text*>(c)) {
      auto& n = to.AddComponent<Text>();
      CopyGraphic(*t, n);
      n.text = t->text;
      n.fontSize = t->fontSize;
      n.align = t->align;
      n.valign = t->valign;
      n.bold = t->bold;
      n.showEnd = t->showEnd;
      copy = &n;
    } else if (auto* g = dynamic_cast<const CanvasGroup*>(c)) {
      auto& n = to.AddComponent<CanvasGroup>();
      n.alpha = g->alpha;
      n.interactable = g->interactable;
      n.blocksRaycasts = g->blocksRaycasts;
      copy = &n;
    } else if (auto* b = dynamic_cast<const Button*>(c)) {
      auto& n = to.AddComponent<Button>();
      CopySelectable(*b, n);
      // Addresses of members are kept until the second pass. Components are owned one by one
      // through pointers, so adding more of them does not move these lists.
      lists.push_back({&b->onClick, &n.onClick});
      lists.push_back({&b->onPointerDown, &n.onPointerDown});
      lists.push_back({&b->onPointerUp, &n.onPointerUp});
      copy = &n;
    } else if (auto* tg = dynamic_cast<const Toggle*>(c)) {
      auto& n = to.AddComponent<Toggle>();
      CopySelectable(*tg, n);
      n.initialOn = tg->initialOn;
      n.checkmark = tg->checkmark;
      lists.push_back({&tg->onValueChanged, &n.onValueChanged});
      n.SetIsOnWithoutNotify(tg->isOn());
      copy = &n;
    } else if (auto* l = dynamic_cast<const VerticalLayoutGroup*>(c)) {
      auto& n = to.AddComponent<VerticalLayoutGroup>();
      n.spacing = l->spacing;
      n.paddingTop = l->paddingTop;
      copy = &n;
    }
    if (!copy) {
      const char* type = c->TypeName();
      Log::Warning(std::string("CopyUiObject: ") + from.Path() + ": " + (*type ? type : "a component") +
                   " is not a UI component and is not copied");
      continue;
    }
    copy->SetEnabled(c->enabled());
    // Only copied components enter the map, so a reference to one that was left out keeps pointing
    // at the original.
    made[c] = copy;
  }
}

// The object is made before its children, which need it as their parent, and the children follow
// in the original's order. Only the root's active flag is chosen by the caller.
Object& CopyTree(const Object& from, Object* parent, bool active, ComponentMap& made, std::vector<PendingList>& lists) {
  Object& to = from.engine().CreateObject(from.name(), parent, active);
  to.SetLayer(from.layer());
  to.transform().SetLocalPosition(from.transform().localPosition());
  to.transform().SetLocalRotation(from.transform().localRotation());
  to.transform().SetLocalScale(from.transform().localScale());
  CopyComponents(from, to, made, lists);
  for (const Object* child : from.children()) CopyTree(*child, &to, child->activeSelf(), made, lists);
  return to;
}

template <class T>
void Remap(T*& ref, const ComponentMap& made) {
  auto it = made.find(ref);
  // The cast down is right because the map pairs components of the same concrete type.
  if (ref && it != made.end()) ref = static_cast<T*>(it->second);
}

}  // namespace

// The walk reads the children of the original while it adds objects below parent, so parent must
// not be the original or one of its descendants.
Object& CopyUiObject(const Object& original, Object* parent) {
  ComponentMap made;
  std::vector<PendingList> lists;
  Object& root = CopyTree(original, parent, false, made, lists);
  for (const PendingList& list : lists) CopyEntries(list, made);
  for (auto& [from, to] : made) {
    // Matches buttons and toggles alike, as both are Selectables.
    if (auto* s = dynamic_cast<Selectable*>(to)) Remap(s->targetGraphic, made);
    if (auto* t = dynamic_cast<Toggle*>(to)) Remap(t->checkmark, made);
  }
  return root;
}

}  // namespace zem
