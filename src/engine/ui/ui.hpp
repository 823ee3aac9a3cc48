#pragma once
// UI widgets on a canvas that is 1920 units tall whatever the screen (width follows the
// aspect). Layout and input are headless; engine/render draws them.
//
// Rects: a RectTransform places its object inside the parent's rect (the canvas for the top
// widgets) by anchors (0..1 of the parent), a pivot (0..1 of itself), an anchored position
// (canvas units from the anchor reference point to the pivot) and a size delta (size minus
// the anchors' span). The object's local scale scales the rect about its pivot.
//
// Pointer: the first touch (or injected touch) drives widgets. Pressing an interactable
// button or toggle selects it in the EventSystem; it stays selected until code clears it or
// a later press begins on nothing selectable.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/action_list.hpp"
#include "engine/core/component.hpp"
#include "engine/core/engine_system.hpp"
#include "engine/core/event.hpp"
#include "engine/core/math.hpp"

namespace zem {

class Texture;

constexpr float kCanvasHeight = 1920.0f;

struct Rect2 {
  Vec2 min{0, 0}, max{0, 0};
  Vec2 size() const { return max - min; }
  Vec2 center() const { return (min + max) * 0.5f; }
  bool Contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
};

// Root of a UI tree. Its rect is the whole screen in canvas units.
class Canvas : public Component {
 public:
  ZEM_COMPONENT(Canvas);
  int sortOrder = 0;
  // Canvas units per screen pixel = 1920 / screen height.
  static float UnitsPerPixel(const Engine& engine);
  static Vec2 Size(const Engine& engine);  // (screen width × 1920 / screen height, 1920)
  void OnEnable() override;
  void OnDisable() override;
};

class RectTransform : public Component {
 public:
  ZEM_COMPONENT(RectTransform);
  Vec2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition{0, 0};
  Vec2 sizeDelta{100, 100};
  // The widest the rect gets, in canvas units (0: no bound): a rect stretched across a wide
  // screen keeps this width about its pivot (a dialog as wide as a phone in a landscape window).
  float maxWidth = 0;

  // Rect in canvas units (origin bottom-left of the canvas), local scale applied.
  Rect2 CanvasRect() const;
  // Same in screen pixels.
  Rect2 ScreenRect() const;
  // The parent's rect in canvas units (the canvas when no parent rect).
  Rect2 ParentRect() const;
  // The canvas point of the pivot.
  Vec2 PivotCanvasPoint() const;
};

// Base of drawn widgets: colour and the effective opacity through CanvasGroups above.
class Graphic : public Component {
 public:
  Color color{1, 1, 1, 1};
  bool raycastTarget = true;  // blocks pointer presses on what lies below
  RectTransform* rect() const;
  // Colour alpha × every CanvasGroup alpha on this object and its ancestors.
  float EffectiveAlpha() const;
  // A raycast target with no CanvasGroup above that lets presses through (blocksRaycasts off).
  bool ReceivesPresses() const;
  // Alpha tween target helper: reads and writes color.a.
  float alpha() const { return color.w; }
  void SetAlpha(float a) { color.w = a; }
};

enum class FillMethod { None, Horizontal };

class Image : public Graphic {
 public:
  ZEM_COMPONENT(Image);
  std::shared_ptr<Texture> texture;  // optional
  std::string texturePath;           // scene data
  std::string shape;                 // built-in picture when no texture: "", "rounded", "circle", "hand"
  FillMethod fillMethod = FillMethod::None;
  float fillAmount = 1.0f;  // 0..1, from the left for Horizontal
};

enum class TextAlign { Left, Center, Right };
enum class TextVAlign { Top, Middle, Bottom };

class Text : public Graphic {
 public:
  ZEM_COMPONENT(Text);
  Text() { raycastTarget = false; }
  std::string text;     // UTF-8
  float fontSize = 60;  // canvas units
  TextAlign align = TextAlign::Center;
  TextVAlign valign = TextVAlign::Middle;
  bool bold = false;
  // Taller than its rect: show the last lines that fit (a text being typed), not the first.
  bool showEnd = false;
};

// Multiplies the alpha of everything below it; can block pointer input.
class CanvasGroup : public Component {
 public:
  ZEM_COMPONENT(CanvasGroup);
  float alpha = 1.0f;
  bool interactable = true;
  bool blocksRaycasts = true;
};

class Selectable : public Component {
 public:
  bool interactable = true;
  Graphic* targetGraphic = nullptr;  // the graphic that receives presses (own Graphic if null)
  // Interactable by own flag and every CanvasGroup above.
  bool IsInteractable() const;
  Graphic* graphic() const;
  // Pointer hooks, called by the UI system.
  virtual void PointerDown() {}
  virtual void PointerUp(bool inside) { (void)inside; }
};

class Button : public Selectable {
 public:
  ZEM_COMPONENT(Button);
  // The click channel: scene-set calls, then code listeners (onClick.AddListener).
  ActionList onClick;
  // A press that begins on the button and its release (inside or not): the scene-set lists,
  // then the code events. The UI system sends them to interactable buttons only.
  ActionList onPointerDown, onPointerUp;
  Event<Button*> pointerDown, pointerUp;
  // Runs a click as a pointer would (interactable only).
  void Click();
  void PointerDown() override;
  void PointerUp(bool inside) override;
};

class Toggle : public Selectable {
 public:
  ZEM_COMPONENT(Toggle);
  bool isOn() const { return on_; }
  // Sets the value and raises valueChanged when it changed.
  void SetIsOn(bool on);
  // Sets the value without raising.
  void SetIsOnWithoutNotify(bool on);
  Event<bool> valueChanged;
  ActionList onValueChanged;
  Graphic* checkmark = nullptr;  // shown while on
  void PointerUp(bool inside) override;
  bool initialOn = false;  // scene data
  void OnCreate() override;

