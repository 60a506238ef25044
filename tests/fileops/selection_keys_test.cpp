// The selection keys and the quick search, in the panel program over a real directory.
#include <gtest/gtest.h>

#include "tests/fileops/fixture.h"

namespace fotest {
namespace {

// Checks how the mask keys, Insert, grey star, Ctrl-C and the quick search change the marks and
// the cursor of one small listing. SetUp creates six files and a directory and starts the program
// on them, so every test begins idle with nothing marked. Keys go in through the simulated
// keyboard, and results are read from the active panel's counters and entries, or from screen
// cells where the text of an input field matters.
class SelectionKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sizes all differ, so a byte total tells which files are marked. With ".." and DOCS the
    // panel lists eight entries.
    pc.Root().File("SRC/readme.txt", 10);
    pc.Root().File("SRC/notes.txt", 20);
    pc.Root().File("SRC/rakefile", 30);
    pc.Root().File("SRC/abc", 1);
    pc.Root().File("SRC/ab.c", 2);
    pc.Root().File("SRC/ab.cc", 3);
    pc.Root().Dir("SRC/DOCS");
    ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\"));
  }
  // grey + or grey - with the field emptied and `mask` typed.
  void MaskKey(uint16_t key, const std::string& mask) {
    // The field opens with the last mask in it. Six Backspaces clear the masks used here, of which
    // the longest has five characters; a longer one would need more.
    pc.Keys({key, kBackspace, kBackspace, kBackspace, kBackspace, kBackspace, kBackspace});
    pc.Type(mask);
    pc.Keys({kEnter});
    ASSERT_TRUE(pc.Idle());
  }
  bool Selected(const std::string& name) {
    return pc.Active().Items[pc.IndexOf(name)].Selected == 1;
  }
  FileOpsPc pc;
};

TEST_F(SelectionKeys, GreyPlusSelectsFilesMatchingTheMask) {
  // Case counts, so "*.TXT" finds nothing among lower-case names. "a*" has no extension part and
  // takes abc but not ab.c, while "ab.c" does not take ab.cc.
  struct Case {
    const char* mask;
    std::vector<const char*> selected;
  } cases[] = {
      {"*.TXT", {}},
      {"*.txt", {"readme.txt", "notes.txt"}},
      {"a*", {"abc"}},
      {"ab.c", {"ab.c"}},
      {"*.*", {"readme.txt", "notes.txt", "rakefile", "abc", "ab.c", "ab.cc"}},
  };
  for (const Case& c : cases) {
    MaskKey(kGreyPlus, c.mask);
    // The count together with the names below fixes the exact set: an extra marked file would make
    // the count too high.
    EXPECT_EQ(pc.Active().SelCount, c.selected.size()) << c.mask;
    for (const char* name : c.selected) EXPECT_TRUE(Selected(name)) << c.mask << " " << name;
    EXPECT_FALSE(Selected("DOCS"));
    // Clearing the marks lets the next mask start from an empty selection, as grey plus adds to
    // what is already marked.
    MaskKey(kGreyMinus, "*.*");
    EXPECT_EQ(pc.Active().SelCount, 0);
  }
}

TEST_F(SelectionKeys, AnInvalidMaskSelectsNothingButIsRemembered) {
  MaskKey(kGreyPlus, "a\"b");
  EXPECT_EQ(pc.Active().SelCount, 0);
  EXPECT_EQ(pc.State().SelectMask.Str(), "a\"b");
  pc.Keys({kGreyPlus});
  ASSERT_TRUE(pc.Idle());
  // The fourth cell is blank, which shows that the field holds just the three remembered
  // characters.
  EXPECT_EQ(pc.Pc().RowRange(12, 34, 4), "a\"b ");
  pc.Keys({kEsc});
  ASSERT_TRUE(pc.Idle());
  EXPECT_EQ(pc.State().SelectMask.Str(), "a\"b");  // Esc changes nothing
}

