// The machine's clock: local time of day and date for DOS, file dates, the tick counter and the
// toolkit's timed waits. It is the host's real time plus an offset, or frozen at a set time, so
// tests can show 9:05 or step across midnight.
#pragma once

#include <cstdint>

namespace pc {

struct LocalTime {
  int Year = 1980, Month = 1, Day = 1;        // Month 1..12
  int Hour = 0, Minute = 0, Second = 0, Hundredths = 0;
  int DayOfWeek = 0;                          // 0 = Sunday
};

// Milliseconds since 1970-01-01 00:00 local time, by the machine's clock.
int64_t ClockMs();
LocalTime Now();
LocalTime FromClockMs(int64_t localMs);
int64_t ToClockMs(const LocalTime& t);

// Lets the clock run from `t` on (offset), or stand still at `t` when frozen.
void SetClock(const LocalTime& t, bool frozen);
// Moves a frozen or running clock on by ms.
void AdvanceClock(int64_t ms);
// Back to the host's real time.
void ResetClock();

// Waits ms milliseconds of machine time, polling (ticks are delivered meanwhile). On a frozen
// clock it advances the clock by ms and returns at once.
void Delay(int ms);

}  // namespace pc
