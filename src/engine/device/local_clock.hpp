#pragma once
// The local calendar date and time of day, as a seam: the system's wall clock in the local
// time zone, unless a clock was set for the current engine (tests set the date and time they
// need; nothing touches the system clock). With no engine the system's clock answers.
// Without a set clock the reading goes through the engine's outside-time source
// (engine/core/outside_time.hpp), so that a recorded run reads the same dates again.
#include <cstdint>
#include <functional>

#include "engine/core/outside_time.hpp"  // LocalDateTime

namespace zem {

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar (negative
// before it). Months and days out of range are not checked.
std::int64_t DaysFromCivil(int year, int month, int day);

// Seconds from 1970-01-01 00:00 to the date and time, read as plain calendar values (no
// time zone, no daylight saving shifts): the difference of two of these is "wall" time.
std::int64_t CalendarSeconds(const LocalDateTime& t);

namespace Device {
// The current local date and time: the set clock's, else the system's through the engine's
// outside-time source.
LocalDateTime LocalNow();
// Replaces the current engine's clock; an empty function brings the system's clock back.
void SetLocalClock(std::function<LocalDateTime()> clock);
}  // namespace Device

}  // namespace zem
