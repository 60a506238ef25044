// Drawing details on the page: the status row of files, directories and selections, selected
// entries in both panels, sizes past 32 bits, the path lines and the prompt of long paths.
#include <gtest/gtest.h>

#include "panels/program_state.h"
#include "pc/testing/headless.h"
#include "shell/shell_state.h"
#include "tests/shell/fixture.h"

namespace kltest {
namespace {

using pc::testing::KeyFor;

// Marks entries of the active panel as the selection keys will (the program is idle).
void Select(std::initializer_list<int> indices) {
  panels::ProgramState& s = shell::Panels();
  panels::EntryArray& e = s.Active().Items;
  for (int i : indices) {
    e[static_cast<size_t>(i)].Selected = 1;
    s.Active().SelCount++;
    s.Active().SelBytes += e[static_cast<size_t>(i)].Size;
  }
}

TEST(Drawing, SelectedEntriesAndTheSelectionTotal) {
  PanelPc p;
  p.Root().File("a.txt", 1000);
  p.Root().File("b.txt", 2000);
  p.Root().File("c.txt", 30000);
  p.Root().File("d.txt", 1);
  ASSERT_TRUE(p.Start());
  Select({1, 2, 3});
  p.Key(0x5000);  // Down: the cursor on b.txt, the list redrawn
  ASSERT_TRUE(p.Idle());
  EXPECT_EQ(p.Text(21, 0, 40), "║   33,000 b v    3 oznacenych suboroch║");
  EXPECT_EQ(p.Attr(1, 21), 0x1E);
  EXPECT_EQ(p.Attr(1, 3), 0x1E);  // selected: yellow on blue
  EXPECT_EQ(p.Attr(1, 4), 0x4E);  // selected under the cursor: yellow on red
  EXPECT_EQ(p.Attr(1, 6), 0x1B);
  // The same in the full listing.
  p.Key(0x5E00);
  p.Key(KeyFor('v'));
  ASSERT_TRUE(p.Idle());
  EXPECT_EQ(p.Text(21, 0, 40), "║   33,000 b v    3 oznacenych suboroch║");
  EXPECT_EQ(p.Attr(14, 4), 0x4E);
  EXPECT_EQ(p.Attr(13, 4), 0x1B);  // the separator keeps the frame colours
  // In the passive brief panel the selected cursor entry still shows yellow on red.
  p.Key(0x5E00);
  p.Key(KeyFor('s'));
  p.Key(0x0F09);
  ASSERT_TRUE(p.Idle());
  EXPECT_EQ(p.Attr(1, 4), 0x4E);
  EXPECT_EQ(p.Attr(1, 3), 0x1E);
}

TEST(Drawing, SizesPast32BitsKeepTheirColumns) {
  PanelPc p;
  p.Root().SparseFile("huge.img", uint64_t{5} << 30);
  p.Root().SparseFile("vast.img", uint64_t{40} << 30);
  ASSERT_TRUE(p.Start());
  EXPECT_EQ(p.Text(21, 13, 11), " 5368709120");
  p.Key(0x5000);
  ASSERT_TRUE(p.Idle());
  // 11 digits would touch the extension: shortened as in the full listing, after a blank.
  EXPECT_EQ(p.Text(21, 1, 23), "vast     img    40,960M");
  p.Key(0x5E00);
  p.Key(KeyFor('v'));
  ASSERT_TRUE(p.Idle());
  EXPECT_EQ(p.Text(3, 14, 10), "5368709120");
  EXPECT_EQ(p.Text(4, 13, 12), "│   40,960M│");
  Select({1, 2});
  p.Key(0x4700);
  ASSERT_TRUE(p.Idle());
  // 45 GiB would be 11 characters in K: shortened to M to stay inside the frame.
  EXPECT_EQ(p.Text(21, 0, 40), "║   46,080Mb v    2 oznacenych suboroch║");
}

TEST(Drawing, LongPathsAreShortenedOnTheBorderAndInThePrompt) {
  PanelPc p;
  std::string deep = "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGGGGG";
  p.Root().Dir(deep);
  PanelOptions o;
  o.StartDir = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG";
  ASSERT_TRUE(p.Start(o));
  std::string path = o.StartDir + "\\";  // 66 characters
  ASSERT_EQ(path.size(), 66u);
  EXPECT_EQ(p.Text(0, 1, 38), " C:\\.." + path.substr(path.size() - 31) + " ");
  EXPECT_EQ(p.Text(23, 0, 62), "C:\\.." + path.substr(path.size() - 57));
  EXPECT_EQ(shell::Panels().PromptWidth, 62);
  p.Type("x");
  ASSERT_TRUE(p.Idle());
  EXPECT_EQ(p.Text(23, 62, 1), "x");
}

TEST(Drawing, PromptWidthOfPathsAroundTheShorteningLength) {
  // Width 60 on 80 columns: a path longer than 60 gives PromptWidth 62, also when it is 61
  // characters long and still shown whole.
  struct Case {
    int components;  // directories of 8 letters under C:\ before the last one
    std::string last;
    size_t length;
    int promptWidth;
  } cases[] = {
      {6, "BB", 60, 60},
      {6, "BBB", 61, 62},
      {6, "BBBB", 62, 62},
  };
  for (const Case& c : cases) {
    PanelPc p;
    std::string host, dos = "C:";
    for (int i = 0; i < c.components; ++i) {
      std::string name = "AAAAAAA" + std::to_string(i + 1);
      host += name + "/";
      dos += "\\" + name;
    }
    host += c.last;
    dos += "\\" + c.last;
    p.Root().Dir(host);
    PanelOptions o;
    o.StartDir = dos;
    ASSERT_TRUE(p.Start(o));
    ASSERT_EQ(shell::Panels().Active().Path.Len, c.length);
    EXPECT_EQ(shell::Panels().PromptWidth, c.promptWidth) << c.length;
    p.Type("x");
    ASSERT_TRUE(p.Idle());
    EXPECT_EQ(p.Text(23, c.promptWidth, 1), "x") << c.length;
  }
}

// APPLIC~1 and APPLIC~2 can be told apart: the status row shows the host name in the alias's
// place (its middle dropped when it is too long), the information panel shows it whole.
TEST(Drawing, HostNameOfAnAliasOnTheStatusRowAndInTheInformationPanel) {
  PanelPc p;
  p.Root().Dir("Application Support");
  p.Root().Dir("Application Data");
  p.Root().File("notes.txt", 5);
  p.Root().File("a much longer name of a file.txt", 7);
  ASSERT_TRUE(p.Start());
  // Sorted: APPLIC~1 (Data), APPLIC~2 (Support), then the files.
  EXPECT_EQ(p.Text(21, 1, 24), "Appli..n Data ADRESÁR   ");
  p.Key(0x5000);
  ASSERT_TRUE(p.Idle());
  EXPECT_EQ(p.Text(21, 1, 24), "Appli..upport ADRESÁR   ");
  p.Key(0x5000);  // the long file name: it takes the blanks before its size too
  ASSERT_TRUE(p.Idle());
  EXPECT_EQ(p.Text(21, 1, 23), "a much lo..a file.txt 7");
  p.Key(0x5000);  // notes.txt is its own DOS name: nothing else to show
  ASSERT_TRUE(p.Idle());
  EXPECT_EQ(p.Text(21, 1, 12), "notes    txt");

  p.Key(0x260C);  // the information panel follows the cursor
  p.Key(0x4700);
  ASSERT_TRUE(p.Idle());
  // Rows counted from 0: the blank rows above the label and the directory's contents make room.
  EXPECT_EQ(Trimmed(p.Text(19, 42, 36)), "Oznacenie(label) disku : nenájdený");
  EXPECT_EQ(Trimmed(p.Text(20, 42, 36)), "Celé meno :");
  EXPECT_EQ(Trimmed(p.Text(21, 42, 36)), "Application Data");
  EXPECT_EQ(p.Attr(42, 21), 0x1E);
  EXPECT_EQ(p.Text(22, 40, 40), "╚══════════════════════════════════════╝");
  p.Key(0x4F00);  // End: notes.txt has no other name, and the rows are those of 25 lines again
  ASSERT_TRUE(p.Idle());
  EXPECT_EQ(Trimmed(p.Text(21, 42, 36)), "Oznacenie(label) disku : nenájdený");
  EXPECT_EQ(Trimmed(p.Text(20, 42, 36)), "");
  EXPECT_EQ(Trimmed(p.Text(15, 42, 36)), "");
}

}  // namespace
}  // namespace kltest
