/*
 * Turns presses and typed text into widget state and events. UiSystem calls PointerDown and
 * PointerUp and says whether the release ended on the pressed widget; the main action runs only
 * for a release inside while the widget is interactable. Setters change the state and its visible
 * part before they raise events, so listeners see the finished state. Focus has a single record,
 * UiSystem's focusedField, which the input field sets, clears and compares with itself.
 */
#include <algorithm>

#include "engine/core/engine.hpp"
#include "engine/core/graphics.hpp"
#include "engine/ui/ui.hpp"

namespace zem {

// --- Button ------------------------------------------------------------------------------

void Button::Click() {
  // Checked here and not in PointerUp, because Click can also be called directly.
  if (!IsInteractable()) return;
  onClick.Raise();
}

void Button::PointerDown() {
  onPointerDown.Raise();
  pointerDown.Raise(this);
}

void Button::PointerUp(bool inside) {
  // Raised for a release outside too, so code that follows a held button learns that the hold is
  // over.
  onPointerUp.Raise();
  pointerUp.Raise(this);
  if (inside) Click();
}

// --- Toggle ------------------------------------------------------------------------------

void Toggle::SetIsOn(bool on) {
  // Setting the present value raises nothing, which also ends a loop of listeners that set each
  // other.
  if (on == on_) return;
  SetIsOnWithoutNotify(on);
  valueChanged.Raise(on);
  onValueChanged.Raise();
}

void Toggle::SetIsOnWithoutNotify(bool on) {
  on_ = on;
  if (checkmark != nullptr) checkmark->SetEnabled(on);
}

void Toggle::PointerUp(bool inside) {
  if (inside && IsInteractable()) SetIsOn(!on_);
}

void Toggle::OnCreate() { SetIsOnWithoutNotify(initialOn); }

// --- Dropdown ----------------------------------------------------------------------------

void Dropdown::SetValue(int v) {
  // With no options the range is 0 to 0, as std::clamp needs a low bound not above the high one.
  // With three options, 7 becomes 2.
  int last = options.empty() ? 0 : int(options.size()) - 1;
  v = std::clamp(v, 0, last);
  if (v == value_) return;
  value_ = v;
  ShowCaption();
  valueChanged.Raise(v);
}

void Dropdown::PointerUp(bool inside) {
  if (!inside || !IsInteractable() || options.empty()) return;
  // Each tap moves to the next option and wraps: with three options, 2 gives (2 + 1) % 3 = 0. A
  // single option stays at 0 and raises nothing.
  SetValue((value_ + 1) % int(options.size()));
}

void Dropdown::OnCreate() {
  value_ = std::clamp(initialValue, 0, options.empty() ? 0 : int(options.size()) - 1);
  ShowCaption();
}

void Dropdown::ShowCaption() {
  if (captionText == nullptr) return;
  // The check covers an empty list and one that became shorter after the choice.
  captionText->text = std::size_t(value_) < options.size() ? options[std::size_t(value_)] : std::string();
}

// --- InputField --------------------------------------------------------------------------

namespace {

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

bool InputField::focused() const {
  const UiSystem* ui = engine().GetSystem<UiSystem>();
  return ui != nullptr && ui->focusedField == this;
}

void InputField::Focus() {
  if (!isActiveAndEnabled()) return;
  engine().System<UiSystem>().focusedField = this;
}

void InputField::Blur() {
  if (UiSystem* ui = engine().GetSystem<UiSystem>(); ui && ui->focusedField == this) ui->focusedField = nullptr;
}

void InputField::Type(const std::string& utf8) {
  // Control characters (tabs, escapes; newlines on one line) are not typed.
  std::string accepted;
  // The limit counts code points, not bytes: a two-byte letter uses up one.
  std::size_t count = DecodeUtf8(text).size();
  const std::vector<char32_t> typed = DecodeUtf8(utf8);
  for (std::size_t i = 0; i < typed.size(); ++i) {
    char32_t cp = typed[i];
    if (multiLine && cp == U'\r') {
      if (i + 1 < typed.size() && typed[i + 1] == U'\n') continue;  // the \n that follows counts
      cp = U'\n';
    }
    if ((cp < 0x20 && !(multiLine && cp == U'\n')) || cp == 0x7F) continue;
    if (characterLimit > 0 && count >= std::size_t(characterLimit)) break;
    AppendUtf8(accepted, cp);  // invalid input arrives as U+FFFD: the text stays valid UTF-8
    ++count;
  }
  if (accepted.empty()) return;
  text += accepted;
  Refresh();
  valueChanged.Raise(text);
}

void InputField::Backspace() {
  if (text.empty()) return;
  std::size_t end = text.size() - 1;
  // Back over at most three continuation bytes to the lead byte of the last code point.
  for (int i = 0; i < 3 && end > 0 && IsContinuation(static_cast<unsigned char>(text[end])); ++i) --end;
  // For "a€" (bytes 61 E2 82 AC) end moves from 3 to 1, and the erase leaves "a".
  text.erase(end);
  Refresh();
  valueChanged.Raise(text);
}

void InputField::PointerUp(bool inside) {
  if (inside && IsInteractable()) Focus();
}

void InputField::OnCreate() { Refresh(); }

// Without this, a disabled field would stay recorded as the focused one.
void InputField::OnDisable() { Blur(); }

void InputField::Refresh() {
  if (textComponent != nullptr) {
    textComponent->text = text;
    if (multiLine) textComponent->showEnd = true;
  }
  if (placeholder != nullptr) placeholder->SetEnabled(text.empty());
}

}  // namespace zem
