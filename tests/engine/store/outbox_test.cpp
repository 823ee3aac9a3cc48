// The durable outbox: records survive a reopen (and so a killed process) and leave only
// when delivery is confirmed; postponed records wait for their time.
#include "engine/store/outbox.hpp"

#include <gtest/gtest.h>

#include "engine/core/engine.hpp"
#include "engine/store/store.hpp"
#include "support/scene_test.hpp"

namespace zem::test {
namespace {

TEST(OutboxTest, RecordsSurviveAReopenAndLeaveOnlyWhenDelivered) {
  Engine engine;
  Log::SetStderr(false);
  const auto dir = TempDir("outbox");
  const std::string path = (dir / "store.sqlite3").string();
  std::string first;
  {
    KeyValueStore store(path);
    Outbox box(store);
    auto id = box.Add("ilrd", R"({"revenue":0.01})");
    ASSERT_TRUE(id);
    first = *id;
    EXPECT_EQ(first.size(), 32u);
    EXPECT_TRUE(box.Add("event", R"({"p0":"1"})", "fixed-id"));
    EXPECT_FALSE(box.Add("event", "again", "fixed-id")) << "an id already waiting is not added twice";
    EXPECT_EQ(box.Count(), 2u);
  }  // closed without any delivery, as a killed run would leave it
  KeyValueStore store(path);
  Outbox box(store);
  auto all = box.Peek("", 10);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].id, first);
  EXPECT_EQ(all[0].kind, "ilrd");
  EXPECT_EQ(all[0].payload, R"({"revenue":0.01})");
  EXPECT_EQ(box.Peek("event", 10).size(), 1u);

  box.Postpone({"fixed-id"}, 1000.0);
  EXPECT_TRUE(box.Peek("event", 10, 999.0).empty()) << "not due yet";
  auto due = box.Peek("event", 10, 1000.0);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].attempts, 1);

  box.Remove({first, "no-such-id"});
  EXPECT_EQ(box.Count("ilrd"), 0u);
  EXPECT_EQ(box.Count(), 1u);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zem::test
