/*
 * Checks the static hub that turns a pair of module and action names into a stage change and a
 * raised event. Zem_State::DoAction logs the pair, sets the stage where the action has one, then
 * calls the event's subscribers, and the tests watch all three effects from outside. Stage and
 * subscriptions live with the current engine, so rows and sends within one test build on each
 * other. The rest covers refused names, subscribing or sending from inside a handler, a change of
 * engine, having no engine, and vibration.
 */
#include "game/flow/zem_state.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/device/haptics.hpp"
#include "game/objects/stage_fixture.hpp"

namespace zem::test {
namespace {

using HubTest = StageTest;

// Counts raises of all nine events by name, and remembers the stage each one saw.
struct Listener {
  std::vector<std::string> raised;
  // Parallel to raised: entry i is the stage read inside the handler of raised[i], which is what
  // shows that the stage was set before the raise.
  std::vector<Stages> seen;
  void Note(const char* name) {
    raised.push_back(name);
    seen.push_back(Zem_State::stage());
  }
  void TrashDrop() { Note("evt_trash_drop"); }
  void RepRepair() { Note("evt_rep_repair"); }
  void StartTrash() { Note("evt_main_start_trash"); }
  void StartMove() { Note("evt_main_start_move"); }
  void StartWash() { Note("evt_main_start_wash"); }
  void FinishTrash() { Note("evt_main_finish_trash"); }
  void FinishMove() { Note("evt_main_finish_move"); }
  void FinishWash() { Note("evt_main_finish_wash"); }
  void StartWin() { Note("evt_main_start_win"); }
  // The handlers are bound to this very object, so a copy of the Listener would record nothing.
  void SubscribeAll() {
    Zem_State::evt_trash_drop.Subscribe<&Listener::TrashDrop>(this);
    Zem_State::evt_rep_repair.Subscribe<&Listener::RepRepair>(this);
    Zem_State::evt_main_start_trash.Subscribe<&Listener::StartTrash>(this);
    Zem_State::evt_main_start_move.Subscribe<&Listener::StartMove>(this);
    Zem_State::evt_main_start_wash.Subscribe<&Listener::StartWash>(this);
    Zem_State::evt_main_finish_trash.Subscribe<&Listener::FinishTrash>(this);
    Zem_State::evt_main_finish_move.Subscribe<&Listener::FinishMove>(this);
    Zem_State::evt_main_finish_wash.Subscribe<&Listener::FinishWash>(this);
    Zem_State::evt_main_start_win.Subscribe<&Listener::StartWin>(this);
  }
};

TEST_F(HubTest, EachActionSetsItsStageBeforeRaisingItsEvent) {
  struct Row {
    const char* module;
    const char* act;
    Stages stage;  // expected afterwards
    const char* evt;
  };
  // Row order matters, because the stage carries over: the last two rows expect win only because
  // start_win ran just before them. The wash end is spelled with two underscores; the next test
  // shows the single one being refused.
  const Row rows[] = {
      {"main", "start_trash", Stages::trash, "evt_main_start_trash"},
      {"main", "finish_trash", Stages::finish_trash, "evt_main_finish_trash"},
      {"main", "start_move", Stages::move, "evt_main_start_move"},
      {"main", "finish_move", Stages::finish_move, "evt_main_finish_move"},
      {"main", "start_wash", Stages::wash, "evt_main_start_wash"},
      {"main", "finish__wash", Stages::finish_wash, "evt_main_finish_wash"},
      {"main", "start_win", Stages::win, "evt_main_start_win"},
      // Item and repair reports keep whatever stage there is.
      {"trash", "drop", Stages::win, "evt_trash_drop"},
      {"rep", "repair", Stages::win, "evt_rep_repair"},
  };
  EXPECT_EQ(Zem_State::stage(), Stages::start);
  Listener l;
  l.SubscribeAll();
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.module) + ":" + r.act);
    l.raised.clear();
    l.seen.clear();
    Log::ClearCapture();
    Zem_State::DoAction(r.module, r.act);
    EXPECT_EQ(Zem_State::stage(), r.stage);
    // Comparing the whole list also catches a second or a wrong event. It has to be an ASSERT,
    // since seen[0] below does not exist when nothing was raised.
    ASSERT_EQ(l.raised, std::vector<std::string>{r.evt});
    EXPECT_EQ(l.seen[0], r.stage);
    EXPECT_EQ(Log::CapturedTexts(), std::vector<std::string>{std::string("EVT: ") + r.module + ":" + r.act});
  }
}

