// The local clock seam and the calendar arithmetic beside it.
#include "engine/device/local_clock.hpp"

#include <gtest/gtest.h>

#include "engine/core/engine.hpp"
#include "engine/core/outside_time.hpp"

namespace zem {
namespace {

TEST(Calendar, DaysFromCivilCountsFromTheUnixEpoch) {
  struct Case {
    int y, m, d;
    std::int64_t days;
  };
  // Days before 1970 count as negative. For 2000-03-01: 30 years of 365 days give 10950, the 7
  // leap days from 1972 to 1996 make 10957, and January and February of 2000 add 60, so 11017. The
  // year 1600 reaches back over 1700, 1800 and 1900, which have no leap day.
  const Case cases[] = {{1970, 1, 1, 0},      {1969, 12, 31, -1},   {2000, 3, 1, 11017},
                        {2022, 5, 15, 19127}, {2024, 2, 29, 19782}, {1600, 1, 1, -135140}};
  for (const Case& c : cases) EXPECT_EQ(DaysFromCivil(c.y, c.m, c.d), c.days) << c.y << "-" << c.m << "-" << c.d;
  // 23 * 3600 + 59 * 60 + 59 = 86399, one second short of a day.
  EXPECT_EQ(CalendarSeconds({2022, 5, 15, 23, 59, 59}) - CalendarSeconds({2022, 5, 15, 0, 0, 0}), 86399);
}

TEST(LocalClock, AnEngineCanBeGivenItsOwnClock) {
  Engine engine;
  Engine::CurrentScope current(engine);
  const LocalDateTime system = Device::LocalNow();
  EXPECT_GE(system.year, 2022);
  // No engine is passed: the clock goes to the current one, which is why the scope above is
  // needed.
  Device::SetLocalClock([] { return LocalDateTime{2030, 1, 2, 3, 4, 5}; });
  EXPECT_EQ(Device::LocalNow().year, 2030);
  EXPECT_EQ(Device::LocalNow().second, 5);
  {
    Engine other;  // a new engine starts with the system's clock
    Engine::CurrentScope current(other);
    // Only the year is compared, as the system's clock moves on between the two reads.
    EXPECT_EQ(Device::LocalNow().year, system.year);
  }
  // An empty function takes the set clock away again.
  Device::SetLocalClock({});
  EXPECT_EQ(Device::LocalNow().year, system.year);
}

// A replay's source: it answers with the recorded date whatever the system says.
struct RecordedDate : OutsideTime {
  int reads = 0;
  LocalDateTime LocalNow(const LocalDateTime&) override {
    ++reads;
    return {2031, 7, 8, 9, 10, 11};
  }
};

TEST(LocalClock, WithoutASetClockTheDateComesThroughTheOutsideTimeSource) {
  Engine engine;
  Engine::CurrentScope current(engine);
  auto recorded = std::make_unique<RecordedDate>();
  // Taken before the move, since the engine owns the source afterwards; it stays valid while that
  // source is in use.
  RecordedDate& source = *recorded;
  OutsideTime::Use(engine, std::move(recorded));
  EXPECT_EQ(Device::LocalNow(), (LocalDateTime{2031, 7, 8, 9, 10, 11}));
  EXPECT_EQ(source.reads, 1);
  Device::SetLocalClock([] { return LocalDateTime{2030, 1, 2, 3, 4, 5}; });  // a test's clock wins
  EXPECT_EQ(Device::LocalNow().year, 2030);
  // Still one read: with a clock set, the source is not even asked.
  EXPECT_EQ(source.reads, 1);
}

}  // namespace
}  // namespace zem
