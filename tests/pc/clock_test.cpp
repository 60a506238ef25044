// The machine clock: frozen and offset time, calendar conversions, timed waits.
#include "pc/clock.h"

#include "machine_fixture.h"

namespace pc {
namespace {

using ClockTest = MachineTest;

TEST_F(ClockTest, ConversionsRoundTrip) {
  // Weekdays count from Sunday as 0, so 1 January 1980, a Tuesday, is 2. The other rows take a
  // leap day at its last hundredth and 19 January 2038 03:14:08, which read as UTC is 2^31 seconds
  // after 1970, one more than a signed 32-bit count holds.
  const LocalTime cases[] = {
      {1980, 1, 1, 0, 0, 0, 0, 2},
      {2024, 2, 29, 23, 59, 59, 99, 4},
      {2038, 1, 19, 3, 14, 8, 50, 2},
  };
  for (const LocalTime& t : cases) {
    LocalTime back = FromClockMs(ToClockMs(t));
    EXPECT_EQ(back.Year, t.Year);
    EXPECT_EQ(back.Month, t.Month);
    EXPECT_EQ(back.Day, t.Day);
    EXPECT_EQ(back.Hour, t.Hour);
    EXPECT_EQ(back.Minute, t.Minute);
    EXPECT_EQ(back.Second, t.Second);
    EXPECT_EQ(back.Hundredths, t.Hundredths);
    EXPECT_EQ(back.DayOfWeek, t.DayOfWeek) << t.Year;
  }
}

TEST_F(ClockTest, FrozenClockStandsAndAdvancesOnRequest) {
  // The weekday passed here is 0, yet Now() must report 5, so it has to come from the date.
  SetClock(LocalTime{2024, 3, 15, 9, 5, 0, 0, 0}, true);
  int64_t start = ClockMs();
  EXPECT_EQ(Now().Hour, 9);
  EXPECT_EQ(Now().Minute, 5);
  EXPECT_EQ(Now().DayOfWeek, 5);  // a Friday
  Delay(1500);                    // advances a frozen clock at once
  EXPECT_EQ(ClockMs(), start + 1500);
  AdvanceClock(60000);
  EXPECT_EQ(Now().Minute, 6);
}

TEST_F(ClockTest, RunningClockKeepsItsOffset) {
  SetClock(LocalTime{2001, 5, 6, 7, 8, 9, 0, 0}, false);
  LocalTime t = Now();
  EXPECT_EQ(t.Year, 2001);
  EXPECT_EQ(t.Hour, 7);
  int64_t before = ClockMs();
  Delay(30);
  // Only a lower bound is checked, since a real wait may overrun.
  EXPECT_GE(ClockMs() - before, 30);
  ResetClock();
  EXPECT_GT(Now().Year, 2020);
}

}  // namespace
}  // namespace pc