TEST_F(HubTest, UnknownModulesAndActionsLogOneErrorAndChangeNothing) {
  struct Row {
    const char* module;
    const char* act;
    const char* error;
  };
  // Names match by exact case, and an action counts only within its own module: "repair" is known
  // to rep but refused by trash. Empty names take the unknown module path.
  const Row rows[] = {
      {"main", "finish_wash", "НЕИЗВЕСТНОЕ ДЕЙСТВИЕ MAIN: finish_wash"},  // one underscore
      {"Main", "start_trash", "НЕИЗВЕСТНЫЙ МОДУЛЬ: Main; ДЕЙСТВИЕ: start_trash"},
      {"main", "Start_trash", "НЕИЗВЕСТНОЕ ДЕЙСТВИЕ MAIN: Start_trash"},
      {"trash", "repair", "НЕИЗВЕСТНЫЙ ДЕЙСТВИЕ TRASH: repair"},
      {"rep", "drop", "НЕИЗВЕСТНЫЙ ДЕЙСТВИЕ REP: drop"},
      {"", "", "НЕИЗВЕСТНЫЙ МОДУЛЬ: ; ДЕЙСТВИЕ: "},
  };
  // Moves the hub off its initial stage, so a refused action that reset it to start would show.
  // Sent before SubscribeAll, so this raise stays out of l.raised, which the loop expects to be
  // empty throughout.
  Zem_State::DoAction("main", "start_move");
  Listener l;
  l.SubscribeAll();
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.module) + ":" + r.act);
    Log::ClearCapture();
    Zem_State::DoAction(r.module, r.act);
    EXPECT_EQ(Zem_State::stage(), Stages::move);
    EXPECT_TRUE(l.raised.empty());
    auto lines = Log::Captured();
    // A refused action still gets its usual EVT line first, then the error. The ASSERT guards the
    // two index reads below.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, LogLevel::Info);
    EXPECT_EQ(lines[0].text, std::string("EVT: ") + r.module + ":" + r.act);
    EXPECT_EQ(lines[1].level, LogLevel::Error);
    EXPECT_EQ(lines[1].text, r.error);
  }
}

// A handler that unsubscribes itself is still called in the raise that is under way, and
// a handler subscribed during a raise waits for the next one.
TEST_F(HubTest, SubscriptionChangesDuringARaiseApplyFromTheNextRaise) {
  struct Once {
    int calls = 0;
    void Handle() {
      ++calls;
      Zem_State::evt_trash_drop.Unsubscribe<&Once::Handle>(this);
    }
  };
  struct Late {
    int calls = 0;
    void Handle() { ++calls; }
  };
  struct Adder {
    Late* late;
    bool added = false;
    void Handle() {
      // Limits Late to one subscription although this handler runs in each of the three raises, so
      // the later counts of 1 and 2 mean one call per raise.
      if (added) return;
      added = true;
      Zem_State::evt_trash_drop.Subscribe<&Late::Handle>(late);
    }
  };
  Once once;
  Late late;
  Adder adder{&late};
  Zem_State::evt_trash_drop.Subscribe<&Once::Handle>(&once);
  Zem_State::evt_trash_drop.Subscribe<&Adder::Handle>(&adder);

  Zem_State::DoAction("trash", "drop");
  EXPECT_EQ(once.calls, 1);
  EXPECT_EQ(late.calls, 0);

  // Late is reached only if Adder ran in the first raise, right after Once had removed itself. Had
  // that removal made the raise skip Adder, Late would be added only now and its count would still
  // be 0.
  Zem_State::DoAction("trash", "drop");
  EXPECT_EQ(once.calls, 1);
  EXPECT_EQ(late.calls, 1);

  // Unsubscribing what is not subscribed changes nothing.
  Zem_State::evt_trash_drop.Unsubscribe<&Once::Handle>(&once);
  Zem_State::DoAction("trash", "drop");
  EXPECT_EQ(late.calls, 2);
}