 private:
  bool on_ = false;
};

class Dropdown : public Selectable {
 public:
  ZEM_COMPONENT(Dropdown);
  std::vector<std::string> options;
  int value() const { return value_; }
  void SetValue(int v);  // clamps; raises valueChanged when changed
  Event<int> valueChanged;
  Text* captionText = nullptr;           // shows the chosen option
  void PointerUp(bool inside) override;  // cycles to the next option
  int initialValue = 0;                  // scene data, applied (clamped) at creation
  void OnCreate() override;              // shows the chosen option in captionText

 private:
  void ShowCaption();
  int value_ = 0;
};

class InputField : public Selectable {
 public:
  ZEM_COMPONENT(InputField);
  std::string text;        // UTF-8
  int characterLimit = 0;  // 0 = none
  // Several lines: Enter types a line break ("\r\n" and "\r" arrive as "\n"), and the text
  // component shows the end of a text taller than it (Text::showEnd). One line otherwise.
  bool multiLine = false;
  Text* textComponent = nullptr;  // shows the text
  Text* placeholder = nullptr;    // shown while empty
  bool focused() const;
  void Focus();
  void Blur();
  // Typing, as the window delivers it (UTF-8; other control characters are not typed) and
  // backspace (removes one code point).
  void Type(const std::string& utf8);
  void Backspace();
  Event<const std::string&> valueChanged;
  void PointerUp(bool inside) override;  // focuses the field
  void OnCreate() override;              // shows text (or the placeholder)
  void OnDisable() override;             // loses focus

 private:
  void Refresh();
};

// Drives pointer input for every enabled canvas each frame (reads the first touch).
class UiSystem : public EngineSystem {
 public:
  // The engine's UI system (made on first use).
  static UiSystem& Of(Engine& engine);
  void OnInput() override;
  void OnObjectDestroyed(Object& obj) override;
  int Order() const override { return SystemOrder::kUi; }
  std::vector<Canvas*> canvases;
  // The topmost raycast-target graphic under a screen pixel, or nullptr.
  Graphic* Pick(Vec2 pixel) const;
  // Widgets in drawing order (hierarchy order per canvas, canvases by sort order).
  template <class Fn>
  void ForEachGraphic(Fn&& fn) const;
  InputField* focusedField = nullptr;
  // Sends text typed at the keyboard to the focused field (nothing when none is focused).
  void TypeText(const std::string& utf8);
  void Backspace();
  // The selectable that a press on a graphic reaches: the graphic's own object's, the one
  // whose targetGraphic it is, else the nearest one up the hierarchy. nullptr when none.
  Selectable* SelectableOf(Graphic* g) const;
  // The selectable held by a press that has not been released yet, or nullptr.
  Selectable* pressed() const { return pressed_; }

 private:
  bool wasDown_ = false;
  Vec2 lastPointer_{0, 0};
  Selectable* pressed_ = nullptr;
};

// Font metrics for layout and drawing (DejaVu Sans through stb_truetype).
class Font {
 public:
  // The current engine's default font, loaded on first use; when it cannot be read the
  // failure is logged once per engine and Measure estimates widths.
  static Font& Default();
  // The file the default font is read from.
  static const char* DefaultPath();
  // A font from a file (for other faces and tests); check ok().
  static std::unique_ptr<Font> Open(const std::string& path);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  bool ok() const { return ok_; }
  const std::string& path() const { return path_; }
  // stbtt_fontinfo of a loaded font (nullptr when !ok()), for the renderer's glyph baking.
  const void* info() const { return info_; }
  // Width in units for a UTF-8 string at a pixel height.
  float Measure(const std::string& utf8, float size) const;
  const std::vector<unsigned char>& data() const { return data_; }

 private:
  explicit Font(std::string path);
  std::string path_;
  std::vector<unsigned char> data_;
  bool ok_ = false;
  void* info_ = nullptr;  // stbtt_fontinfo
};

// Decodes UTF-8 into code points (invalid bytes become U+FFFD).
std::vector<char32_t> DecodeUtf8(const std::string& s);
// Appends the UTF-8 form of a code point (U+FFFD for surrogates and values past U+10FFFF).
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace zem

#include "engine/ui/ui_walk.hpp"
