#pragma once
// Copies of UI widgets made by code (a button built once per entry of a list, from a template
// button the scene holds).
#include "engine/core/object.hpp"

namespace zem {

// Copies original and its children below parent (nullptr: a root), placed last among
// parent's children, with their names, own active flags, local poses and the UI components
// (RectTransform, Image, Text, CanvasGroup, Button, Toggle, VerticalLayoutGroup) with their
// settings. The copy's root starts inactive, whatever the original's flag, so the caller
// finishes it before it is created. References to components inside the original
// (targetGraphic, checkmark, the targets and component arguments of scene-set entries) point
// into the copy; others stay as they are. A button or toggle keeps its scene-set entries but
// none of the listeners code added. A
// component of another type is left out with a warning naming it. Main thread only.
Object& CopyUiObject(const Object& original, Object* parent);

}  // namespace zem