// The level controller sends "finish_trash" from inside its drop handler: that send, with
// its own event, completes before the drop raise moves on to its next handler.
TEST_F(HubTest, NestedSendCompletesBeforeTheOuterRaiseGoesOn) {
  struct Trace {
    std::vector<std::string> order;
    void Controller() {
      order.push_back("controller begins");
      Zem_State::DoAction("main", "finish_trash");
      order.push_back("controller ends");
    }
    void FinishTrash() { order.push_back("finish_trash raised"); }
    void Bin() { order.push_back(Zem_State::stage() == Stages::finish_trash ? "bin sees finish_trash" : "bin early"); }
  };
  Trace t;
  Zem_State::DoAction("main", "start_trash");
  // Controller must be subscribed before Bin, as handlers run in that order. The other way round,
  // Bin would run while the stage is still trash and record "bin early".
  Zem_State::evt_trash_drop.Subscribe<&Trace::Controller>(&t);
  Zem_State::evt_trash_drop.Subscribe<&Trace::Bin>(&t);
  Zem_State::evt_main_finish_trash.Subscribe<&Trace::FinishTrash>(&t);
  Log::ClearCapture();

  Zem_State::DoAction("trash", "drop");

  EXPECT_EQ(t.order, (std::vector<std::string>{"controller begins", "finish_trash raised", "controller ends",
                                               "bin sees finish_trash"}));
  // The outer line comes first because an action is logged before its handlers run.
  EXPECT_EQ(Log::CapturedTexts(), (std::vector<std::string>{"EVT: trash:drop", "EVT: main:finish_trash"}));
}

// The hub belongs to the engine: the next engine starts at `start` with no subscribers.
TEST_F(HubTest, ANewEngineStartsAtStartWithNoSubscribers) {
  Listener l;
  l.SubscribeAll();
  Zem_State::DoAction("main", "start_wash");
  NewEngine();
  EXPECT_EQ(Zem_State::stage(), Stages::start);
  Zem_State::DoAction("main", "start_trash");
  Zem_State::DoAction("trash", "drop");
  // The old listener holds just the send made before NewEngine; the two later sends did not reach
  // it.
  EXPECT_EQ(l.raised, std::vector<std::string>{"evt_main_start_wash"});
}

// With no engine the hub's operations log one error each and change nothing.
TEST(HubWithoutEngine, OperationsLogAnErrorAndDoNothing) {
  // A plain TEST without the fixture: with an engine present, the calls below would succeed and
  // the error path would go untested.
  ASSERT_FALSE(Engine::HasCurrent());
  testing::internal::CaptureStderr();
  Zem_State::DoAction("main", "start_trash");
  int id = Zem_State::evt_trash_drop.Subscribe([] {});
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Zem_State::stage(), Stages::start);
  // An id of 0 is what a failed Subscribe returns.
  EXPECT_EQ(id, 0);
  EXPECT_NE(err.find("Zem_State.DoAction(main, start_trash): no engine"), std::string::npos) << err;
  EXPECT_NE(err.find("Subscribe: no engine"), std::string::npos) << err;
}

TEST_F(HubTest, VibratePulsesHeavyWhenHardAndSoftOtherwise) {
  Zem_State::Vibrate(true);
  Zem_State::Vibrate(false);
  EXPECT_EQ(Haptics::Recorded(), (std::vector<HapticPulse>{HapticPulse::HeavyImpact, HapticPulse::SoftImpact}));
}

}  // namespace
}  // namespace zem::test
