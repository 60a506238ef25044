// The screen saver: the point steps and where points may stand, then whole runs in a headless
// program with a frozen clock whose ticks the test releases: the borrowed vector, the chained
// previous tick handler, what ends the saver, and the screen and vectors afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/console.h"
#include "pc/host_input.h"
#include "pc/machine.h"
#include "pc/program_parts.h"
#include "pc/testing/headless.h"
#include "screen/mouse.h"
#include "screen/saver.h"
#include "screen/screen.h"

namespace {

namespace con = pc::console;
using pc::testing::HeadlessPc;
using pc::testing::KeyFor;

uint8_t CharAt(int x, int y) { return pc::M().Page()[2 * (80 * y + x)]; }
uint8_t AttrAt(int x, int y) { return pc::M().Page()[2 * (80 * y + x) + 1]; }

void StartScreen(uint16_t mode) {
  con::TextMode(mode);
  pc::ResetProgram();
  screen::ReadScreenSize();
}

TEST(SaverPoints, StepThroughFivePicturesThenMove) {
  HeadlessPc pc;
  StartScreen(pc::kModeColor80);
  con::SetTextAttr(0x00);
  screen::SaverPoint& p = screen::Saver().SaverPoints[4];
  p = {10, 5, 1};  // console cell (10, 5) = page cell (9, 4)
  struct Picture { uint8_t ch, attr; };
  const Picture pictures[] = {{46, 0x0A}, {249, 0x07}, {4, 0x07}, {42, 0x0F}, {15, 0x0F}};
  for (int step = 0; step < 5; ++step) {
    SCOPED_TRACE(step);
    screen::AnimatePoint(5);
    EXPECT_EQ(CharAt(9, 4), pictures[step].ch);
    EXPECT_EQ(AttrAt(9, 4), pictures[step].attr);
    EXPECT_EQ(p.State, step + 2);
    EXPECT_FALSE(screen::Saver().PointRelocated);
  }
  screen::Saver().RandSeed = 12345;
  screen::AnimatePoint(5);
  EXPECT_TRUE(screen::Saver().PointRelocated);
  EXPECT_EQ(p.State, 1);
  if (p.X != 10 || p.Y != 5) {
    EXPECT_EQ(CharAt(9, 4), ' ');
    EXPECT_EQ(AttrAt(9, 4), 0x00);
  }
  EXPECT_EQ(CharAt(p.X - 1, p.Y - 1), 46);
  EXPECT_EQ(AttrAt(p.X - 1, p.Y - 1), 0x08);
}

TEST(SaverPoints, NeverInTheLastRowOrColumn) {
  HeadlessPc pc;
  for (uint16_t mode : {pc::kModeColor80, pc::kMode50Lines}) {
    StartScreen(mode);
    const int columns = screen::Sizes().ScreenColumns;
    const int rows = screen::Sizes().ScreenRows;
    screen::Saver().RandSeed = 777;
    int minX = 1000, maxX = 0, minY = 1000, maxY = 0;
    for (int i = 0; i < 20000; ++i) {
      screen::RelocatePoint(static_cast<uint8_t>(i % 20 + 1));
      const screen::SaverPoint& p = screen::Saver().SaverPoints[i % 20];
      minX = std::min<int>(minX, p.X);
      maxX = std::max<int>(maxX, p.X);
      minY = std::min<int>(minY, p.Y);
      maxY = std::max<int>(maxY, p.Y);
      ASSERT_EQ(p.State, 1);
    }
    EXPECT_EQ(minX, 1);
    EXPECT_EQ(maxX, columns - 1);
    EXPECT_EQ(minY, 1);
    EXPECT_EQ(maxY, rows - 1) << "rows " << rows;
  }
}

// A saver run in a headless program. The clock is frozen; ticks come when the test moves it on.
class SaverRun : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::SetClock(pc::LocalTime{2024, 3, 14, 9, 5, 30, 0, 4}, true);
    uint8_t* page = pc::M().Page();
    for (int i = 0; i < 8000; ++i) page[i] = static_cast<uint8_t>(i * 7 + 3);
    std::memcpy(before_, page, sizeof before_);
    // Two vectors above 80h in use, so the first free one is 83h.
    pc::SetVector(0x81, pc::FarPtr{0x1234, 0x5678});
    pc::SetVector(0x82, pc::FarPtr{0x0001, 0x0000});
  }
  void TearDown() override { pc::ResetClock(); }

  static std::vector<pc::FarPtr> VectorTable() {
    std::vector<pc::FarPtr> table;
    for (int n = 0; n < 256; ++n) table.push_back(pc::GetVector(static_cast<uint8_t>(n)));
    return table;
  }

  // The program: a previous tick handler that counts, then saver runs, each ended by a key that
  // is then read, the last key left waiting. The vector table is noted before and after each run
  // (the runner unhooks host handlers when the program ends).
  void Start(int runs, bool mouse) {
    pc::SetMouseAvailable(mouse);
    afterRuns_.clear();
    pc_.Start([this, runs, mouse](const pc::ProgramArgs&) {
      pc::ResetProgram();
      screen::ReadScreenSize();
      if (mouse) screen::MouseDetect();
      oldTick_ = pc::RegisterHostHandler([this] { previousTicks_++; });
      pc::SetVector(0x1C, oldTick_);
      tableBefore_ = VectorTable();
      con::GotoXY(7, 9);
      con::SetTextAttr(0x1E);
      for (int i = 0; i < runs; ++i) {
        if (i > 0) con::ReadKey();
        screen::ScreenSaver();
        afterRuns_.push_back(VectorTable());
      }
      endColumn_ = con::WhereX();
      endRow_ = con::WhereY();
      endAttr_ = con::TextAttr();
      endCursorHidden_ = pc::CursorHidden();
    });
  }

  // After the program ended: every run left the vector table as it found it.
  void ExpectVectorsBack(int runs) {
    ASSERT_EQ(afterRuns_.size(), static_cast<size_t>(runs));
    for (const auto& table : afterRuns_)
      for (int n = 0; n < 256; ++n) EXPECT_EQ(table[n], tableBefore_[n]) << "vector " << n;
  }

  // Moves the clock on by about `ticks` ticks and waits until the program has polled again.
  void Ticks(int ticks) {
    auto& host = pc_.Machine().Host();
    pc::AdvanceClock(ticks * 55 + 1);
    const uint32_t seq = host.IdleSeq.load();
    pc::WakeProgram();
    for (int i = 0; i < 5000 && host.IdleSeq.load() < seq + 2 && pc_.Running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(pc_.WaitIdle());
  }

  bool ScreenBack() const { return std::memcmp(before_, pc::M().Page(), sizeof before_) == 0; }

  // Every cell of the visible page is black, apart from points off the last row and column.
  void ExpectSaverScreen(int rows) {
    int points = 0;
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < 80; ++x) {
        if (CharAt(x, y) == 0 && AttrAt(x, y) == 0) continue;
        if (CharAt(x, y) == ' ' && AttrAt(x, y) == 0) continue;  // a point that moved away
        ++points;
        EXPECT_LT(x, 79) << "point in the last column";
        EXPECT_LT(y, rows - 1) << "point in the last row";
      }
    EXPECT_GE(points, 1);
    EXPECT_LE(points, 20);
  }

  HeadlessPc pc_;
  uint8_t before_[8000] = {};
  pc::FarPtr oldTick_;
  std::atomic<int> previousTicks_{0};
  std::vector<pc::FarPtr> tableBefore_;
  std::vector<std::vector<pc::FarPtr>> afterRuns_;
  uint8_t endColumn_ = 0, endRow_ = 0, endAttr_ = 0;
  bool endCursorHidden_ = true;
};

