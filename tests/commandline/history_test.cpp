// History: the rules of adding (newest not doubled, 17 entries, whole commands), recalling with
// Up / Down, and where the Alt-F8 window stands for every list length.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "panels/program_state.h"
#include "screen/screen.h"
#include "shell/history.h"
#include "shell/shell_state.h"
#include "tests/shell/fixture.h"

namespace {

std::vector<std::string> Entries() {
  const auto& sh = shell::Shell();
  std::vector<std::string> out;
  for (int i = 0; i < sh.HistCount; ++i) out.push_back(sh.History[i].Str());
  return out;
}

class History : public ::testing::Test {
 protected:
  void SetUp() override {
    shell::ResetShell();
    screen::Sizes().ScreenColumns = 80;
    screen::Sizes().ScreenRows = 25;
  }
};

TEST_F(History, AddingKeepsSeventeenWholeCommands) {
  const std::string longest(255, 'x');
  struct Case {
    std::vector<std::string> Added;
    std::vector<std::string> Expected;
  } cases[] = {
      {{"dir", "dir"}, {"dir"}},
      {{"dir", "ls", "dir"}, {"dir", "ls", "dir"}},
      // kept whole: cut to 12 it would remove the whole directory when run again
      {{"rm -r olddir/sub"}, {"rm -r olddir/sub"}},
      {{"echo 123456789012345", "echo 123456789012345"}, {"echo 123456789012345"}},
      {{"echo 123456789012345", "echo 1234567890"}, {"echo 123456789012345", "echo 1234567890"}},
      {{longest}, {longest}},
  };
  for (const Case& c : cases) {
    shell::ResetShell();
    for (const std::string& command : c.Added) shell::AddToHistory(command);
    EXPECT_EQ(Entries(), c.Expected) << c.Added.front().substr(0, 20);
    EXPECT_EQ(shell::Shell().HistPos, 1);
  }
  shell::ResetShell();
  std::vector<std::string> expected;
  for (int i = 1; i <= 18; ++i) shell::AddToHistory("cmd" + std::to_string(i));
  for (int i = 2; i <= 18; ++i) expected.push_back("cmd" + std::to_string(i));
  EXPECT_EQ(Entries(), expected);
}

TEST_F(History, UpAndDownWalkFromHistPos) {
  auto& sh = shell::Shell();
  shell::RecallHistoryUp();
  shell::RecallHistoryDown();
  EXPECT_EQ(sh.CmdLen, 0);  // nothing to recall
  for (const char* c : {"one", "two", "three"}) shell::AddToHistory(c);
  struct Step {
    bool Up;
    const char* Line;
    int Pos;
  } steps[] = {
      {true, "", 1},  {false, "two", 2}, {false, "three", 3}, {false, "three", 3},
      {true, "two", 2}, {true, "one", 1}, {true, "one", 1},
  };
  for (const Step& s : steps) {
    if (s.Up) shell::RecallHistoryUp();
    else shell::RecallHistoryDown();
    EXPECT_EQ(sh.CmdLine.Str(), s.Line);
    EXPECT_EQ(sh.CmdLen, sh.CmdLine.Len);
    EXPECT_EQ(sh.HistPos, s.Pos);
  }
  // A position beyond the list (from a foreign state file) comes back to the newest entry.
  sh.HistPos = 200;
  shell::RecallHistoryUp();
  EXPECT_EQ(sh.CmdLine.Str(), "three");
  EXPECT_EQ(sh.HistPos, 3);
  // A recalled short line after a long scrolled one is shown from its start.
  sh.CmdScroll = 40;
  shell::RecallHistoryUp();
  EXPECT_EQ(sh.CmdScroll, 1);
}

// A command typed and run: the program hands it over and is started again.
::testing::AssertionResult RunTyped(kltest::PanelPc& p, const std::string& line) {
  p.Type(line);
  p.Key(0x1C0D);
  if (!p.WaitExit().has_value()) return ::testing::AssertionFailure() << "no hand-off of " << line;
  if (!p.Restart(2)) return ::testing::AssertionFailure() << "no restart after " << line;
  return ::testing::AssertionSuccess();
}

std::string PageText(const kltest::PanelPc& p, int rows) {
  std::string shown;
  for (int row = 0; row < rows; ++row) shown += p.Row(row) + "\n";
  return shown;
}

// Where the Alt-F8 window's rows are on the page: its title, the "Zrušiť" button and the
// frame's bottom line (-1 for what is not there).
struct HistoryWindowRows {
  int Title = -1;
  int Cancel = -1;
  int FrameBottom = -1;
};

HistoryWindowRows FindHistoryWindow(const kltest::PanelPc& p, int rows, int frameColumn) {
  constexpr uint8_t kBottomLeft = 0xC8;
  HistoryWindowRows w;
  for (int row = 0; row < rows; ++row) {
    if (w.Title < 0 && p.Row(row).find("Spustene subory") != std::string::npos) w.Title = row;
    if (w.Title >= 0 && w.Cancel < 0 && p.Row(row).find("Zrušiť") != std::string::npos) w.Cancel = row;
    if (w.Title >= 0 && w.FrameBottom < 0 && p.Char(frameColumn, row) == kBottomLeft) w.FrameBottom = row;
  }
  return w;
}

// The commands the window lists between its title and its button, each cut to `length`.
std::vector<std::string> ListedCommands(const kltest::PanelPc& p, const HistoryWindowRows& w,
                                        int left, int right, size_t length) {
  std::vector<std::string> rows;
  for (int row = w.Title + 1; row < w.Cancel; ++row) {
    const std::string inside = p.Text(row, left + 1, right - left - 1);
    const auto at = inside.find("echo h");
    if (at != std::string::npos) rows.push_back(inside.substr(at, length));
  }
  return rows;
}

// The Alt-F8 window in the running program, for every length of the list and page heights from
// 20 to 50 rows: the frame and its shadow on the page, the newest entries that fit in order under
// the title, "Zrušiť" below them with its shadow above the bottom frame line; on a page of 25
// rows or more a list of up to 15 entries stands in rows 8 - n/2 to 16 + n/2.
TEST(HistoryWindow, FrameEntriesAndShadowStayOnThePage) {
  struct Page {
    kltest::PanelOptions options;
    int rows;
  } pages[] = {
      {{.NormalRows = 20}, 20},
      {{.NormalRows = 24}, 24},
      {{}, 25},
      {{.FiftyLines = true}, 50},
  };
  constexpr uint8_t kTopLeft = 0xC9, kShadow = 0x07;
  constexpr int kLeft = 25, kRight = 55, kFrame = kLeft + 3;
  for (const Page& page : pages) {
    kltest::PanelPc p;
    ASSERT_TRUE(p.Start(page.options));
    ASSERT_EQ(p.Rows(), page.rows);
    std::vector<std::string> launched;
    for (int count = 1; count <= 17; ++count) {
      const std::string what = std::to_string(count) + " entries, " + std::to_string(page.rows) + " rows";
      SCOPED_TRACE(what);
      launched.push_back("echo h" + std::to_string(100 + count));
      ASSERT_TRUE(RunTyped(p, launched.back()));
      p.Key(0x6F00);
      ASSERT_TRUE(p.Idle());
      // The window: a blank row, the frame (three cells in) with the title, the entries, the
      // button, the frame's bottom line, a blank row; its shadow under it and to its right.
      const HistoryWindowRows w = FindHistoryWindow(p, page.rows, kFrame);
      const int title = w.Title, frameBottom = w.FrameBottom, cancel = w.Cancel;
      SCOPED_TRACE(PageText(p, page.rows));
      ASSERT_GE(title, 1) << "no window with its blank top row";
      const int top = title - 1, bottom = frameBottom + 1;
      ASSERT_GT(cancel, title);
      ASSERT_GT(frameBottom, cancel + 1) << "the button's shadow must stand above the bottom line";
      EXPECT_EQ(p.Char(kFrame, title), kTopLeft);
      ASSERT_LE(bottom + 1, page.rows - 1) << "the shadow row is off the page";
      // (The toolkit keeps the first 25 rows of the page under its windows, and shades there.)
      if (bottom + 1 < 25) {
        EXPECT_EQ(p.Attr(kLeft + 2, bottom + 1), kShadow);
      }
      EXPECT_EQ(p.Attr(kRight + 1, top + 1), kShadow);
      // The entries: the newest that fit (every one from 24 rows on), oldest first, one a row.
      const std::vector<std::string> rows = ListedCommands(p, w, kLeft, kRight, launched[0].size());
      const size_t fit = page.rows >= 24 ? launched.size() : std::min<size_t>(launched.size(), 13);
      EXPECT_EQ(rows, std::vector<std::string>(launched.end() - static_cast<long>(fit), launched.end()));
      if (page.rows >= 25 && count < 16) {
        EXPECT_EQ(top, 8 - count / 2);
        EXPECT_EQ(bottom, 16 + count / 2);
        EXPECT_EQ(cancel, 13 + count / 2);
      }
      p.Key(0x011B);
      ASSERT_TRUE(p.Idle());
    }
  }
}

// The characters and colours of the page's first `rows` rows, row by row.
using PageCells = std::vector<std::pair<uint8_t, uint8_t>>;

PageCells CellsOf(const kltest::PanelPc& p, int rows) {
  PageCells cells;
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < 80; ++column) cells.emplace_back(p.Char(column, row), p.Attr(column, row));
  return cells;
}

