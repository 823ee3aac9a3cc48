// The durable outbox: records survive a reopen (and so a killed process) and leave only
// when delivery is confirmed; postponed records wait for their time.
#include "engine/store/outbox.hpp"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "engine/core/engine.hpp"
#include "engine/store/store.hpp"
#include "support/scene_test.hpp"

namespace zem::test {
namespace {

TEST(OutboxTest, RecordsSurviveAReopenAndLeaveOnlyWhenDelivered) {
  Engine engine;
  Engine::CurrentScope current(engine);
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

namespace zem::test {
namespace {

// Records nobody collects stay bounded: the old ones and the oldest beyond the count go,
// with a line in the log; other kinds and records of unknown age (from before the time was
// kept) are left to the count alone.
TEST(OutboxTest, TrimDropsTheOldAndTheOldestBeyondTheCount) {
  Engine engine;
  Engine::CurrentScope current(engine);
  engine.logSinks().SetStderr(false);
  const auto dir = TempDir("outbox-trim");
  const std::string path = (dir / "store.sqlite3").string();
  KeyValueStore store(path);
  Outbox box(store);
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(box.Add("ilrd", "{}", "r" + std::to_string(i)));
  ASSERT_TRUE(box.Add("event", "{}", "e0"));
  auto* db = static_cast<sqlite3*>(store.connection());
  // r0 and r1 were added 40 days ago; r2 before the time was kept.
  const double now = 2'000'000'000;
  sqlite3_exec(db, "UPDATE outbox SET added = 2000000000 - 40 * 86400 WHERE id IN ('r0', 'r1')", nullptr, nullptr,
               nullptr);
  sqlite3_exec(db, "UPDATE outbox SET added = 0 WHERE id = 'r2'", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "UPDATE outbox SET added = 2000000000 - 86400 WHERE id NOT IN ('r0', 'r1', 'r2')", nullptr, nullptr,
               nullptr);

  EXPECT_EQ(box.Trim("ilrd", 4, 30 * 86400.0, now), 4u);  // r0, r1 by age; r2, r3 by count
  std::vector<std::string> left;
  for (const OutboxRecord& r : box.Peek("", 100)) left.push_back(r.id);
  EXPECT_EQ(left, (std::vector<std::string>{"r4", "r5", "r6", "r7", "e0"}));
  EXPECT_EQ(CapturedLinesWith("dropped the 4 oldest \"ilrd\" records (2 older than 30 days, 2 beyond the 4 kept)"), 1);
  EXPECT_EQ(box.Trim("ilrd", 4, 30 * 86400.0, now), 0u);
}

}  // namespace
}  // namespace zem::test
