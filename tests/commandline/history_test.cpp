// History: the rules of adding (newest not doubled, 17 entries, whole commands), recalling with
// Up / Down, and where the Alt-F8 window stands for every list length.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panels/program_state.h"
#include "screen/screen.h"
#include "shell/history.h"

namespace {

std::vector<std::string> Entries() {
  const auto& sh = panels::Program().Shell;
  std::vector<std::string> out;
  for (int i = 0; i < sh.HistCount; ++i) out.push_back(sh.History[i].Str());
  return out;
}

class History : public ::testing::Test {
 protected:
  void SetUp() override {
    panels::ResetProgram();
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
    panels::ResetProgram();
    for (const std::string& command : c.Added) shell::AddToHistory(command);
    EXPECT_EQ(Entries(), c.Expected) << c.Added.front().substr(0, 20);
    EXPECT_EQ(panels::Program().Shell.HistPos, 1);
  }
  panels::ResetProgram();
  std::vector<std::string> expected;
  for (int i = 1; i <= 18; ++i) shell::AddToHistory("cmd" + std::to_string(i));
  for (int i = 2; i <= 18; ++i) expected.push_back("cmd" + std::to_string(i));
  EXPECT_EQ(Entries(), expected);
}

TEST_F(History, UpAndDownWalkFromHistPos) {
  auto& sh = panels::Program().Shell;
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

TEST_F(History, WindowAndShadowStayOnThePage) {
  for (int rows : {20, 24, 25, 50})
  for (int all = 0; all <= 17; ++all) {
    int count = shell::HistoryEntriesShown(all, rows);
    EXPECT_EQ(count, rows >= 24 ? all : std::min(all, 13)) << rows;
    shell::HistoryLayout l = shell::LayoutHistory(count, rows);
    int h = count / 2;
    std::string what = std::to_string(count) + " entries, " + std::to_string(rows) + " rows";
    EXPECT_GE(l.Top, 0) << what;
    EXPECT_LE(l.Bottom + 1, rows - 1) << what;  // the shadow's row
    EXPECT_GT(l.FirstEntry, l.Top + 1) << what;          // below the top frame line
    EXPECT_GT(l.CancelRow, l.FirstEntry + count - 1) << what;
    EXPECT_LT(l.CancelRow + 1, l.Bottom - 1) << what;    // the button's shadow above the frame
    if (count < 16 && rows >= 25) {
      EXPECT_EQ(l.Top, 8 - h);
      EXPECT_EQ(l.Bottom, 16 + h);
      EXPECT_EQ(l.FirstEntry, 11 - h);
      EXPECT_EQ(l.CancelRow, 13 + h);
    }
  }
}

}  // namespace