// How many cells differ from `before`; the first one is reported as a failure.
int CellsDiffering(const kltest::PanelPc& p, const PageCells& before, int rows) {
  int differing = 0;
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < 80; ++column)
      if (std::make_pair(p.Char(column, row), p.Attr(column, row)) !=
              before[static_cast<size_t>(row * 80 + column)] &&
          differing++ == 0)
        ADD_FAILURE() << "after Esc the page differs first at column " << column << " row " << row;
  return differing;
}

// In 50-line mode (started in it, or switched to it with Alt-F9) the Alt-F8 window of 16 or 17
// entries ends on row 24, so its shadow falls on row 25: the bottom strip and the right strip's
// last cells are shaded there, keeping their characters, and Esc puts every row of the page back.
TEST(HistoryWindow, ShadowOnRow25AndEveryRowBackIn50Lines) {
  struct Case {
    const char* how;
    bool startIn50;
    int entries;
  } cases[] = {
      {"started in 50 lines", true, 16},
      {"started in 50 lines", true, 17},
      {"switched with Alt-F9", false, 16},
      {"switched with Alt-F9", false, 17},
  };
  constexpr uint8_t kBottomLeft = 0xC8, kShadow = 0x07;
  constexpr int kLeft = 25, kRight = 55, kFrame = kLeft + 3, kRows = 50;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.how) + ", " + std::to_string(c.entries) + " entries");
    kltest::PanelOptions options;
    options.FiftyLines = c.startIn50;
    kltest::PanelPc p;
    ASSERT_TRUE(p.Start(options));
    for (int count = 1; count <= c.entries; ++count)
      ASSERT_TRUE(RunTyped(p, "echo h" + std::to_string(100 + count)));
    if (!c.startIn50) {
      p.Key(0x7000);
      ASSERT_TRUE(p.Idle());
    }
    ASSERT_EQ(p.Rows(), kRows);
    const PageCells before = CellsOf(p, kRows);
    auto was = [&](int column, int row) { return before[static_cast<size_t>(row * 80 + column)]; };

    p.Key(0x6F00);
    ASSERT_TRUE(p.Idle());
    int frameBottom = -1;
    for (int row = 0; row < kRows && frameBottom < 0; ++row)
      if (p.Char(kFrame, row) == kBottomLeft) frameBottom = row;
    ASSERT_EQ(frameBottom + 1, 24) << "the window ends on row 24";
    constexpr int kShadowRow = 25;
    for (int column = kLeft + 2; column <= kRight + 2; ++column) {
      EXPECT_EQ(p.Attr(column, kShadowRow), kShadow) << "bottom shadow, column " << column;
      EXPECT_EQ(p.Char(column, kShadowRow), was(column, kShadowRow).first) << "column " << column;
    }
    for (int column = kRight + 1; column <= kRight + 2; ++column)
      for (int row = 22; row <= kShadowRow; ++row)
        EXPECT_EQ(p.Attr(column, row), kShadow) << "right shadow, column " << column << " row " << row;
    for (int column : {kLeft, kLeft + 1})
      EXPECT_EQ(std::make_pair(p.Char(column, kShadowRow), p.Attr(column, kShadowRow)), was(column, kShadowRow));
    for (int column = 0; column < 80; ++column)
      EXPECT_EQ(std::make_pair(p.Char(column, kShadowRow + 1), p.Attr(column, kShadowRow + 1)),
                was(column, kShadowRow + 1)) << "row 26 stays as it was, column " << column;

    p.Key(0x011B);
    ASSERT_TRUE(p.Idle());
    EXPECT_EQ(CellsDiffering(p, before, kRows), 0) << "cells not put back after Esc";
  }
}

}  // namespace
