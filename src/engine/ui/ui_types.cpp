/*
 * Binds the names used in scene data to members and methods of the UI widgets, one builder chain
 * per type. Widgets that share a base class first pass their builder through a helper template
 * that adds the inherited fields, then add their own. A few names lead to a differently named
 * member, because the value loaded is a starting value that the widget applies when it is created.
 */
#include "engine/ui/ui_types.hpp"

#include "engine/ui/layout_group.hpp"
#include "engine/ui/ui.hpp"

namespace zem {

namespace {

// The address of an inherited member carries the base class in its type, so each one is cast to a
// member pointer of T to match the builder for T.
template <class T>
data::TypeBuilder<T>& GraphicFields(data::TypeBuilder<T>& t) {
  return t.Field("color", static_cast<Color T::*>(&Graphic::color))
      .Field("raycastTarget", static_cast<bool T::*>(&Graphic::raycastTarget));
}

template <class T>
data::TypeBuilder<T>& SelectableFields(data::TypeBuilder<T>& t) {
  return t.Field("interactable", static_cast<bool T::*>(&Selectable::interactable))
      .Field("targetGraphic", static_cast<Graphic * T::*>(&Selectable::targetGraphic));
}

}  // namespace

void RegisterUiTypes(data::Registry& registry) {
  registry.Register<Canvas>().Field("sortOrder", &Canvas::sortOrder);

  registry.Register<RectTransform>()
      .Field("anchorMin", &RectTransform::anchorMin)
      .Field("anchorMax", &RectTransform::anchorMax)
      .Field("pivot", &RectTransform::pivot)
      .Field("anchoredPosition", &RectTransform::anchoredPosition)
      .Field("sizeDelta", &RectTransform::sizeDelta)
      .Field("maxWidth", &RectTransform::maxWidth);

  // The builder gets a name because GraphicFields takes it by non-const reference.
  auto image = registry.Register<Image>();
  // The scene's "texture" fills texturePath, a path, and not the member named texture.
  GraphicFields(image)
      .Field("texture", &Image::texturePath, data::AssetPath)
      .Field("shape", &Image::shape)
      .EnumField("fillMethod", &Image::fillMethod, {{"none", FillMethod::None}, {"horizontal", FillMethod::Horizontal}})
      .Field("fillAmount", &Image::fillAmount);

  auto text = registry.Register<Text>();
  GraphicFields(text)
      .Field("text", &Text::text)
      .Field("fontSize", &Text::fontSize)
      .EnumField("align", &Text::align,
                 {{"left", TextAlign::Left}, {"center", TextAlign::Center}, {"right", TextAlign::Right}})
      .EnumField("valign", &Text::valign,
                 {{"top", TextVAlign::Top}, {"middle", TextVAlign::Middle}, {"bottom", TextVAlign::Bottom}})
      .Field("bold", &Text::bold)
      .Field("showEnd", &Text::showEnd);

  registry.Register<CanvasGroup>()
      .Field("alpha", &CanvasGroup::alpha)
      .Field("interactable", &CanvasGroup::interactable)
      .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts);

  auto button = registry.Register<Button>();
  SelectableFields(button)
      .Field("onClick", &Button::onClick)
      .Field("onPointerDown", &Button::onPointerDown)
      .Field("onPointerUp", &Button::onPointerUp)
      .Method("Click", &Button::Click);

  auto toggle = registry.Register<Toggle>();
  SelectableFields(toggle)
      .Property("isOn", &Toggle::initialOn,
                [](Toggle& t, bool on) {
                  // Toggle::OnCreate sets the state from initialOn again, so a value given only to
                  // the live state would be lost at creation.
                  t.initialOn = on;
                  // Updates state and checkmark without raising events, so loading does not run
                  // the toggle's listeners. If the checkmark is not assigned yet, OnCreate brings
                  // it in line later.
                  t.SetIsOnWithoutNotify(on);
                })
      .Field("checkmark", &Toggle::checkmark)
      .Field("onValueChanged", &Toggle::onValueChanged)
      .Method("SetIsOn", &Toggle::SetIsOn);

  auto dropdown = registry.Register<Dropdown>();
  // "value" fills initialValue, which OnCreate clamps into the range of options. That way the
  // order in which value and options are loaded does not matter.
  SelectableFields(dropdown)
      .Field("options", &Dropdown::options)
      .Field("value", &Dropdown::initialValue)
      .Field("captionText", &Dropdown::captionText)
      .Method("SetValue", &Dropdown::SetValue);

  auto field = registry.Register<InputField>();
  // The text is stored as written: control characters and characterLimit are checked only in
  // InputField::Type.
  SelectableFields(field)
      .Field("text", &InputField::text)
      .Field("characterLimit", &InputField::characterLimit)
      .Field("multiLine", &InputField::multiLine)
      .Field("textComponent", &InputField::textComponent)
      .Field("placeholder", &InputField::placeholder)
      .Method("Focus", &InputField::Focus);

  registry.Register<VerticalLayoutGroup>()
      .Field("spacing", &VerticalLayoutGroup::spacing)
      .Field("paddingTop", &VerticalLayoutGroup::paddingTop);
}

}  // namespace zem
