/*
 * Loads a small overlay from JSON and checks the percent labels, the progress bar, the win
 * screen's count and the hand-over when a result screen finishes. The win screen runs its count as
 * a routine: Show takes the first step, later engine steps advance it, and the exit button appears
 * once it has ended. What an opening gains is kept in _start_percent, so tests that open the
 * screen several times depend on the openings before. The last tests cover the static instance
 * pointer and scenes that lack a required reference.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/graphics.hpp"
#include "engine/data/scene_loader.hpp"
#include "engine/ui/ui.hpp"
#include "engine/ui/ui_types.hpp"
#include "game/ui/game_ui_types.hpp"
#include "game/ui/zem_figures.hpp"
#include "game/ui/zem_gui.hpp"
#include "game/ui/zem_gui_fail.hpp"
#include "game/ui/zem_gui_win.hpp"
#include "game/ui/zem_progress.hpp"
#include "scene_test.hpp"

namespace zem::test {
namespace {

// The overlay of the game reduced to what the result screens touch.
constexpr const char* kOverlay = R"({"objects": [
  {"name": "Main", "components": [
    {"type": "Zem_GUI", "_WIN": "Overlay/Win", "_FAIL": "Overlay/Fail", "_MONEY": "Overlay/Money"}]},
  {"name": "Overlay", "components": [{"type": "Canvas"}], "children": [
    {"name": "Money", "components": [{"type": "RectTransform"}, {"type": "Text", "text": "0"}]},
    {"name": "Progress", "components": [
      {"type": "Zem_Progress", "_BAR_PROGRESS": "Overlay/Progress/Bar", "_TXT_PERCENT": "Overlay/Progress/Label"}],
     "children": [
      {"name": "Bar", "components": [{"type": "RectTransform"}, {"type": "Image", "fillMethod": "horizontal"}]},
      {"name": "Label", "components": [{"type": "RectTransform"}, {"type": "Text", "text": "?"}]}]},
    {"name": "Fail", "active": false, "components": [{"type": "Zem_GUI_fail"}]},
    {"name": "Win", "active": false, "components": [
      {"type": "Zem_GUI_win", "_ITEM_OPEN_WND": "Overlay/Win/Item", "_BAR_PROGRESS": "Overlay/Win/Item/Bar",
       "_TXT_PERCENT": "Overlay/Win/Item/Percent", "_TXT_ITEM": "Overlay/Win/Item/Caption",
       "_PARTS": "Overlay/Win/Item/Parts", "_EARN_WND": "Overlay/Win/Earn",
       "_TXT_EARNED": "Overlay/Win/Earn/Earned", "_BTN_EXIT": "Overlay/Win/Exit"}],
     "children": [
      {"name": "Item", "children": [
        {"name": "Bar", "components": [{"type": "RectTransform"}, {"type": "Image", "fillMethod": "horizontal"}]},
        {"name": "Percent", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
        {"name": "Caption", "components": [{"type": "RectTransform"}, {"type": "Text", "text": "Lamp"}]},
        {"name": "Parts", "components": [{"type": "ParticleSystem"}]}]},
      {"name": "Earn", "active": false, "children": [
        {"name": "Earned", "components": [{"type": "RectTransform"}, {"type": "Text", "text": "?"}]}]},
      {"name": "Exit", "components": [{"type": "RectTransform"}, {"type": "Image"}, {"type": "Button"}]}]}]}]})";

class OverlayTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // Both sets of types have to be registered before the load, because the scene text names its
    // components by type.
    RegisterUiTypes(data::Registry::Global());
    RegisterGameUiTypes(data::Registry::Global());
    auto result = data::LoadSceneText(*engine, kOverlay, "overlay.json");
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with the
    // pointers below still null.
    ASSERT_TRUE(result.ok) << result.error;
    gui = engine->Find("Main")->GetComponent<Zem_GUI>();
    win = gui->_WIN;
    item = engine->Find("Overlay/Win/Item");
    earn = engine->Find("Overlay/Win/Earn");
    exitButton = engine->Find("Overlay/Win/Exit");
    percent = engine->Find("Overlay/Win/Item/Percent")->GetComponent<Text>();
    bar = engine->Find("Overlay/Win/Item/Bar")->GetComponent<Image>();
    parts = engine->Find("Overlay/Win/Item/Parts")->GetComponent<ParticleSystem>();
    win->evt_item_opened.Subscribe([this] { ++itemsOpened; });
  }

  // Opens the won screen and steps until its count has ended; returns the labels it showed.
  std::vector<std::string> OpenAndCount() {
    std::vector<std::string> labels;
    win->Show();
    labels.push_back(percent->text);
    for (int i = 0; i < 120 && !exitButton->activeSelf(); ++i) {
      Step();
      labels.push_back(percent->text);
    }
    return labels;
  }

  Zem_GUI* gui = nullptr;
  Zem_GUI_win* win = nullptr;
  Object* item = nullptr;
  Object* earn = nullptr;
  Object* exitButton = nullptr;
  Text* percent = nullptr;
  Image* bar = nullptr;
  ParticleSystem* parts = nullptr;
  int itemsOpened = 0;
};

TEST(FiguresTest, PercentLabelsFloorTheSinglePrecisionProduct) {
  // Values are floored and not clamped: 2/3 gives 66.67 and shows 66, 1.5 shows 150, and -0.004
  // gives -0.4, which floors to -1. NaN shows 0, and infinity stops at the largest 32-bit int.
  const std::pair<float, const char*> cases[] = {
      {0.0f, "0 %"},
      {1.0f / 3, "33 %"},
      {2.0f / 3, "66 %"},
      {1.0f, "100 %"},
      {0.5f, "50 %"},
      {0.999f, "99 %"},
      {1.5f, "150 %"},
      {-0.004f, "-1 %"},
      {std::numeric_limits<float>::quiet_NaN(), "0 %"},
      {std::numeric_limits<float>::infinity(), "2147483647 %"},
  };
  for (const auto& [share, label] : cases) EXPECT_EQ(Zem_Figures::Percent(share), label) << share;
  EXPECT_EQ(Zem_Figures::Whole(41.99f), "41");
}

TEST_F(OverlayTest, ProgressStartsAtZeroAndShowsShares) {
  auto* progress = engine->Find("Overlay/Progress")->GetComponent<Zem_Progress>();
  auto* label = engine->Find("Overlay/Progress/Label")->GetComponent<Text>();
  auto* fill = engine->Find("Overlay/Progress/Bar")->GetComponent<Image>();
  // A value left over in the bar, so that the zero expected after the step must come from the
  // component's own start.
  fill->fillAmount = 0.7f;
  Step();
  EXPECT_EQ(label->text, "0 %");
  EXPECT_FLOAT_EQ(fill->fillAmount, 0.0f);
  const float items = 3;
  const char* expected[] = {"33 %", "66 %", "100 %"};
  for (int done = 1; done <= 3; ++done) {
    progress->SetPercent(float(done) / items);
    EXPECT_EQ(label->text, expected[done - 1]);
    EXPECT_FLOAT_EQ(fill->fillAmount, float(done) / items);
  }
}

TEST_F(OverlayTest, FourOpeningsCompleteAnItemAndTheFifthStartsOver) {
  const char* ends[] = {"25 %", "50 %", "75 %", "100 %"};
  // Each opening adds a quarter, and the next one counts on from there: 0 to 25, 25 to 50, 50 to
  // 75, 75 to 100. Only the fourth completes the item.
  for (int opening = 0; opening < 4; ++opening) {
    std::vector<std::string> labels = OpenAndCount();
    ASSERT_TRUE(exitButton->activeSelf()) << "count of opening " << opening + 1 << " did not end";
    EXPECT_EQ(labels.back(), ends[opening]);
    EXPECT_FLOAT_EQ(bar->fillAmount, 0.25f * float(opening + 1));
    bool last = opening == 3;
    // The log is not cleared between openings, so this is a running total: still 0 after the third
    // and 1 after the fourth.
    EXPECT_EQ(LogCount("New item opened"), last ? 1 : 0) << "opening " << opening + 1;
    EXPECT_EQ(itemsOpened, last ? 1 : 0);
    EXPECT_EQ(parts->AliveCount() > 0, last);
    // Hidden before the next round, since showing the screen again during a count would run a
    // second one beside it.
    win->Hide();
  }
  // A completed item wraps the stored share from 1 back to 0, which is why the fifth opening
  // starts at 0 %.
  EXPECT_FLOAT_EQ(win->_start_percent, 0.0f);

  std::vector<std::string> fifth = OpenAndCount();
  EXPECT_EQ(fifth.front(), "0 %");
  EXPECT_EQ(fifth.back(), "25 %");
  EXPECT_EQ(itemsOpened, 1);
  EXPECT_EQ(LogCount("New item opened"), 1);
}

TEST_F(OverlayTest, ExitButtonIsHiddenUntilTheStepAfterTheCountEnds) {
  Step();  // so the count's first step, inside Show, takes a whole frame off as well
  win->Show();
  EXPECT_TRUE(win->object().activeSelf());
  EXPECT_FALSE(exitButton->activeSelf()) << "hidden on the first step, inside Show";
  int frames = 0;
  // The frame limit ends the loop if the label never reaches its final value; the check on the
  // frame count then fails with 120.
  while (percent->text != "25 %" && frames < 120) {
    Step();
    ++frames;
    EXPECT_FALSE(exitButton->activeSelf());
  }
  EXPECT_NEAR(frames, 60, 1) << "1 s at 60 frames per second; the last step shows the final value";
  EXPECT_FALSE(exitButton->activeSelf());
  // The final value and the button come in separate steps: the count shows 25 % first and reveals
  // the button only when it resumes once more.
  Step();
  EXPECT_TRUE(exitButton->activeSelf());
}

// Opening the screen counts the earnings to 0 (Show clears the amount, and nothing in the
// game sets one); an amount set once the count runs shows the count's share of it each frame.
TEST_F(OverlayTest, OnlyTheEarningsPanelCountsEarningsAndLeavesTheItem) {
  // Swaps the panels: the count looks at which of the two is active, so the item's share and label
  // must stay untouched here.
  item->SetActive(false);
  earn->SetActive(true);
  auto* earned = engine->Find("Overlay/Win/Earn/Earned")->GetComponent<Text>();
  // Set too early on purpose: Show clears it, so the label ends at 0 and not at 12.
  win->_earned = 12;
  OpenAndCount();
  EXPECT_TRUE(exitButton->activeSelf());
  EXPECT_EQ(earned->text, "0");
  EXPECT_FLOAT_EQ(win->_start_percent, 0.0f);
  // The label has no text in the scene, so an empty string means that the count never wrote to it.
  EXPECT_EQ(percent->text, "");
  win->Hide();

  Step();  // so every step of the count, the first inside Show included, is 1/60 s
  win->Show();
  // Set after Show, which would have cleared it; the running count reads the amount afresh on each
  // step.
  win->_earned = 30;
  for (int frame = 1; frame <= 60; ++frame) {
    Step();
    const float t = float(frame + 1) / 60.0f;  // the count's time after this frame's step
    // At frame 20 the count's time is 21/60 = 0.35 s, so the label should show floor(10.5) = 10.
    // The tolerance of 1 absorbs a floor that lands on the other side of a whole number. From
    // frame 59 the time has reached 1 s, and the exact check after the loop takes over.
    if (frame < 59) EXPECT_NEAR(std::stof(earned->text), std::floor(std::min(t, 1.0f) * 30.0f), 1.0f) << frame;
  }
  EXPECT_EQ(earned->text, "30");
  EXPECT_EQ(percent->text, "");
}

TEST_F(OverlayTest, BothPanelsOffOpensWithoutACount) {
  item->SetActive(false);
  // Run with the button hidden and shown: without a count nothing may touch it, so it has to keep
  // whichever state it had.
  for (bool exitShown : {false, true}) {
    exitButton->SetActive(exitShown);
    win->_earned = 12;
    win->Show();
    EXPECT_TRUE(win->object().activeInHierarchy());
    EXPECT_EQ(engine->RunningRoutines(), 0u);
    EXPECT_FLOAT_EQ(win->_earned, 0.0f);
    // 90 frames outlast a whole count of 60 and the step after it, so a count started by mistake
    // would show up in the checks below.
    Step(90);
    EXPECT_EQ(exitButton->activeSelf(), exitShown);
    EXPECT_FLOAT_EQ(win->_start_percent, 0.0f);
    win->Hide();
  }
}

TEST_F(OverlayTest, HidingDuringTheCountStopsIt) {
  win->Show();
  // Half of the 60-frame count, so hiding interrupts it midway.
  Step(30);
  EXPECT_NE(percent->text, "25 %");
  win->Hide();
  Step(60);
  // The share is stored only when a count ends, so the next opening starts from 0 again and
  // reaches 25 %.
  EXPECT_FLOAT_EQ(win->_start_percent, 0.0f) << "the interrupted opening adds nothing";
  EXPECT_FALSE(exitButton->activeSelf()) << "stays hidden until a later count ends";
  EXPECT_EQ(OpenAndCount().back(), "25 %");
  EXPECT_TRUE(exitButton->activeSelf());
}

TEST_F(OverlayTest, ShowingAgainDuringACountRunsTwoCounts) {
  win->Show();
  Step(30);
  win->Show();
  Step(100);
  // The second Show does not cancel the first count. Both end within the 100 steps, and each adds
  // 0.25.
  EXPECT_FLOAT_EQ(win->_start_percent, 0.5f);
  EXPECT_TRUE(exitButton->activeSelf());
}

// One row for each result screen: how to start and finish it, which event it raises, its path in
// the overlay and the log lines expected. Lambdas without captures convert to these plain function
// pointers.
struct FinishCase {
  const char* name;
  void (*start)(Zem_GUI&);
  void (*finish)(Zem_GUI&);
  Event<>& (*event)(Zem_GUI&);
  const char* screen;
  const char* startLine;
  const char* finishLine;
};

class FinishTest : public OverlayTest, public ::testing::WithParamInterface<FinishCase> {};

TEST_P(FinishTest, FinishHidesTheScreenBeforeRaising) {
  const FinishCase& c = GetParam();
  Object* screen = engine->Find(c.screen);
  c.start(*gui);
  EXPECT_TRUE(LogHas(c.startLine));
  EXPECT_TRUE(screen->activeSelf());
  std::vector<bool> activeWhenRaised;
  // Records the screen's state at the moment the event is raised; a check made after the finish
  // call could not tell which came first.
  c.event(*gui).Subscribe([&] { activeWhenRaised.push_back(screen->activeSelf()); });
  c.finish(*gui);
  EXPECT_TRUE(LogHas(c.finishLine));
  // Exactly one entry, and it is false: the event was raised once, with the screen already hidden.
  EXPECT_EQ(activeWhenRaised, std::vector<bool>{false});
}

// The event getters spell out their reference return type, since a deduced one would return a copy
// and the test would subscribe to that. The last lambda names the instances Win and Fail.
INSTANTIATE_TEST_SUITE_P(
    Screens, FinishTest,
    ::testing::Values(FinishCase{"Win", [](Zem_GUI& g) { g.OnStartWin(); }, [](Zem_GUI& g) { g.OnFinishWin(); },
                                 [](Zem_GUI& g) -> Event<>& { return g.evt_win_fin; }, "Overlay/Win", "Start win",
                                 "Finish win"},
                      FinishCase{"Fail", [](Zem_GUI& g) { g.OnStartFail(); }, [](Zem_GUI& g) { g.OnFinishFail(); },
                                 [](Zem_GUI& g) -> Event<>& { return g.evt_fail_fin; }, "Overlay/Fail", "Start fail",
                                 "Finish fail"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OverlayTest, CodePointsAtTheLiveInstanceOnly) {
  EXPECT_EQ(Zem_GUI::code, gui);
  gui->OnFinishWin();  // nobody subscribed: nothing happens beyond the log line
  gui->OnMoneyRefresh();
  engine->Find("Main")->Destroy();
  // The static pointer must be null once the destruction has gone through, or later users of it
  // would reach a dead object.
  Step();
  EXPECT_EQ(Zem_GUI::code, nullptr);
}

TEST_F(OverlayTest, MissingRequiredReferenceRejectsTheScene) {
  // Each component leaves out or nulls a required reference, and the error has to name it as type
  // and field. The references that are given point at W, which carries a Text and a Zem_GUI_fail
  // for them to resolve to.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"type": "Zem_Progress", "_TXT_PERCENT": "W:Text"})", "Zem_Progress._BAR_PROGRESS"},
      {R"({"type": "Zem_GUI", "_WIN": null, "_FAIL": "W:Zem_GUI_fail"})", "Zem_GUI._WIN"},
      {R"({"type": "Zem_GUI_win", "_ITEM_OPEN_WND": "W"})", "Zem_GUI_win._BAR_PROGRESS"},
  };
  for (const auto& [component, field] : cases) {
    // Puts the tested component last on W, after the two it may refer to.
    std::string scene =
        std::string(R"({"objects": [{"name": "W", "components": [{"type": "Text"}, {"type": "Zem_GUI_fail"}, )") +
        component + "]}]}";
    auto result = data::LoadSceneText(*engine, scene, "bad.json");
    EXPECT_FALSE(result.ok) << component;
    EXPECT_NE(result.error.find(field), std::string::npos) << result.error;
  }
}

}  // namespace
}  // namespace zem::test
