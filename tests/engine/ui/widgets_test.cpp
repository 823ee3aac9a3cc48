/*
 * Drives widgets through injected touches and typed text and checks what they report. A touch
 * takes effect when a frame is stepped: the press goes to the topmost graphic under the finger and
 * from there to a selectable, which raises its events and becomes the selection kept by
 * EventSystem. Typed text goes through UiSystem to the focused input field. The fixture's canvas
 * has one unit per pixel, so widget centres and touch positions use the same numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui_fixture.hpp"

namespace zem::test {
namespace {

// Puts a button over x 400..600 and y 450..550 and writes its events into one list, so tests can
// check their order as well as their number.
class ButtonTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    button = &WidgetWith<Button>("Button", {500, 500}, {200, 100});
    button->onClick.AddListener([this] { calls.push_back("onClick"); });
    button->pointerDown.Subscribe([this](Button*) { calls.push_back("down"); });
    button->pointerUp.Subscribe([this](Button*) { calls.push_back("up"); });
  }
  Button* button = nullptr;
  std::vector<std::string> calls;
};

TEST_F(ButtonTest, ClickFiresOnReleaseAndSelectsTheButton) {
  Input::Of(*engine).InjectTouchDown(0, {500, 500});
  Step();
  EXPECT_EQ(calls, (std::vector<std::string>{"down"}));
  // Selection happens on the press, while the finger is still down, and does not wait for the
  // click.
  EXPECT_EQ(EventSystem::selected(), button);
  Input::Of(*engine).InjectTouchUp(0);
  // Three frames, to show that a single release gives a single click and that the selection does
  // not lapse afterwards.
  Step(3);
  EXPECT_EQ(calls, (std::vector<std::string>{"down", "up", "onClick"}));
  EXPECT_EQ(EventSystem::selected(), button) << "the selection stays until code clears it";
}

TEST_F(ButtonTest, ReleaseOutsideDoesNotClick) {
  // (900, 900) is off the button. The button that took the press still hears the release, wherever
  // it happens, but a click needs the release to be on it.
  TapAndRelease({500, 500}, {900, 900});
  EXPECT_EQ(calls, (std::vector<std::string>{"down", "up"}));
}

// The scene-set press lists run before the code events, on press and on any release.
TEST_F(ButtonTest, PressListsRunOnPressAndRelease) {
  button->onPointerDown.AddListener([this] { calls.push_back("down list"); });
  button->onPointerUp.AddListener([this] { calls.push_back("up list"); });
  TapAndRelease({500, 500}, {900, 900});
  EXPECT_EQ(calls, (std::vector<std::string>{"down list", "down", "up list", "up"}));
  // The lists and the code events are both still attached, so an empty record means that neither
  // kind ran.
  button->interactable = false;
  calls.clear();
  Tap({500, 500});
  EXPECT_TRUE(calls.empty()) << "a button that is not interactable hears no press";
}

TEST_F(ButtonTest, PressOnEmptyCanvasReachesNothing) {
  Tap({50, 50});
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(EventSystem::selected(), nullptr);
}

// A selection ends with the next press that begins on nothing selectable; a finger already
// down when something was selected does not end it.
TEST_F(ButtonTest, LaterPressOnNothingEndsTheSelection) {
  Tap({500, 500});
  ASSERT_EQ(EventSystem::selected(), button);
  Input::Of(*engine).InjectTouchDown(0, {50, 50});
  Step();
  EXPECT_EQ(EventSystem::selected(), nullptr);
  // The finger from the press above is still down here. Moving or lifting it is not a new press,
  // so a selection made from code in the meantime has to survive both.
  EventSystem::SetSelected(button);
  Input::Of(*engine).InjectTouchMove(0, {60, 60});
  Step(3);
  EXPECT_EQ(EventSystem::selected(), button);
  Input::Of(*engine).InjectTouchUp(0);
  Step();
  EXPECT_EQ(EventSystem::selected(), button);
}

TEST_F(ButtonTest, HeldPressClicksOnce) {
  Input::Of(*engine).InjectTouchDown(0, {500, 500});
  // Ten frames held and ten after the release: a click must not repeat with the frames in either
  // state.
  Step(10);
  Input::Of(*engine).InjectTouchUp(0);
  Step(10);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "onClick"), 1);
}

// Ways a press can fail to reach a button, and one way it passes through a cover.
struct BlockCase {
  const char* name;
  // A plain function pointer, which the lambdas below can convert to because they capture nothing.
  // It takes UiTest because ButtonBlockTest is declared later; the cases that need Cover cast
  // back, which is valid as the only caller passes a ButtonBlockTest.
  void (*setup)(UiTest& t, Button& b);
  bool clicks;
};

class ButtonBlockTest : public ButtonTest, public ::testing::WithParamInterface<BlockCase> {
 public:
  // Public so that the case lambdas, which are not members, can call it. The cover spans 300..700
  // in both directions and so hides the whole button, and being added after the button it lies on
  // top.
  Object& Cover() { return Widget("Cover", {500, 500}, {400, 400}); }
};

// A cover blocks through its Image, even at zero opacity, while a Text on top lets the press
// through. A CanvasGroup can switch off the button or let presses pass its own graphics, but
// counts only while it is enabled.
const BlockCase kBlockCases[] = {
    {"OwnFlagOff", [](UiTest&, Button& b) { b.interactable = false; }, false},
    {"GroupNotInteractable", [](UiTest&, Button& b) { b.object().AddComponent<CanvasGroup>().interactable = false; },
     false},
    {"DisabledGroupIgnored",
     [](UiTest&, Button& b) {
       auto& g = b.object().AddComponent<CanvasGroup>();
       g.interactable = false;
       g.SetEnabled(false);
     },
     true},
    {"ImageOnTop", [](UiTest& t, Button&) { static_cast<ButtonBlockTest&>(t).Cover().AddComponent<Image>(); }, false},
    {"ImageOnTopInGroupThatLetsPressesThrough",
     [](UiTest& t, Button&) {
       Object& cover = static_cast<ButtonBlockTest&>(t).Cover();
       cover.AddComponent<Image>();
       cover.AddComponent<CanvasGroup>().blocksRaycasts = false;
     },
     true},
    {"TransparentImageOnTopStillBlocks",
     [](UiTest& t, Button&) { static_cast<ButtonBlockTest&>(t).Cover().AddComponent<Image>().color.w = 0; }, false},
    {"TextOnTopIsNoTarget",
     [](UiTest& t, Button&) { static_cast<ButtonBlockTest&>(t).Cover().AddComponent<Text>().text = "label"; }, true},
    {"InactiveButton", [](UiTest&, Button& b) { b.object().SetActive(false); }, false},
};

TEST_P(ButtonBlockTest, PressReachesButtonOnlyWhenItShould) {
  // Runs after SetUp, so the button and its listeners already exist when the case changes them or
  // covers them.
  GetParam().setup(*this, *button);
  Tap({500, 500});
  if (GetParam().clicks) {
    EXPECT_EQ(calls, (std::vector<std::string>{"down", "up", "onClick"}));
    EXPECT_EQ(EventSystem::selected(), button);
  } else {
    // A blocked press leaves no trace at all: not even the down event is raised.
    EXPECT_TRUE(calls.empty());
    EXPECT_NE(EventSystem::selected(), button);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ButtonBlockTest, ::testing::ValuesIn(kBlockCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiTest, TopmostGraphicTakesThePressAcrossCanvases) {
  auto& low = WidgetWith<Button>("Low", {500, 500}, {200, 200});
  auto& high = WidgetWith<Button>("High", {500, 500}, {200, 200});
  Object& overlay = engine->CreateObject("Overlay");
  // The higher sort order puts this canvas above the fixture's, so its button wins over both
  // others wherever it lies.
  overlay.AddComponent<Canvas>().sortOrder = 5;
  auto& top = WidgetWith<Button>("Top", {500, 500}, {50, 50}, &overlay);
  int lowN = 0, highN = 0, topN = 0;
  low.onClick.AddListener([&] { ++lowN; });
  high.onClick.AddListener([&] { ++highN; });
  top.onClick.AddListener([&] { ++topN; });
  // All three buttons contain this point. The next one, (580, 580), is outside Top, which spans
  // 475..525, but inside Low and High, which span 400..600.
  Tap({500, 500});
  Tap({580, 580});  // outside the overlay's small button: the later sibling wins
  EXPECT_EQ(topN, 1);
  EXPECT_EQ(highN, 1);
  EXPECT_EQ(lowN, 0);
}

TEST_F(UiTest, PressOnTargetGraphicOrChildReachesItsSelectable) {
  Object& holder = Widget("Holder", {500, 500}, {300, 300});
  // Added directly, not through WidgetWith, which would give the holder an Image of its own. The
  // holder then has nothing to hit, and presses can reach the button only through its children.
  auto& button = holder.AddComponent<Button>();
  // Child positions count from the parent's lower-left corner. The holder starts at 350, so the
  // face is centred at 500 and spans 450..550; the icon inside it is centred at 470 and spans
  // 450..490.
  Object& face = Widget("Face", {150, 150}, {100, 100}, &holder);
  button.targetGraphic = &face.AddComponent<Image>();
  Object& icon = Widget("Icon", {20, 20}, {40, 40}, &face);
  icon.AddComponent<Image>();
  int n = 0;
  button.onClick.AddListener([&] { ++n; });
  Tap({530, 530});  // the face, targetGraphic of the button
  EXPECT_EQ(n, 1);
  Tap({470, 470});  // the icon: the nearest selectable up the hierarchy
  EXPECT_EQ(n, 2);
}

TEST_F(UiTest, ToggleRaisesOnlyOnChangeUnlessSilenced) {
  auto& toggle = WidgetWith<Toggle>("Toggle", {500, 500}, {100, 100});
  Object& mark = Widget("Mark", {50, 50}, {50, 50}, &toggle.object());
  toggle.checkmark = &mark.AddComponent<Image>();
  // Sets a known starting state before the listeners are attached, so the first change counted is
  // the one made below.
  toggle.SetIsOnWithoutNotify(false);
  std::vector<bool> seen;
  int listCalls = 0;
  toggle.valueChanged.Subscribe([&](bool on) { seen.push_back(on); });
  toggle.onValueChanged.AddListener([&] { ++listCalls; });

  toggle.SetIsOn(true);
  toggle.SetIsOn(true);  // unchanged: no event
  EXPECT_EQ(seen, (std::vector<bool>{true}));
  EXPECT_TRUE(toggle.checkmark->enabled());

  // The silent setter still updates the state and the checkmark; only the events are left out.
  toggle.SetIsOnWithoutNotify(false);
  EXPECT_FALSE(toggle.isOn());
  EXPECT_FALSE(toggle.checkmark->enabled());
  EXPECT_EQ(seen.size(), 1u);

  Tap({500, 500});
  EXPECT_TRUE(toggle.isOn());
  EXPECT_EQ(seen, (std::vector<bool>{true, true}));
  // Two calls for two announced changes, the SetIsOn and the tap. The repeated SetIsOn and the
  // silent one added none.
  EXPECT_EQ(listCalls, 2);
  EXPECT_EQ(EventSystem::selected(), &toggle);
}

TEST_F(UiTest, DropdownClampsAndCyclesThroughOptions) {
  auto& dd = WidgetWith<Dropdown>("Dropdown", {500, 500}, {200, 80});
  Object& caption = Widget("Caption", {100, 40}, {200, 80}, &dd.object());
  dd.captionText = &caption.AddComponent<Text>();
  dd.options = {"en", "ru", "de"};
  std::vector<int> seen;
  dd.valueChanged.Subscribe([&](int v) { seen.push_back(v); });
  // There are three options, so 7 is held at the last index, 2, and -3 below at 0. A tap then
  // moves on by one, from 0 to 1.
  dd.SetValue(7);
  EXPECT_EQ(dd.value(), 2);
  EXPECT_EQ(dd.captionText->text, "de");
  dd.SetValue(-3);
  EXPECT_EQ(dd.value(), 0);
  Tap({500, 500});
  EXPECT_EQ(dd.value(), 1);
  EXPECT_EQ(dd.captionText->text, "ru");
  // Listeners receive the value after clamping, not the one that was asked for.
  EXPECT_EQ(seen, (std::vector<int>{2, 0, 1}));
}

// Builds a field with one Text for its content and another for the hint, both children of the
// field, and records the full text that each change reports.
class InputFieldTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    field = &WidgetWith<InputField>("Field", {500, 500}, {400, 100});
    field->textComponent = &Widget("Text", {200, 50}, {400, 100}, &field->object()).AddComponent<Text>();
    field->placeholder = &Widget("Hint", {200, 50}, {400, 100}, &field->object()).AddComponent<Text>();
    field->valueChanged.Subscribe([this](const std::string& s) { changes.push_back(s); });
  }
  InputField* field = nullptr;
  std::vector<std::string> changes;
};

TEST_F(InputFieldTest, TypingReachesOnlyTheFocusedField) {
  // No field has the focus yet, so the text goes nowhere and is not kept for the field focused
  // next.
  UiSystem::Of(*engine).TypeText("lost");
  EXPECT_EQ(field->text, "");
  Tap({500, 500});
  ASSERT_TRUE(field->focused());
  UiSystem::Of(*engine).TypeText("Hi ");
  // Characters of two, three and four bytes, which must come through whole and in order.
  UiSystem::Of(*engine).TypeText("\xD0\xBC\xE2\x82\xAC\xF0\x9F\x98\x80");  // м € 😀
  EXPECT_EQ(field->text, "Hi \xD0\xBC\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(field->textComponent->text, field->text);
  // The hint gives way as soon as the field has content; the backspace test checks that it returns
  // when the field is empty.
  EXPECT_FALSE(field->placeholder->enabled());

  Tap({50, 50});  // a press elsewhere takes the focus away
  EXPECT_FALSE(field->focused());
  UiSystem::Of(*engine).TypeText("x");
  EXPECT_EQ(field->text, "Hi \xD0\xBC\xE2\x82\xAC\xF0\x9F\x98\x80");
}

TEST_F(InputFieldTest, BackspaceRemovesOneCodePointAtATime) {
  field->Focus();
  field->Type("a\xD0\xBC\xE2\x82\xAC\xF0\x9F\x98\x80");
  // The steps take away four, three, two and one byte. Removing a single byte each time would
  // leave a broken character at the end.
  const std::vector<std::string> expected = {"a\xD0\xBC\xE2\x82\xAC", "a\xD0\xBC", "a", ""};
  for (const std::string& e : expected) {
    UiSystem::Of(*engine).Backspace();
    EXPECT_EQ(field->text, e);
  }
  EXPECT_TRUE(field->placeholder->enabled());
  changes.clear();
  UiSystem::Of(*engine).Backspace();  // nothing left: no change raised
  EXPECT_TRUE(changes.empty());
}

TEST_F(InputFieldTest, LimitCountsCodePointsAndControlCharactersAreDropped) {
  field->characterLimit = 3;
  // Six code points with a limit of 3. The line break and tab must be dropped before counting; if
  // they used up the limit, only one letter would be kept.
  field->Type("\xD0\xBC\n\t\xD0\xBC\xD0\xBC\xD0\xBC");
  EXPECT_EQ(field->text, "\xD0\xBC\xD0\xBC\xD0\xBC");
  field->Type("x");
  EXPECT_EQ(field->text, "\xD0\xBC\xD0\xBC\xD0\xBC");
  // One change for the whole first call, not one per character, and none for the second call,
  // which found the field full.
  EXPECT_EQ(changes.size(), 1u);
}

// A field of several lines takes line breaks, however the keyboard or a paste sends them, and
// has its text show its end; other control characters stay out.
TEST_F(InputFieldTest, AFieldOfSeveralLinesTakesLineBreaks) {
  struct Case {
    const char* typed;
    const char* single;  // what a field of one line keeps
    const char* multi;   // what a field of several lines keeps
  };
  // A carriage return with a line feed counts as one break, and a lone carriage return as one too;
  // a field of several lines stores both as a line feed. Tab and escape are dropped in both modes.
  const Case cases[] = {
      {"one\ntwo", "onetwo", "one\ntwo"},
      {"a\r\nb\rc", "abc", "a\nb\nc"},
      {"\n\n", "", "\n\n"},
      {"tab\there\x1b", "tabhere", "tabhere"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    for (bool multi : {false, true}) {
      field->multiLine = multi;
      // Emptied directly so that each input starts from nothing and the result depends on this
      // call alone.
      field->text.clear();
      field->Type(c.typed);
      EXPECT_EQ(field->text, multi ? c.multi : c.single);
    }
  }
  // The loop ends with multiLine on, so this checks the setting left by typing into a field of
  // several lines.
  EXPECT_TRUE(field->textComponent->showEnd);
}

TEST_F(InputFieldTest, DestroyedFocusedFieldLeavesNoFocus) {
  field->Focus();
  field->object().Destroy();
  Step();
  // The system holds a plain pointer to the focused field, so it must be reset once the field is
  // destroyed. Otherwise the TypeText below would write to an object that is gone.
  EXPECT_EQ(UiSystem::Of(*engine).focusedField, nullptr);
  UiSystem::Of(*engine).TypeText("safe");
}

TEST_F(UiTest, GroupOpacityMultipliesDownTheTree) {
  Object& panel = Widget("Panel", {500, 500}, {400, 400});
  panel.AddComponent<CanvasGroup>().alpha = 0.5f;
  Object& inner = Widget("Inner", {200, 200}, {100, 100}, &panel);
  inner.AddComponent<CanvasGroup>().alpha = 0.5f;
  auto& image = inner.AddComponent<Image>();
  image.color.w = 0.8f;
  // 0.5 × 0.5 × 0.8 = 0.2: both groups and the image's own colour count. With the outer group
  // disabled below, 0.5 × 0.8 = 0.4 remains.
  EXPECT_FLOAT_EQ(image.EffectiveAlpha(), 0.2f);
  panel.GetComponent<CanvasGroup>()->SetEnabled(false);
  EXPECT_FLOAT_EQ(image.EffectiveAlpha(), 0.4f);
  auto& outside = Widget("Outside", {100, 100}, {10, 10}).AddComponent<Image>();
  EXPECT_FLOAT_EQ(outside.EffectiveAlpha(), 1.0f);
}

TEST_F(UiTest, GraphicsAreWalkedInDrawingOrder) {
  // The overlay and its image are created first yet must come last, so the order has to follow
  // sortOrder and not creation.
  Object& overlay = engine->CreateObject("Overlay");
  overlay.AddComponent<Canvas>().sortOrder = 1;
  Widget("Top", {0, 0}, {1, 1}, &overlay).AddComponent<Image>();
  Object& a = Widget("A", {0, 0}, {1, 1});
  a.AddComponent<Image>();
  Widget("A1", {0, 0}, {1, 1}, &a).AddComponent<Text>();
  Widget("Hidden", {0, 0}, {1, 1}, &a).AddComponent<Image>();
  a.Find("Hidden")->SetActive(false);
  // Here the component is off, while Hidden above is an inactive object. Either is enough to be
  // left out of the walk.
  Widget("Off", {0, 0}, {1, 1}, &a).AddComponent<Image>().SetEnabled(false);
  Widget("B", {0, 0}, {1, 1}).AddComponent<Image>();
  canvas->sortOrder = 0;

  std::vector<std::string> names;
  UiSystem::Of(*engine).ForEachGraphic(
      [&](Graphic& g, const Canvas& c) { names.push_back(g.object().name() + (&c == canvas ? "" : "@overlay")); });
  // Within a canvas a parent comes before its children, and those before the parent's next
  // sibling. Later graphics are drawn over earlier ones.
  EXPECT_EQ(names, (std::vector<std::string>{"A", "A1", "B", "Top@overlay"}));
}

}  // namespace
}  // namespace zem::test
