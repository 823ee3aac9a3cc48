/*
 * Checks how rectangles map to screen pixels, how captions type out, how text is measured and
 * decoded, and how widgets are built from scene JSON. The layout tests rest on a canvas that is
 * 1920 units high at the tested screen sizes, so one factor, pixel height / 1920, turns canvas
 * units into pixels. The typewriter tests step frames by hand and read the Text component that the
 * Typewriter writes to. The scene tests register the UI and text types first, then load JSON into
 * the fixture's engine and look the widgets up by path.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/data/scene_loader.hpp"
#include "engine/text/text_types.hpp"
#include "engine/text/typewriter.hpp"
#include "engine/ui/ui_types.hpp"
#include "ui_fixture.hpp"

namespace zem::test {
namespace {

// One widget on a screen of the given size, with the pixels it should cover. Position and size are
// in canvas units.
struct RectCase {
  const char* name;
  int width, height;
  Vec2 anchorMin, anchorMax, pivot, position, size;
  float scale;
  Rect2 expected;      // screen pixels
  // 0 means no bound; the cases that leave it out rely on this default.
  float maxWidth = 0;  // canvas units
};

class CanvasScaleTest : public UiTest, public ::testing::WithParamInterface<RectCase> {};

// The factor is 1.25 for 2400 pixels of height, 2/3 for 1280 and 0.5625 for 1080. In the first
// case 400 × 200 units become 500 × 250 pixels about (540, 1200). In the bounded landscape case
// the canvas is about 3413 units wide, so the stretched width of 3333 is cut to 1000 units, or
// 562.5 pixels; on the 1080 × 2400 screen the width is 864 - 80 = 784 units, under the bound, and
// the inset stays.
const RectCase kRectCases[] = {
    {"Centred1080x2400",
     1080,
     2400,
     {.5f, .5f},
     {.5f, .5f},
     {.5f, .5f},
     {0, 0},
     {400, 200},
     1,
     {{290, 1075}, {790, 1325}}},
    {"Centred720x1280",
     720,
     1280,
     {.5f, .5f},
     {.5f, .5f},
     {.5f, .5f},
     {0, 0},
     {400, 200},
     1,
     {{360 - 400 / 3.0f, 640 - 200 / 3.0f}, {360 + 400 / 3.0f, 640 + 200 / 3.0f}}},
    {"Stretched1080x2400", 1080, 2400, {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0}, 1, {{0, 0}, {1080, 2400}}},
    {"StretchedInset720x1280",
     720,
     1280,
     {0, 0},
     {1, 1},
     {.5f, .5f},
     {0, 0},
     {-300, -150},
     1,
     {{100, 50}, {620, 1230}}},
    {"LowerLeft720x1280", 720, 1280, {0, 0}, {0, 0}, {0, 0}, {150, 300}, {300, 150}, 1, {{100, 200}, {300, 300}}},
    {"TopRight1080x2400", 1080, 2400, {1, 1}, {1, 1}, {1, 1}, {-80, -160}, {160, 80}, 1, {{780, 2100}, {980, 2200}}},
    {"ScaledAboutPivot1080x2400",
     1080,
     2400,
     {0, 0},
     {0, 0},
     {0, 0},
     {80, 160},
     {100, 100},
     2,
     {{100, 200}, {350, 450}}},
    {"ScaledAboutCentre720x1280",
     720,
     1280,
     {.5f, .5f},
     {.5f, .5f},
     {.5f, .5f},
     {0, 0},
     {300, 300},
     0.5f,
     {{310, 590}, {410, 690}}},
    // A card stretched across the screen with a phone's width as its bound: on a phone it
    // keeps its inset, in a landscape window the bound about its pivot.
    {"BoundedNarrowerThanTheBound1080x2400",
     1080,
     2400,
     {0, .5f},
     {1, .5f},
     {.5f, .5f},
     {0, 0},
     {-80, 200},
     1,
     {{50, 1075}, {1030, 1325}},
     1000},
    {"BoundedLandscape1920x1080",
     1920,
     1080,
     {0, .5f},
     {1, .5f},
     {.5f, .5f},
     {0, 0},
     {-80, 200},
     1,
     {{960 - 281.25f, 540 - 56.25f}, {960 + 281.25f, 540 + 56.25f}},
     1000},
    {"BoundedAboutALeftPivot1920x1080",
     1920,
     1080,
     {0, 0},
     {1, 0},
     {0, 0},
     {0, 0},
     {0, 100},
     1,
     {{0, 0}, {562.5f, 56.25f}},
     1000},
};

TEST_P(CanvasScaleTest, RectMapsToScreenPixels) {
  const RectCase& c = GetParam();
  // Replaces the fixture's 1080 × 1920 screen, on which a canvas unit equals a pixel and a missing
  // conversion would go unnoticed.
  engine->screen = {c.width, c.height};
  Object& o = engine->CreateObject("W", canvasObject);
  auto& rt = o.AddComponent<RectTransform>();
  rt.anchorMin = c.anchorMin;
  rt.anchorMax = c.anchorMax;
  rt.pivot = c.pivot;
  rt.anchoredPosition = c.position;
  rt.sizeDelta = c.size;
  rt.maxWidth = c.maxWidth;
  // Scale comes from the transform, not from the rect, and acts about the pivot: 100 units at
  // scale 2 on the tall screen are 100 × 2 × 1.25 = 250 pixels.
  o.transform().SetLocalScale({c.scale, c.scale, 1});
  Rect2 r = rt.ScreenRect();
  EXPECT_NEAR(r.min.x, c.expected.min.x, 1e-3f);
  EXPECT_NEAR(r.min.y, c.expected.min.y, 1e-3f);
  EXPECT_NEAR(r.max.x, c.expected.max.x, 1e-3f);
  EXPECT_NEAR(r.max.y, c.expected.max.y, 1e-3f);
  EXPECT_FLOAT_EQ(Canvas::Size(*engine).y, 1920.0f);
}

// The case name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, CanvasScaleTest, ::testing::ValuesIn(kRectCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiTest, ChildRectFollowsTheScaledParent) {
  engine->screen = {1080, 2400};  // canvas 864 × 1920
  Object& parent = Widget("Parent", {0, 0}, {400, 400});
  auto* prt = parent.GetComponent<RectTransform>();
  // Widget anchors to the lower-left corner. With the anchors moved to the middle, position (0, 0)
  // puts the parent at the canvas centre, (432, 960).
  prt->anchorMin = prt->anchorMax = {0.5f, 0.5f};
  parent.transform().SetLocalScale({0.5f, 0.5f, 1});
  Object& child = engine->CreateObject("Child", &parent);
  auto& crt = child.AddComponent<RectTransform>();
  crt.anchorMin = crt.anchorMax = crt.pivot = {1, 1};
  crt.sizeDelta = {100, 100};
  // Unscaled, the child fills the parent's top-right 100 × 100 (532..632, 1060..1160); the
  // parent halves everything about its centre (432, 960).
  Rect2 r = crt.CanvasRect();
  // Halving the distance to the parent's centre takes x from 532..632 to 482..532 and y from
  // 1060..1160 to 1010..1060.
  EXPECT_NEAR(r.min.x, 482, 1e-3f);
  EXPECT_NEAR(r.min.y, 1010, 1e-3f);
  EXPECT_NEAR(r.max.x, 532, 1e-3f);
  EXPECT_NEAR(r.max.y, 1060, 1e-3f);
  // The pivot is (1, 1), so it falls on the child's top-right corner, which is also the top-right
  // corner of the scaled parent.
  Vec2 pivot = crt.PivotCanvasPoint();
  EXPECT_NEAR(pivot.x, 532, 1e-3f);
  EXPECT_NEAR(pivot.y, 1060, 1e-3f);
  // ParentRect includes the parent's own scale: 400 units halved about 432 give 332..532 in x.
  Rect2 pr = crt.ParentRect();
  EXPECT_NEAR(pr.min.x, 332, 1e-3f);
  EXPECT_NEAR(pr.max.y, 1060, 1e-3f);
}

// Starts with "old" in the caption, so a test can tell text that was cleared from text that was
// never set. At 10 characters per second a letter takes 0.1 s, or two frames of 0.05 s.
class TypewriterTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Object& o = Widget("Caption", {500, 500}, {800, 100});
    text = &o.AddComponent<Text>();
    text->text = "old";
    tw = &o.AddComponent<Typewriter>();
    tw->charactersPerSecond = 10;
  }
  Text* text = nullptr;
  Typewriter* tw = nullptr;
};

TEST_F(TypewriterTest, RevealsCodePointsOverUnscaledTime) {
  engine->SetTimeScale(0);  // a paused game still types
  tw->ShowText("h\xC3\xA9llo");
  EXPECT_EQ(text->text, "");
  EXPECT_TRUE(tw->isTyping());
  // Letters appear on the second, fourth and sixth frame. The two bytes of é arrive together;
  // counting bytes would show half a character in between.
  const std::vector<std::string> expected = {"", "h", "h", "h\xC3\xA9", "h\xC3\xA9", "h\xC3\xA9l"};
  std::vector<std::string> seen;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    Step(1, 0.05f);
    seen.push_back(text->text);
  }
  EXPECT_EQ(seen, expected) << "first frame after ShowText shows nothing, then one letter per 0.1 s";
  Step(20, 0.05f);
  EXPECT_EQ(text->text, "h\xC3\xA9llo");
  EXPECT_FALSE(tw->isTyping());
}

TEST_F(TypewriterTest, EmptyStringClearsAtOnceAndSkipShowsAll) {
  tw->ShowText("abcdef");
  Step(1);
  Step(1, 0.2f);
  EXPECT_EQ(text->text, "ab");
  // An empty text also ends the line in progress: the frames after it must not bring back the rest
  // of "abcdef".
  tw->ShowText("");
  EXPECT_EQ(text->text, "");
  EXPECT_FALSE(tw->isTyping());
  Step(5, 0.2f);
  EXPECT_EQ(text->text, "");

  tw->ShowText("xyz");
  tw->SkipTypewriter();
  EXPECT_EQ(text->text, "xyz");
  // A rate of 0 would never reveal a letter, so it is taken to mean the whole text at once.
  tw->charactersPerSecond = 0;
  tw->ShowText("now");
  EXPECT_EQ(text->text, "now");
}

TEST_F(TypewriterTest, HugeFrameRevealsTheRestWithoutOverflow) {
  // 1e30 characters per second over 1000 s is 1e33, beyond the range of the integer types.
  // Converting such a float to an integer is undefined, so the count has to be limited to the
  // text's length before any conversion.
  tw->charactersPerSecond = 1e30f;
  tw->ShowText("long line");
  Step(1);
  Step(1, 1000.0f);
  EXPECT_EQ(text->text, "long line");
}

TEST(FontTest, MeasuresWithTheDefaultFace) {
  Font& f = Font::Default();
  ASSERT_TRUE(f.ok()) << "DejaVu Sans is part of the toolchain";
  EXPECT_EQ(f.Measure("", 60), 0.0f);
  EXPECT_GT(f.Measure("WWW", 60), f.Measure("iii", 60));
  // Width grows with font size almost in proportion; the half unit of tolerance leaves room for
  // rounding in the glyph widths.
  EXPECT_NEAR(f.Measure("Level 3", 120), 2 * f.Measure("Level 3", 60), 0.5f);
  EXPECT_GT(f.Measure("\xD0\x9F\xD1\x80\xD0\xB8", 60), 0.0f);  // Cyrillic has glyphs too
}

TEST(FontTest, MissingFontIsLoggedAndEstimated) {
  Engine engine;  // for the log capture
  Engine::CurrentScope current(engine);
  Log::SetStderr(false);
  auto f = Font::Open("/nonexistent/zem/NoFont.ttf");
  EXPECT_FALSE(f->ok());
  // Without a usable face, each code point is taken as 0.55 of the font size: 55 at size 100, so
  // 165 for three letters.
  EXPECT_FLOAT_EQ(f->Measure("abc", 100), 3 * 55.0f);
  // The string is four bytes but two letters, so the estimate is 110 and not 220.
  EXPECT_FLOAT_EQ(f->Measure("\xD0\xBC\xD0\xBC", 100), 2 * 55.0f) << "estimated per code point, not per byte";
  auto lines = Log::Captured();
  // One line in total, although Measure was called twice: the failure is reported when the font is
  // opened, not on each use.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, LogLevel::Error);
  EXPECT_NE(lines[0].text.find("/nonexistent/zem/NoFont.ttf"), std::string::npos);

  // A file that exists but cannot be read as a font must end in the same state as a missing one,
  // with widths still estimated.
  auto broken = Font::Open(SourcePath("CMakeLists.txt"));  // a file, but no font
  EXPECT_FALSE(broken->ok());
  EXPECT_GT(broken->Measure("x", 10), 0.0f);
}

TEST(Utf8Test, DecodesAndReplacesBadBytes) {
  // Each byte that cannot be part of a valid sequence becomes one U+FFFD, and decoding goes on at
  // the next byte. That is why the truncated pair gives two replacements and the surrogate three.
  // In the last input the literal is split so that the b is not read as another hex digit of the
  // escape.
  const std::pair<std::string, std::vector<char32_t>> cases[] = {
      {"a", {U'a'}},
      {"\xD0\xBC", {0x43C}},
      {"\xE2\x82\xAC", {0x20AC}},
      {"\xF0\x9F\x98\x80", {0x1F600}},
      {"\x80", {0xFFFD}},                          // stray continuation
      {"\xC0\xAF", {0xFFFD, 0xFFFD}},              // overlong '/'
      {"\xE2\x82", {0xFFFD, 0xFFFD}},              // cut short
      {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},  // surrogate
      {"a\xFF"
       "b",
       {U'a', 0xFFFD, U'b'}},
  };
  for (const auto& [in, expected] : cases) EXPECT_EQ(DecodeUtf8(in), expected) << "input bytes: " << in.size();
  std::string out;
  // The last two values have no UTF-8 form: 0xD800 is a surrogate and 0x110000 lies past the last
  // code point, 0x10FFFF. Both are written as U+FFFD, the bytes EF BF BD.
  for (char32_t cp : {char32_t(0x43C), char32_t(0x1F600), char32_t(0xD800), char32_t(0x110000)}) AppendUtf8(out, cp);
  EXPECT_EQ(out, "\xD0\xBC\xF0\x9F\x98\x80\xEF\xBF\xBD\xEF\xBF\xBD");
}

class UiSceneTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Must come before Load, which finds component types by their names in the data. The registry
    // is global and SetUp runs for each test, so registering the same types again has to be
    // harmless.
    RegisterUiTypes(data::Registry::Global());
    RegisterTextTypes(data::Registry::Global());
  }
  data::LoadResult Load(const std::string& json) { return data::LoadSceneText(*engine, json, "ui.json"); }
};

TEST_F(UiSceneTest, WidgetsLoadFromSceneData) {
  // References are paths with a component type after the colon. The toggle names its checkmark
  // before the child that holds it is described, so references can be resolved only once the
  // objects exist.
  auto result = Load(R"({"objects": [
    {"name": "Canvas", "components": [{"type": "Canvas", "sortOrder": 2}], "children": [
      {"name": "Bar", "components": [
        {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
         "anchoredPosition": [0, -40], "sizeDelta": [-100, 60]},
        {"type": "Image", "color": [1, 0, 0, 0.5], "shape": "rounded", "fillMethod": "horizontal",
         "fillAmount": 0.25}]},
      {"name": "Label", "components": [
        {"type": "RectTransform"},
        {"type": "Text", "text": "0 %", "fontSize": 48, "align": "left", "valign": "top", "bold": true},
        {"type": "Typewriter", "target": "Canvas/Label:Text", "charactersPerSecond": 25}]},
      {"name": "Switch", "components": [
        {"type": "RectTransform", "anchoredPosition": [0, -300]},
        {"type": "Image"},
        {"type": "Toggle", "isOn": true, "checkmark": "Canvas/Switch/Mark:Image"}],
       "children": [{"name": "Mark", "components": [{"type": "RectTransform"}, {"type": "Image"}]}]},
      {"name": "Next", "components": [
        {"type": "RectTransform", "sizeDelta": [300, 120]},
        {"type": "Image"},
        {"type": "Button", "onClick": [{"target": "Canvas/Switch:Toggle", "method": "SetIsOn", "arg": false}]}]},
      {"name": "Lang", "components": [
        {"type": "RectTransform", "anchoredPosition": [0, 300]},
        {"type": "CanvasGroup", "alpha": 0.5, "blocksRaycasts": false},
        {"type": "Dropdown", "options": ["en", "ru"], "value": 1, "interactable": false}]},
      {"name": "Name", "components": [
        {"type": "RectTransform"},
        {"type": "InputField", "text": "Ann", "characterLimit": 12, "textComponent": "Canvas/Label:Text"}]}
    ]}]})");
  ASSERT_TRUE(result.ok) << result.error;
  auto* bar = engine->Find("Canvas/Bar")->GetComponent<Image>();
  EXPECT_EQ(bar->fillMethod, FillMethod::Horizontal);
  EXPECT_FLOAT_EQ(bar->fillAmount, 0.25f);
  EXPECT_FLOAT_EQ(bar->color.w, 0.5f);
  EXPECT_EQ(bar->shape, "rounded");
  Rect2 r = bar->rect()->CanvasRect();
  // The bar hangs from the top edge by its upper pivot: 1920 - 40 = 1880. Its width is the canvas
  // width less 100.
  EXPECT_FLOAT_EQ(r.max.y, 1880);
  EXPECT_FLOAT_EQ(r.size().x, Canvas::Size(*engine).x - 100);
  auto* label = engine->Find("Canvas/Label")->GetComponent<Text>();
  EXPECT_EQ(label->align, TextAlign::Left);
  EXPECT_EQ(label->valign, TextVAlign::Top);
  EXPECT_TRUE(label->bold);
  EXPECT_EQ(label->text, "Ann") << "the field shows its text at creation";
  EXPECT_EQ(engine->Find("Canvas/Label")->GetComponent<Typewriter>()->target, label);
  auto* toggle = engine->Find("Canvas/Switch")->GetComponent<Toggle>();
  EXPECT_TRUE(toggle->isOn());
  EXPECT_TRUE(toggle->checkmark->enabled());
  auto* lang = engine->Find("Canvas/Lang")->GetComponent<Dropdown>();
  EXPECT_EQ(lang->value(), 1);
  EXPECT_FALSE(lang->IsInteractable());

  // Click raises onClick without any touch. The call from the data passes false to SetIsOn, and
  // the toggle was loaded as on, so the change can be seen.
  engine->Find("Canvas/Next")->GetComponent<Button>()->Click();
  EXPECT_FALSE(toggle->isOn()) << "onClick runs the scene-set call";
}

TEST_F(UiSceneTest, BadWidgetDataIsRejectedWithItsField) {
  // Four kinds of bad value: an unknown enum name, a number where a name is expected, a string
  // where a bool is expected, and a target that does not exist.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"type": "Image", "fillMethod": "vertical"})", "fillMethod"},
      {R"({"type": "Text", "align": 3})", "align"},
      {R"({"type": "Toggle", "isOn": "yes"})", "isOn"},
      {R"({"type": "Button", "onClick": [{"target": "Nowhere", "method": "Click"}]})", "onClick"},
  };
  for (const auto& [component, field] : cases) {
    auto result = Load(std::string(R"({"objects": [{"name": "W", "components": [)") + component + "]}]}");
    EXPECT_FALSE(result.ok) << component;
    EXPECT_NE(result.error.find(field), std::string::npos) << result.error;
    // A failed load leaves nothing behind. The cases share one engine, so an object left by one
    // would also be found in the next.
    EXPECT_EQ(engine->Find("W"), nullptr);
  }
}

}  // namespace
}  // namespace zem::test