TEST_F(SaverRun, KeyEndsItAndStaysWaiting) {
  Start(1, false);
  ASSERT_TRUE(pc_.WaitIdle());
  EXPECT_EQ(pc::GetVector(0x83), oldTick_) << "previous handler in the first free vector";
  EXPECT_NE(pc::GetVector(0x1C), oldTick_);
  EXPECT_TRUE(pc::GetVector(0x84).IsNull());
  EXPECT_TRUE(pc::CursorHidden());
  ExpectSaverScreen(25);
  for (int i = 0; i < 15; ++i) Ticks(10);
  ExpectSaverScreen(25);
  EXPECT_GE(previousTicks_.load(), 100) << "the previous tick handler is still called";

  pc_.Key(KeyFor('x'));
  ASSERT_TRUE(pc_.WaitExit().has_value());
  EXPECT_TRUE(ScreenBack());
  ExpectVectorsBack(1);
  EXPECT_EQ(afterRuns_[0][0x1C], oldTick_);
  EXPECT_TRUE(afterRuns_[0][0x83].IsNull());
  ASSERT_EQ(pc::KeyboardPending(), 1) << "the key that ended the saver waits";
  EXPECT_EQ(pc::PeekKey(), KeyFor('x'));
  EXPECT_EQ(endColumn_, 7);
  EXPECT_EQ(endRow_, 9);
  EXPECT_EQ(endAttr_, 0x1E);
  EXPECT_FALSE(endCursorHidden_);
}

