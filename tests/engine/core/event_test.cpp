// Multicast events: the snapshot taken when a raise begins, re-entrant raises, and which
// entry an unsubscribe removes.
#include "engine/core/event.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zem {
namespace {

using ::testing::ElementsAre;
using Calls = std::vector<std::string>;

// Handlers log to a shared list that the listener does not own. LeaveOnCall and RaiseNested
// dereference event, so a listener built without one may only be used with A and B.
struct Listener {
  std::string name;
  Calls* calls;
  Event<int>* event = nullptr;
  void A(int v) { calls->push_back(name + ".A" + std::to_string(v)); }
  void B(int v) { calls->push_back(name + ".B" + std::to_string(v)); }
  void LeaveOnCall(int v) {
    calls->push_back(name + ".Leave" + std::to_string(v));
    event->Unsubscribe<&Listener::LeaveOnCall>(this);
  }
  void RaiseNested(int v) {
    calls->push_back(name + ".Outer" + std::to_string(v) + "+");
    // Only the value 0 raises again, and it raises 1, so the nesting stops at the second level.
    if (v == 0) event->Raise(1);
    calls->push_back(name + ".Outer" + std::to_string(v) + "-");
  }
};

class Events : public ::testing::Test {
 protected:
  Calls calls;
  Event<int> event;
  Listener x{"x", &calls, &event};
  Listener y{"y", &calls, &event};
};

TEST_F(Events, HandlerAddedDuringRaiseWaitsForTheNextRaise) {
  event.Subscribe([&](int v) {
    calls.push_back("adder" + std::to_string(v));
    // Subscribing only on 1 keeps the second raise from adding another x entry.
    if (v == 1) event.Subscribe<&Listener::A>(&x);
  });
  event.Raise(1);
  EXPECT_THAT(calls, ElementsAre("adder1"));
  calls.clear();
  event.Raise(2);
  EXPECT_THAT(calls, ElementsAre("adder2", "x.A2"));
}

TEST_F(Events, HandlerLeavingMidRaiseDoesNotDisturbTheRest) {
  event.Subscribe<&Listener::LeaveOnCall>(&x);
  event.Subscribe<&Listener::A>(&y);
  event.Raise(1);
  event.Raise(2);
  EXPECT_THAT(calls, ElementsAre("x.Leave1", "y.A1", "y.A2"));
}

// The first raise still reaches y through its snapshot although y has just been removed; the
// second raise starts without y, and the repeated unsubscribe finds nothing to remove.
TEST_F(Events, HandlerRemovedByAnEarlierOneStillRunsInTheSameRaise) {
  event.Subscribe([&](int) { event.Unsubscribe<&Listener::A>(&y); });
  event.Subscribe<&Listener::A>(&y);
  event.Raise(1);
  event.Raise(2);
  EXPECT_THAT(calls, ElementsAre("y.A1"));
}

// The inner raise of 1 runs through both handlers, y included, before x logs its closing mark;
// only then does y receive the outer 0.
TEST_F(Events, NestedRaiseCompletesBeforeTheOuterGoesOn) {
  event.Subscribe<&Listener::RaiseNested>(&x);
  event.Subscribe<&Listener::A>(&y);
  event.Raise(0);
  EXPECT_THAT(calls, ElementsAre("x.Outer0+", "x.Outer1+", "x.Outer1-", "y.A1", "x.Outer0-", "y.A0"));
}

TEST_F(Events, UnsubscribeRemovesTheLastEqualEntryOnly) {
  event.Subscribe<&Listener::A>(&x);
  event.Subscribe<&Listener::B>(&x);
  event.Subscribe<&Listener::A>(&x);
  event.Subscribe<&Listener::A>(&y);
  // x.A is subscribed first and third. Dropping the third leaves x.A, x.B, y.A; dropping the first
  // would have put x.B ahead of x.A.
  event.Unsubscribe<&Listener::A>(&x);
  event.Raise(1);
  EXPECT_THAT(calls, ElementsAre("x.A1", "x.B1", "y.A1"));

  // Same owner with another method, or another owner: nothing matches, nothing changes.
  calls.clear();
  // z never subscribes; it has the same method as entries in the list but a different address,
  // which must not match.
  Listener z{"z", &calls};
  event.Unsubscribe<&Listener::LeaveOnCall>(&x);
  event.Unsubscribe<&Listener::A>(&z);
  event.Raise(2);
  EXPECT_THAT(calls, ElementsAre("x.A2", "x.B2", "y.A2"));
}

TEST_F(Events, CallableUnsubscribesById) {
  int first = event.Subscribe([&](int) { calls.push_back("first"); });
  event.Subscribe([&](int) { calls.push_back("second"); });
  event.Unsubscribe(first);
  event.Unsubscribe(first);  // already gone: no-op
  // An id that was not handed out in this test is ignored in the same way, and the second handler
  // stays subscribed.
  event.Unsubscribe(12345);
  event.Raise(0);
  EXPECT_THAT(calls, ElementsAre("second"));
}

}  // namespace
}  // namespace zem
