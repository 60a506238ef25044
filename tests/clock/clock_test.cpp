// The bottom-row clock with the machine's clock set: the cells DrawClock writes, which parts
// UpdateClock rewrites as the time moves on, and the 50-line screen.
#include <gtest/gtest.h>

#include <string>

#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/console.h"
#include "pc/machine.h"
#include "pc/program_parts.h"
#include "pc/testing/headless.h"
#include "screen/clock.h"
#include "screen/screen.h"

namespace {

namespace con = pc::console;

void SetTime(int hour, int minute) {
  pc::SetClock(pc::LocalTime{2024, 3, 14, hour, minute, 30, 0, 4}, true);
}

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override { StartMode(pc::kModeColor80); }
  void TearDown() override { pc::ResetClock(); }

  void StartMode(uint16_t mode) {
    con::TextMode(mode);
    pc::ResetProgram();
    screen::ReadScreenSize();
    lastRow_ = screen::Sizes().ScreenRows - 1;
    // The bottom row filled with '#', so every cell written shows.
    for (int x = 0; x < 80; ++x) {
      pc::M().Page()[2 * (80 * lastRow_ + x)] = '#';
      pc::M().Page()[2 * (80 * lastRow_ + x) + 1] = 0x1E;
    }
    con::GotoXY(12, 3);
    con::SetTextAttr(0x1F);
  }
  void MarkClockCells() {
    for (int x = 74; x <= 78; ++x) pc::M().Page()[2 * (80 * lastRow_ + x)] = '#';
  }
  std::string ClockCells() const { return pc_.RowRange(lastRow_, 74, 5); }

  pc::testing::HeadlessPc pc_;
  int lastRow_ = 24;
};

TEST_F(ClockTest, DrawClockWritesHourColonMinutes) {
  struct Case { int hour, minute; const char* cells; };
  const Case cases[] = {{9, 5, " 9:05"}, {0, 0, " 0:00"}, {23, 59, "23:59"}, {10, 10, "10:10"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cells);
    SetTime(c.hour, c.minute);
    screen::DrawClock();
    EXPECT_EQ(ClockCells(), c.cells);
    for (int x = 74; x <= 78; ++x) EXPECT_EQ(pc_.Attr(x, lastRow_), 0x70);
    EXPECT_EQ(pc_.RowRange(lastRow_, 73, 1), "#");
    EXPECT_EQ(pc_.RowRange(lastRow_, 79, 1), "#") << "the last column stays untouched";
    EXPECT_EQ(pc_.Attr(79, lastRow_), 0x1E);
    EXPECT_EQ(con::WhereX(), 12);
    EXPECT_EQ(con::WhereY(), 3);
    EXPECT_EQ(con::TextAttr(), 0x70) << "colours left black on light grey";
    EXPECT_EQ(screen::Clock().ShownHour, 0);
    EXPECT_EQ(screen::Clock().ShownMinute, 0);
    EXPECT_EQ(screen::Clock().ClockHour, c.hour);
    EXPECT_EQ(screen::Clock().ClockMinute, c.minute);
  }
}

TEST_F(ClockTest, UpdateClockRewritesOnlyTheChangedPart) {
  // Before each step the five cells are marked '#'; what UpdateClock wrote replaces a mark.
  struct Step { int hour, minute; const char* cells; };
  const Step steps[] = {
      {9, 59, " 9#59"},   // both differ from the start's 0:00; the colon is DrawClock's
      {10, 0, "10#00"},   // 9:59 -> 10:00 rewrites both parts
      {10, 1, "###01"},   // only the minutes
      {10, 1, "#####"},   // nothing changed
      {11, 1, "11###"},   // only the hour
      {0, 1, " 0###"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.hour) + ":" + std::to_string(s.minute));
    MarkClockCells();
    SetTime(s.hour, s.minute);
    screen::UpdateClock();
    EXPECT_EQ(ClockCells(), s.cells);
    EXPECT_EQ(screen::Clock().ShownHour, s.hour);
    EXPECT_EQ(screen::Clock().ShownMinute, s.minute);
    EXPECT_EQ(con::WhereX(), 12);
    EXPECT_EQ(con::WhereY(), 3);
  }
  EXPECT_EQ(con::TextAttr(), 0x07) << "UpdateClock leaves light grey on black";
  EXPECT_FALSE(pc::CursorHidden());
}

TEST_F(ClockTest, FiftyLineModePutsClockOnRowFifty) {
  StartMode(pc::kMode50Lines);
  ASSERT_EQ(screen::Sizes().ScreenRows, 50);
  SetTime(9, 5);
  screen::DrawClock();
  EXPECT_EQ(pc_.RowRange(49, 74, 5), " 9:05");
  EXPECT_EQ(pc_.RowRange(24, 74, 5), "     ");
  MarkClockCells();
  SetTime(9, 6);
  screen::UpdateClock();
  EXPECT_EQ(pc_.RowRange(49, 74, 5), " 9#06");
}

}  // namespace
