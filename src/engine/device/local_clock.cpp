/*
 * Supplies the local date and time and turns dates into day and second counts. LocalNow prefers
 * the clock held in the engine's state, then the system reading passed through OutsideTime. With
 * no engine it returns the bare system reading.
 */
#include "engine/device/local_clock.hpp"

#include <ctime>
#include <utility>

#include "engine/core/engine.hpp"
#include "engine/core/engine_static.hpp"
#include "engine/core/log.hpp"

namespace zem {
namespace {

struct LocalClockState {
  static constexpr int kStateRank = kStateRankDevice;
  std::function<LocalDateTime()> clock;
};

LocalDateTime SystemNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  LocalDateTime t;
  if (!localtime_r(&now, &tm)) return t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  return t;
}

}  // namespace

// Howard Hinnant's days-from-civil algorithm.
std::int64_t DaysFromCivil(int year, int month, int day) {
  // The year starts in March here, so a leap day falls last: 1970-01-01 becomes y 1969, mp 10, doy
  // 306, and the sum below comes to 0.
  const std::int64_t y = std::int64_t(year) - (month <= 2 ? 1 : 0);
  // Division truncates towards zero; the shift by 399 makes it a floor, so y -1 gives era -1 and
  // yoe 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t mp = (month + 9) % 12;
  const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

std::int64_t CalendarSeconds(const LocalDateTime& t) {
  return DaysFromCivil(t.year, t.month, t.day) * 86400 + std::int64_t(t.hour) * 3600 + std::int64_t(t.minute) * 60 +
         t.second;
}

namespace Device {

LocalDateTime LocalNow() {
  Engine* e = StaticEngine();
  if (!e) return SystemNow();
  // An empty stored function counts as no clock.
  if (auto* s = e->FindState<LocalClockState>(); s && s->clock) return s->clock();
  return OutsideTime::Of(*e).LocalNow(SystemNow());
}

void SetLocalClock(std::function<LocalDateTime()> clock) {
  Engine* e = StaticEngine();
  if (!e) {
    Log::Error("Device.SetLocalClock: no engine; the system's clock stays");
    return;
  }
  e->State<LocalClockState>().clock = std::move(clock);
}

}  // namespace Device
}  // namespace zem
