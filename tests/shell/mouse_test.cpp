// Mouse clicks: the other panel, the active list in both kinds, the top row, the key bar, the
// corner cells without a button; and nothing while the panels are hidden.
#include <gtest/gtest.h>

#include "panels/program_state.h"
#include "pc/host_input.h"
#include "pc/testing/headless.h"
#include "shell/mouse_dispatch.h"
#include "shell/shell_state.h"
#include "tests/shell/fixture.h"

namespace kltest {
namespace {

using pc::testing::KeyFor;

void ManyFiles(ScratchDir& root, int n) {
  for (int i = 1; i <= n; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "g%02d.txt", i);
    root.File(name, static_cast<uint64_t>(i));
  }
}

TEST(Mouse, ClickOnTheOtherPanelMakesItActive) {
  PanelPc p;
  ManyFiles(p.Root(), 5);
  ASSERT_TRUE(p.Start());
  p.Click(60, 10);
  ASSERT_TRUE(p.Idle());
  EXPECT_EQ(p.Attr(41, 0), 0x30);
  EXPECT_EQ(p.Attr(1, 0), 0x1B);
  // Its cursor bar shows (while the button stayed down it may have followed the pointer).
  int bars = 0;
  for (int row = 3; row <= 7; ++row) bars += p.Attr(41, row) == 0x30;
  EXPECT_EQ(bars, 1);
  EXPECT_EQ(p.Attr(1, 3), 0x1B);
}

TEST(Mouse, ClickOnTheActiveListMovesTheCursor) {
  PanelPc p;
  ManyFiles(p.Root(), 40);
  ASSERT_TRUE(p.Start());
  // Middle column, first name row: entry Top + PanelPageLines + 1 = 18.
  p.Click(14, 3);
  ASSERT_TRUE(p.Idle());
  EXPECT_EQ(p.Attr(14, 3), 0x30);
  EXPECT_EQ(p.Attr(1, 3), 0x1B);
  EXPECT_EQ(p.Text(21, 1, 12), "g18      txt");
  // Third column past the last entry: cut to Count.
  p.Click(30, 19);
  ASSERT_TRUE(p.Idle());
  EXPECT_EQ(p.Text(21, 1, 12), "g40      txt");
  // Full listing: the row alone counts.
  p.Key(0x5E00);
  p.Key(KeyFor('v'));
  ASSERT_TRUE(p.Idle());
  p.Key(0x4700);  // Home
  p.Click(30, 7);
  ASSERT_TRUE(p.Idle());
  EXPECT_EQ(p.Text(21, 1, 12), "g05      txt");
  EXPECT_EQ(p.Attr(1, 7), 0x30);
}

TEST(Mouse, TopRowOpensTheDriveWindowOfTheActiveSide) {
  PanelPc p;
  ASSERT_TRUE(p.Start());
  p.Click(10, 0);
  ASSERT_TRUE(p.Idle());
  bool found = false;
  for (int row = 5; row <= 8; ++row) found |= p.Row(row).find("Nastav disk") != std::string::npos;
  EXPECT_TRUE(found);
  p.Key(0x011B);
  ASSERT_TRUE(p.Idle());
  // Above the other panel the click switches panels instead.
  p.Click(50, 0);
  ASSERT_TRUE(p.Idle());
  EXPECT_EQ(p.Attr(41, 0), 0x30);
}

bool ScreenHas(PanelPc& p, const std::string& text) {
  for (int row = 0; row < p.Rows(); ++row)
    if (p.Row(row).find(text) != std::string::npos) return true;
  return false;
}

// A press held over several passes acts once on the top row and the key bar.
TEST(Mouse, HeldPressOnTheTopRowOrKeyBarActsOnce) {
  PanelPc p;
  ManyFiles(p.Root(), 5);
  ASSERT_TRUE(p.Start());
  // Above the other panel: the first pass switches panels, the later ones open nothing.
  p.Pc().Mouse(50, 0, 1);
  ASSERT_TRUE(p.Idle());
  p.Pc().Mouse(51, 0, 1);
  ASSERT_TRUE(p.Idle());
  EXPECT_EQ(p.Attr(41, 0), 0x30);
  EXPECT_FALSE(ScreenHas(p, "Nastav disk"));
  p.Pc().Mouse(51, 0, 0);
  ASSERT_TRUE(p.Idle());
  // "F8 Zmaž" held, the window closed with Esc: it does not open again under the held button.
  p.Pc().Mouse(58, 24, 1);
  ASSERT_TRUE(p.WaitFor([&p] { return ScreenHas(p, "Mazanie"); }));
  p.Key(0x011B);
  p.Pc().Mouse(59, 24, 1);
  ASSERT_TRUE(p.Idle());
  EXPECT_FALSE(ScreenHas(p, "Mazanie"));
  p.Pc().Mouse(59, 24, 0);
}

// The click that chooses a dialog's button, still held when the window is gone, reaches nothing
// beneath it: "Zrušiť" of "Mazanie" lies over the right panel.
TEST(Mouse, PressHeldWhenADialogClosesDoesNotReachThePanels) {
  PanelPc p;
  ManyFiles(p.Root(), 5);
  ASSERT_TRUE(p.Start());
  p.Key(0x4200);  // F8
  ASSERT_TRUE(p.Idle());
  ASSERT_EQ(p.Text(12, 42, 6), "Zrušiť");
  p.Pc().Mouse(43, 12, 1);
  ASSERT_TRUE(p.WaitFor([&p] { return !ScreenHas(p, "Mazanie"); }));
  p.Pc().Mouse(44, 12, 1);
  ASSERT_TRUE(p.Idle());
  EXPECT_EQ(p.Attr(1, 0), 0x30) << "the left panel stays active";
  EXPECT_EQ(p.Attr(41, 0), 0x1B);
  p.Pc().Mouse(44, 12, 0);
  ASSERT_TRUE(p.Idle());
  EXPECT_TRUE(fs::exists(p.Root().Path() / "g01.txt"));
  // The next press acts again.
  p.Click(60, 10);
  ASSERT_TRUE(p.Idle());
  EXPECT_EQ(p.Attr(41, 0), 0x30);
}

// The command line is drawn again after a click, so what Enter would run is always shown.
TEST(Mouse, CommandLineStaysShownAfterAClick) {
  PanelPc p;
  ManyFiles(p.Root(), 5);
  ASSERT_TRUE(p.Start());
  p.Type("echo INVISIBLE");
  ASSERT_TRUE(p.Idle());
  p.Click(60, 10);  // the right panel becomes active: its path is the prompt
  ASSERT_TRUE(p.Idle());
  EXPECT_EQ(p.Text(23, 0, 17), "C:\\echo INVISIBLE");
  p.Click(14, 4);
  ASSERT_TRUE(p.Idle());
  EXPECT_EQ(p.Text(23, 0, 17), "C:\\echo INVISIBLE");
}

// The wheel moves the cursor of the panel under the pointer, three entries per notch, without
// making that panel active; over the user screen it does nothing.
TEST(Mouse, WheelMovesTheCursorOfThePanelUnderThePointer) {
  PanelPc p;
  ManyFiles(p.Root(), 30);
  ASSERT_TRUE(p.Start());
  auto& s = shell::Panels();
  auto waitFor = [&](auto cond) { return p.WaitFor([&] { return cond(); }); };
  p.MoveMouse(10, 8);
  ASSERT_TRUE(p.Idle());
  pc::MouseWheelMoved(1);
  EXPECT_TRUE(waitFor([&] { return s.Active().Cursor == 4; })) << s.Active().Cursor;
  pc::MouseWheelMoved(2);
  EXPECT_TRUE(waitFor([&] { return s.Active().Cursor == 10; })) << s.Active().Cursor;
  pc::MouseWheelMoved(-1);
  EXPECT_TRUE(waitFor([&] { return s.Active().Cursor == 7; })) << s.Active().Cursor;
  // Over the other panel: its cursor moves, the left one stays active where it was.
  p.MoveMouse(60, 8);
  ASSERT_TRUE(p.Idle());
  pc::MouseWheelMoved(1);
  EXPECT_TRUE(waitFor([&] { return s.Passive().Cursor == 4; })) << s.Passive().Cursor;
  EXPECT_EQ(s.ActiveSide, 0);
  EXPECT_EQ(s.Active().Cursor, 7);
  // The panels hidden: nothing moves.
  p.Key(0x180F);
  ASSERT_TRUE(p.Idle());
  pc::MouseWheelMoved(3);
  // The program takes the notches (and does nothing with them) before the panels come back.
  EXPECT_TRUE(waitFor([&] { return p.Pc().Host().MouseWheel.load() == 0; }));
  ASSERT_TRUE(p.Idle());
  p.Key(0x180F);
  ASSERT_TRUE(p.Idle());
  EXPECT_EQ(s.Passive().Cursor, 4);
  // Alt-F9 resets the driver: the wheel still works in 50 lines.
  p.Key(0x7000);
  ASSERT_TRUE(p.Idle());
  pc::MouseWheelMoved(1);
  EXPECT_TRUE(waitFor([&] { return s.Passive().Cursor == 7; })) << s.Passive().Cursor;
}

TEST(Mouse, KeyBarLabelsMapToTheirKeys) {
  PanelPc p;
  ASSERT_TRUE(p.Start());
  struct Case {
    int column;
    uint16_t key;
  } cases[] = {{0, 0x3B00},  {9, 0x3B00},  {10, 0x3D00}, {20, 0x3D00}, {21, 0x3F00},
               {32, 0x3F00}, {33, 0x4000}, {43, 0x4000}, {44, 0x4100}, {54, 0x4100},
               {55, 0x4200}, {63, 0x4200}, {64, 0},      {79, 0}};
  for (const Case& c : cases) EXPECT_EQ(shell::KeyBarKeyAt(c.column), c.key) << c.column;
}

TEST(Mouse, CornerWithoutButtonStartsTheSaverAndMovingEndsIt) {
  for (int row : {0, 24}) {
    PanelPc p;
    ManyFiles(p.Root(), 3);
    ASSERT_TRUE(p.Start());
    auto before = p.Pc().Screen();
    p.MoveMouse(79, row);
    // The saver has taken the pointer's place once its dark grey points are drawn.
    ASSERT_TRUE(p.WaitFor([&p] {
      int points = 0;
      for (int r = 0; r < 25; ++r)
        for (int col = 0; col < 80; ++col) points += p.Char(col, r) == '.' && p.Attr(col, r) == 0x08;
      return points >= 10;
    })) << row;
    ASSERT_TRUE(p.Idle());
    int blackCells = 0;
    for (int col = 0; col < 80; ++col) blackCells += p.Attr(col, 10) == 0 || p.Char(col, 10) == 0;
    EXPECT_GE(blackCells, 70) << row;
    p.MoveMouse(40, 12);
    ASSERT_TRUE(p.Idle());
    EXPECT_EQ(ScreenDiff(p.Pc().Screen(), before), "") << row;
  }
}

// The saver blanks the panels' frames.
bool SaverShown(PanelPc& p) { return p.Row(1).find("Meno") == std::string::npos; }

// A key ends the saver while the pointer still rests in the corner: it starts again only after
// the pointer has left the corner. The click that wakes the screen acts on nothing.
TEST(Mouse, CornerStartsTheSaverAgainOnlyAfterThePointerLeftIt) {
  PanelPc p;
  ManyFiles(p.Root(), 3);
  ASSERT_TRUE(p.Start());
  p.MoveMouse(79, 0);
  ASSERT_TRUE(p.WaitFor([&p] { return SaverShown(p); }));
  p.Key(0x5000);  // Down
  ASSERT_TRUE(p.Idle());
  EXPECT_FALSE(SaverShown(p));
  EXPECT_EQ(p.Attr(1, 4), 0x30) << "the key moved the cursor";
  p.MoveMouse(79, 0);  // another report in the corner: still resting there
  ASSERT_TRUE(p.Idle());
  EXPECT_FALSE(SaverShown(p));
  p.MoveMouse(78, 1);
  ASSERT_TRUE(p.Idle());
  p.MoveMouse(79, 24);
  ASSERT_TRUE(p.WaitFor([&p] { return SaverShown(p); }));
  ASSERT_TRUE(p.Idle());
  p.Pc().Mouse(60, 10, 1);
  p.Pc().Mouse(60, 10, 0);
  ASSERT_TRUE(p.Idle());
  EXPECT_FALSE(SaverShown(p));
  EXPECT_EQ(p.Attr(1, 0), 0x30) << "the waking click switched panels";
}

TEST(Mouse, ClicksDoNothingWhileThePanelsAreHidden) {
  PanelPc p;
  ManyFiles(p.Root(), 40);
  ASSERT_TRUE(p.Start());
  p.Key(0x180F);  // Ctrl-O
  ASSERT_TRUE(p.Idle());
  auto hidden = p.Pc().Screen();
  p.Click(60, 10);
  ASSERT_TRUE(p.Idle());
  p.Click(14, 3);
  ASSERT_TRUE(p.Idle());
  EXPECT_EQ(ScreenDiff(p.Pc().Screen(), hidden), "");
  p.Key(0x180F);
  ASSERT_TRUE(p.Idle());
  EXPECT_EQ(p.Attr(1, 0), 0x30);  // the left panel is still the active one
  EXPECT_EQ(p.Attr(1, 3), 0x30);
}

}  // namespace
}  // namespace kltest