TEST_F(SaverRun, SecondRunBorrowsTheSameVector) {
  Start(2, false);
  ASSERT_TRUE(pc_.WaitIdle());
  EXPECT_EQ(pc::GetVector(0x83), oldTick_);
  pc_.Key(KeyFor('a'));
  ASSERT_TRUE(pc_.WaitIdle());
  EXPECT_TRUE(pc_.Running());
  EXPECT_EQ(pc::GetVector(0x83), oldTick_);
  EXPECT_TRUE(pc::GetVector(0x84).IsNull());
  EXPECT_FALSE(pc::GetVector(0x1C) == oldTick_);
  pc_.Key(KeyFor('b'));
  ASSERT_TRUE(pc_.WaitExit().has_value());
  EXPECT_TRUE(ScreenBack());
  ExpectVectorsBack(2);
}

TEST_F(SaverRun, FiftyLineScreenComesBackWhole) {
  pc::SetVideoMode(pc::kMode50Lines);
  uint8_t* page = pc::M().Page();
  for (int i = 0; i < 8000; ++i) page[i] = static_cast<uint8_t>(i * 5 + 1);
  std::memcpy(before_, page, sizeof before_);
  Start(1, false);
  ASSERT_TRUE(pc_.WaitIdle());
  ExpectSaverScreen(50);
  for (int i = 0; i < 10; ++i) Ticks(4);
  ExpectSaverScreen(50);
  pc_.Key(KeyFor('q'));
  ASSERT_TRUE(pc_.WaitExit().has_value());
  EXPECT_TRUE(ScreenBack());
}

TEST_F(SaverRun, MouseMoveOrPressEndsIt) {
  struct Case { const char* name; uint16_t column, row, buttons; };
  const Case cases[] = {{"Move", 10, 3, 0}, {"Press", 40, 12, 1}, {"MoveDown", 40, 13, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(1, true);
    ASSERT_TRUE(pc_.WaitIdle());
    Ticks(2);
    EXPECT_TRUE(pc_.Running()) << "the pointer rests in the middle after the detection";
    pc_.Mouse(c.column, c.row, c.buttons);
    ASSERT_TRUE(pc_.WaitExit().has_value());
    EXPECT_TRUE(ScreenBack());
    EXPECT_EQ(pc::KeyboardPending(), 0);
    ExpectVectorsBack(1);
    pc_.Mouse(40, 12, 0);
  }
}

TEST_F(SaverRun, WithoutMouseOnlyAKeyEndsIt) {
  Start(1, false);
  ASSERT_TRUE(pc_.WaitIdle());
  pc_.Mouse(3, 3, 1);
  Ticks(2);
  EXPECT_TRUE(pc_.Running());
  pc_.Key(KeyFor('k'));
  ASSERT_TRUE(pc_.WaitExit().has_value());
  EXPECT_TRUE(ScreenBack());
}

TEST_F(SaverRun, EveryVectorTakenStillAnimatesAndChangesNone) {
  for (int n = 0x81; n <= 0xFF; ++n)
    if (pc::GetVector(static_cast<uint8_t>(n)).IsNull())
      pc::SetVector(static_cast<uint8_t>(n), pc::FarPtr{static_cast<uint16_t>(n), 0xC000});

  Start(1, false);
  ASSERT_TRUE(pc_.WaitIdle());
  // Some point leaves the dark grey dot within a few ticks.
  bool animated = false;
  for (int i = 0; i < 40 && !animated; ++i) {
    Ticks(1);
    for (int cell = 0; cell < 2000 && !animated; ++cell) {
      const uint8_t attr = pc::M().Page()[cell * 2 + 1];
      animated = attr == 0x0A || attr == 0x07 || attr == 0x0F;
    }
  }
  EXPECT_TRUE(animated);
  const std::vector<pc::FarPtr> during = VectorTable();
  for (int n = 0; n < 256; ++n) EXPECT_EQ(during[n], tableBefore_[n]) << "vector " << n;
  EXPECT_GT(previousTicks_.load(), 0);
  pc_.Key(KeyFor('z'));
  ASSERT_TRUE(pc_.WaitExit().has_value());
  EXPECT_TRUE(ScreenBack());
  ExpectVectorsBack(1);
}

}  // namespace