TEST_F(SelectionKeys, GreyMinusLeavesOtherFilesAndDirectoriesSelected) {
  ASSERT_TRUE(pc.Mark({"DOCS", "readme.txt", "rakefile"}));
  MaskKey(kGreyMinus, "*.txt");
  EXPECT_TRUE(Selected("DOCS"));
  EXPECT_TRUE(Selected("rakefile"));
  EXPECT_FALSE(Selected("readme.txt"));
  EXPECT_EQ(pc.Active().SelCount, 2);
  // Only rakefile's 30 bytes remain; DOCS is still marked but adds nothing.
  EXPECT_EQ(pc.Active().SelBytes, 30);
}

TEST_F(SelectionKeys, InsertSkipsTheParentAndStaysOnTheLastEntry) {
  ASSERT_TRUE(pc.CursorTo(".."));
  pc.Keys({kInsert});
  ASSERT_TRUE(pc.Idle());
  EXPECT_EQ(pc.Active().SelCount, 0);
  // The parent is entry 1. Insert does not mark it, yet still steps down to entry 2.
  EXPECT_EQ(pc.Active().Cursor, 2);
  pc.Keys({0x4F00});  // End
  ASSERT_TRUE(pc.Idle());
  const int last = pc.Active().Count;
  pc.Keys({kInsert});
  ASSERT_TRUE(pc.Idle());
  // There is no entry below the last, so the cursor stays while the mark is still set.
  EXPECT_EQ(pc.Active().Cursor, last);
  EXPECT_EQ(pc.Active().SelCount, 1);
}

TEST_F(SelectionKeys, GreyStarInvertsAllButTheParent) {
  ASSERT_TRUE(pc.Mark({"DOCS", "abc"}));
  pc.Keys({kGreyStar});
  ASSERT_TRUE(pc.Idle());
  EXPECT_FALSE(Selected(".."));
  EXPECT_FALSE(Selected("DOCS"));
  EXPECT_FALSE(Selected("abc"));
  // Three entries stay unmarked: "..", DOCS and abc. Of eight, five are selected.
  EXPECT_EQ(pc.Active().SelCount, pc.Active().Count - 3);
}

TEST_F(SelectionKeys, CtrlCAgainstAPanelWithoutFilesSelectsEveryFile) {
  pc.Keys({kCtrlC});  // the other panel shows C:\, which holds only SRC
  ASSERT_TRUE(pc.Idle());
  // DirCount includes "..", so 8 - 2 leaves the six files, none of which has a partner in the
  // other panel.
  EXPECT_EQ(pc.Active().SelCount, pc.Active().Count - pc.Active().DirCount);
  EXPECT_FALSE(Selected("DOCS"));
}

TEST_F(SelectionKeys, QuickSearchFollowsTheTypedLettersAndRefusesADeadEnd) {
  const int top = pc.Active().Top;
  pc.Keys({kAltR});
  ASSERT_TRUE(pc.Idle());
  EXPECT_TRUE(pc.ScreenHas("Hladaj meno"));
  pc.Type("r");
  ASSERT_TRUE(pc.Idle());
  const int firstR = pc.Active().Cursor;
  // Either name is accepted, so the test does not depend on which of the two is listed first.
  EXPECT_TRUE(firstR == pc.IndexOf("readme.txt") || firstR == pc.IndexOf("rakefile"));
  pc.Type("e");
  ASSERT_TRUE(pc.Idle());
  EXPECT_EQ(pc.Active().Cursor, pc.IndexOf("readme.txt"));
  pc.Type("x");  // no name begins with "rex": the letter is taken back
  ASSERT_TRUE(pc.Idle());
  EXPECT_EQ(pc.Active().Cursor, pc.IndexOf("readme.txt"));
  // The blanks after "re" show that the refused letter has left the field too, not just the
  // search.
  EXPECT_EQ(pc.Pc().RowRange(19, 15, 4), "re  ");
  pc.Keys({kEnter});
  ASSERT_TRUE(pc.Idle());
  EXPECT_FALSE(pc.ScreenHas("Hladaj meno"));
  EXPECT_EQ(pc.Active().Cursor, pc.IndexOf("readme.txt"));
  // The whole listing fits in the panel, so the search has no reason to scroll it.
  EXPECT_EQ(pc.Active().Top, top);
}

}  // namespace
}  // namespace fotest
