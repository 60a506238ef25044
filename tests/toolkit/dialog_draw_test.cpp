// Dialog windows drawn into the back page and copied to the screen, checked cell by cell: window
// block, frame, title, shadow (or none), buttons, texts, input fields, the limits of the record,
// the allocation failure, and closing in reverse order.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "pc/codepage.h"
#include "pc/machine.h"
#include "pc/memory_map.h"
#include "pc/testing/headless.h"
#include "toolkit/toolkit.h"

namespace {

using namespace toolkit;

// Checks dialogs cell by cell against a screen filled with a known pattern. DlgOpen and the
// drawing calls write to the dialog's own BackPage; the screen changes when DlgShow or
// DlgShowInside copies from it, and DlgClose puts the earlier screen back. A cell is two bytes,
// character then attribute, at offset 2 * (80 * y + x) in either page. SetUp resets the toolkit
// state, fills the pattern and keeps a copy in before_, so each test starts from the same screen.
constexpr uint8_t kPatternAttr = 0x1E;

// Every cell of the 8000-byte page gets a letter by column and a blue background, so untouched
// cells and the characters a shadow keeps are recognisable.
void FillPattern() {
  uint8_t* page = pc::M().Page();
  for (int cell = 0; cell < 80 * 50; ++cell) {
    // The letters repeat every 26 columns and are the same on each row: column 25 is z, column 26
    // is a again, column 77 is z.
    page[cell * 2] = static_cast<uint8_t>('a' + cell % 80 % 26);
    page[cell * 2 + 1] = kPatternAttr;
  }
}

std::string Bytes(std::string_view utf8) { return *pc::Utf8ToCodePage(utf8, 0); }

// Here n counts cells, not UTF-8 bytes; a count that goes past column 79 runs on into the next
// row.
std::string RowText(const uint8_t* page, int y, int x, int n) {
  std::string bytes;
  for (int i = 0; i < n; ++i) bytes.push_back(static_cast<char>(page[2 * (80 * y + x + i)]));
  return pc::CodePageToUtf8(bytes);
}

// Attributes of a row as legend letters ('?' for one not in the legend).
std::string RowAttrs(const uint8_t* page, int y, int x, int n, const std::map<uint8_t, char>& legend) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    auto it = legend.find(page[2 * (80 * y + x + i) + 1]);
    out.push_back(it == legend.end() ? '?' : it->second);
  }
  return out;
}

class DialogDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetToolkitState();
    FillPattern();
    std::memcpy(before_, pc::M().Page(), sizeof before_);
  }
  // Compares characters and attributes of all 50 rows, so a stray write below row 24 shows too.
  bool PageUntouched() const { return std::memcmp(before_, pc::M().Page(), sizeof before_) == 0; }

  pc::testing::HeadlessPc pc_;
  uint8_t before_[8000] = {};
};

// One window at columns 2 to 17 and rows 1 to 6. The expected text and attributes run in parallel,
// nine rows of 22 cells, which leaves a border of untouched cells around window and shadow.
struct WindowCase {
  const char* name;
  uint8_t style;
  WindowShadow shadow;
  // The title starts at column 9 less half its length, rounded down: 7 for Test and Chyba, 8 for
  // Zlé. One space stands on each side of it and the rest of the frame line is filled.
  const char* title;                // UTF-8
  std::vector<std::string> rows;    // rows 0..8, columns 0..21
  std::vector<std::string> attrs;   // legend letters
};

// '.' untouched, 's' 07h (style 1 block, shadow), 'f' 70h frame/title, 'r' 04h style 2 block,
// 'F' 4Fh style 2 frame/title.
const std::map<uint8_t, char> kWindowLegend = {
    {kPatternAttr, '.'}, {0x07, 's'}, {0x70, 'f'}, {0x04, 'r'}, {0x4F, 'F'}};

const std::string kPlain = "abcdefghijklmnopqrstuv";

// The shadow is the window moved two columns right and one row down, so it covers columns 4 to 19
// and rows 2 to 7 where the window does not. It changes attributes only: row 7 has the shadow's
// colour but still reads as the pattern.
const WindowCase kWindowCases[] = {
    {"NormalEvenTitleWithShadow", kStyleNormal, WindowShadow::Drawn, "Test",
     {kPlain,
      "ab████████████████stuv",
      "ab███╔ Test ══╗███stuv",
      "ab███║████████║███stuv",
      "ab███║████████║███stuv",
      "ab███╚════════╝███stuv",
      "ab████████████████stuv",
      kPlain, kPlain},
     {"......................",
      "..ssssssssssssssss....",
      "..sssffffffffffsssss..",
      "..sssfssssssssfsssss..",
      "..sssfssssssssfsssss..",
      "..sssffffffffffsssss..",
      "..ssssssssssssssssss..",
      "....ssssssssssssssss..",
      "......................"}},
    {"ErrorOddTitleWithShadow", kStyleError, WindowShadow::Drawn, "Zlé",
     {kPlain,
      "ab████████████████stuv",
      "ab███╔═ Zlé ══╗███stuv",
      "ab███║████████║███stuv",
      "ab███║████████║███stuv",
      "ab███╚════════╝███stuv",
      "ab████████████████stuv",
      kPlain, kPlain},
     {"......................",
      "..rrrrrrrrrrrrrrrr....",
      "..rrrFFFFFFFFFFrrrss..",
      "..rrrFrrrrrrrrFrrrss..",
      "..rrrFrrrrrrrrFrrrss..",
      "..rrrFFFFFFFFFFrrrss..",
      "..rrrrrrrrrrrrrrrrss..",
      "....ssssssssssssssss..",
      "......................"}},
    {"ErrorOddTitleNoShadow", kStyleError, WindowShadow::None, "Chyba",
     {kPlain,
      "ab████████████████stuv",
      "ab███╔ Chyba ═╗███stuv",
      "ab███║████████║███stuv",
      "ab███║████████║███stuv",
      "ab███╚════════╝███stuv",
      "ab████████████████stuv",
      kPlain, kPlain},
     {"......................",
      "..rrrrrrrrrrrrrrrr....",
      "..rrrFFFFFFFFFFrrr....",
      "..rrrFrrrrrrrrFrrr....",
      "..rrrFrrrrrrrrFrrr....",
      "..rrrFFFFFFFFFFrrr....",
      "..rrrrrrrrrrrrrrrr....",
      "......................",
      "......................"}},
};

TEST_F(DialogDrawTest, WindowFrameTitleAndShadowCellByCell) {
  for (const WindowCase& c : kWindowCases) {
    SCOPED_TRACE(c.name);
    // The shadow setting has to be in place before DlgOpen, which draws the shadow into the back
    // page.
    ResetToolkitState(c.shadow);
    FillPattern();
    DialogVar dlg;
    DlgOpen(dlg, c.style, 2, 1, 17, 6, Bytes(c.title));
    ASSERT_TRUE(dlg);
    EXPECT_TRUE(PageUntouched()) << "DlgOpen shows nothing";
    for (int y = 0; y <= 8; ++y) {
      SCOPED_TRACE("row " + std::to_string(y));
      EXPECT_EQ(RowText(dlg->BackPage, y, 0, 22), c.rows[y]);
      EXPECT_EQ(RowAttrs(dlg->BackPage, y, 0, 22, kWindowLegend), c.attrs[y]);
    }
    DlgShow(dlg);
    for (int y = 0; y <= 8; ++y) {
      SCOPED_TRACE("screen row " + std::to_string(y));
      EXPECT_EQ(RowText(pc::M().Page(), y, 0, 22), c.rows[y]);
      EXPECT_EQ(RowAttrs(pc::M().Page(), y, 0, 22, kWindowLegend), c.attrs[y]);
    }
    // Nothing else on the screen changed.
    for (int y = 9; y < 50; ++y) EXPECT_EQ(RowText(pc::M().Page(), y, 0, 80), RowText(before_, y, 0, 80));
    DlgClose(dlg);
    EXPECT_TRUE(PageUntouched());
  }
}

TEST_F(DialogDrawTest, ButtonsOfEveryKind) {
  DialogVar dlg;
  DlgOpen(dlg, kStyleNormal, 0, 0, 39, 11, "");
  DlgButton(dlg, kPushButton, 5, 3, Bytes("Áno"));
  DlgButton(dlg, kPushButton, 14, 3, "Nie");
  DlgButton(dlg, kListItem, 5, 6, "Meno");
  DlgButton(dlg, kCheckBox, 5, 8, Bytes("Skryté"));
  DlgButton(dlg, 4, 5, 9, "Nic");  // an unknown kind is kept but draws nothing
  ASSERT_EQ(dlg->ButtonCount, 5);

  // 'G' focused push face 2Eh, 'g' unfocused 20h, 'f' 70h, 'r' 74h focused item, 's' 07h block.
  const std::map<uint8_t, char> legend = {{0x2E, 'G'}, {0x20, 'g'}, {0x70, 'f'}, {0x74, 'r'}, {0x07, 's'}};
  const uint8_t* page = dlg->BackPage;
  // A push button is its caption with a space on each side, then a half block on its right; the
  // row below has its lower edge one column further right. Áno takes columns 5 to 9, so the edge
  // below takes 6 to 10.
  EXPECT_EQ(RowText(page, 3, 5, 15), " Áno ▄███ Nie ▄");
  EXPECT_EQ(RowAttrs(page, 3, 5, 15, legend), "GGGGGfsssgggggf");
  EXPECT_EQ(RowText(page, 4, 5, 15), "█▀▀▀▀▀████▀▀▀▀▀");
  EXPECT_EQ(RowAttrs(page, 4, 5, 15, legend), "sfffffssssfffff");
  EXPECT_EQ(RowText(page, 6, 5, 7), " Meno █");
  EXPECT_EQ(RowAttrs(page, 6, 5, 7, legend), "ffffffs");
  EXPECT_EQ(RowText(page, 8, 5, 12), "[ ] Skryté █");
  EXPECT_EQ(RowAttrs(page, 8, 5, 12, legend), "fffffffffffs");
  EXPECT_EQ(RowText(page, 9, 4, 6), "██████");

  // Buttons are counted from 1 in the order they were added, so 3 is Meno and 4 is Skryté; the
  // last argument says whether the button has the focus.
  DrawButton(*dlg, 1, false);
  DrawButton(*dlg, 3, true);
  DrawButton(*dlg, 4, true);
  EXPECT_EQ(RowAttrs(page, 3, 5, 5, legend), "ggggg");
  EXPECT_EQ(RowAttrs(page, 6, 5, 6, legend), "rrrrrr");
  EXPECT_EQ(RowAttrs(page, 8, 5, 11, legend), "rrrrrrrrrrr");
}

TEST_F(DialogDrawTest, ErrorStyleButtonsUseRedFrameColours) {
  DialogVar dlg;
  DlgOpen(dlg, kStyleError, 0, 0, 39, 11, "");
  DlgButton(dlg, kPushButton, 5, 3, "OK");
  DlgButton(dlg, kListItem, 5, 6, "Meno");
  const std::map<uint8_t, char> legend = {{0x2E, 'G'}, {0x4F, 'F'}, {0x40, 'k'}, {0x04, 'r'}};
  EXPECT_EQ(RowText(dlg->BackPage, 3, 5, 6), " OK ▄█");
  EXPECT_EQ(RowAttrs(dlg->BackPage, 3, 5, 6, legend), "GGGGFr");
  EXPECT_EQ(RowAttrs(dlg->BackPage, 4, 6, 4, legend), "FFFF");
  EXPECT_EQ(RowAttrs(dlg->BackPage, 6, 5, 6, legend), "kkkkkk");
  EXPECT_EQ(State().FrameBack, 4);
  EXPECT_EQ(State().FrameFore, 15);
}

TEST_F(DialogDrawTest, SetStyleLoadsKnownStylesOnly) {
  DialogVar dlg;
  DlgOpen(dlg, kStyleError, 10, 5, 40, 12, "x");
  EXPECT_EQ(State().FrameBack, 4);
  dlg->Style = 1;
  DlgSetStyle(dlg);
  EXPECT_EQ(State().FrameBack, 7);
  EXPECT_EQ(State().FrameFore, 0);
  // Style 3 is unknown, so the colours loaded for style 1 stay in force.
  dlg->Style = 3;
  DlgSetStyle(dlg);
  EXPECT_EQ(State().FrameBack, 7);
  EXPECT_EQ(State().FrameFore, 0);
}

TEST_F(DialogDrawTest, TextFollowsThePageAndStaysInsideIt) {
  DialogVar dlg;
  DlgOpen(dlg, kStyleNormal, 10, 5, 40, 12, "");
  const uint8_t x1 = dlg->X1;
  // Background 1 and foreground 15 make attribute 1 * 16 + 15 = 1Fh. From column 78 only two
  // letters fit on the row, so C and D continue at columns 0 and 1 of the next one.
  DlgText(dlg, 78, 2, 1, 15, "ABCD");
  EXPECT_EQ(RowText(dlg->BackPage, 2, 77, 3), "zAB");
  EXPECT_EQ(RowText(dlg->BackPage, 3, 0, 3), "CDc");
  EXPECT_EQ(dlg->BackPage[2 * (80 * 2 + 78) + 1], 0x1F);
  EXPECT_EQ(dlg->BackPage[2 * (80 * 3 + 1) + 1], 0x1F);
  // Past the last row nothing is written, and the record behind the page is intact.
  DlgText(dlg, 78, 24, 7, 0, "XYZW");
  // X and Y fill the last two cells; Z would land at offset 2 * 80 * 25 = 4000, just past the 25
  // rows.
  EXPECT_EQ(RowText(dlg->BackPage, 24, 78, 2), "XY");
  EXPECT_EQ(dlg->X1, x1);
  EXPECT_EQ(dlg->Y1, 5);
  DlgText(dlg, 12, 6, 7, 0, "");
  EXPECT_EQ(RowText(dlg->BackPage, 6, 12, 1), "█");
}

TEST_F(DialogDrawTest, InputFieldIsACyanBarHoldingItsText) {
  DialogVar dlg;
  DlgOpen(dlg, kStyleNormal, 0, 0, 79, 12, "");
  DlgInput(dlg, kInputNormal, 5, 3, 15, "abc");
  const std::map<uint8_t, char> legend = {{0x30, 'c'}, {0x07, 's'}};
  // Columns 5 to 15 inclusive make 11 cells: three letters and eight spaces, with a cell of the
  // window block on either side.
  EXPECT_EQ(RowText(dlg->BackPage, 3, 4, 13), "█abc        █");
  EXPECT_EQ(RowAttrs(dlg->BackPage, 3, 4, 13, legend), "scccccccccccs");
  const InputField& f = dlg->Inputs[0];
  EXPECT_EQ(dlg->InputCount, 1);
  EXPECT_EQ(f.Kind, kInputNormal);
  EXPECT_EQ(f.X, 5);
  EXPECT_EQ(f.Y, 3);
  EXPECT_EQ(f.XEnd, 15);
  EXPECT_EQ(f.Length, 3);
  EXPECT_EQ(f.Text.View(), "abc");
}

TEST_F(DialogDrawTest, LongInputTextIsDrawnWholeButKeptTo76) {
  DialogVar dlg;
  DlgOpen(dlg, kStyleNormal, 0, 0, 79, 12, "");
  std::string text;
  for (int i = 0; i < 80; ++i) text.push_back(static_cast<char>('A' + i % 26));
  DlgInput(dlg, kInputIncremental, 0, 5, 20, text);
  // Neither the end column 20 nor the limit of 76 shortens what is drawn: all 80 characters reach
  // the row.
  EXPECT_EQ(RowText(dlg->BackPage, 5, 0, 80), pc::CodePageToUtf8(text));
  EXPECT_EQ(dlg->Inputs[0].Text.View(), text.substr(0, 76));
  EXPECT_EQ(dlg->Inputs[0].Length, 76);
}

TEST_F(DialogDrawTest, ThirdFieldAndNineteenthButtonAreRefused) {
  DialogVar dlg;
  DlgOpen(dlg, kStyleNormal, 0, 0, 79, 24, "");
  DlgInput(dlg, kInputNormal, 5, 2, 20, "one");
  DlgInput(dlg, kInputNormal, 5, 3, 20, "two");
  for (int i = 0; i < kMaxButtons; ++i)
    DlgButton(dlg, kListItem, 30, static_cast<uint8_t>(2 + i % 18), "b" + std::to_string(i + 1));
  // A copy of the whole record, back page included, so one comparison proves that the refused
  // calls changed neither cells nor fields.
  Dialog copy = *dlg;
  DlgInput(dlg, kInputNormal, 5, 4, 20, "three");
  DlgButton(dlg, kListItem, 50, 2, "b19");
  EXPECT_EQ(dlg->InputCount, 2);
  EXPECT_EQ(dlg->ButtonCount, 18);
  EXPECT_EQ(std::memcmp(&copy, dlg.get(), sizeof(Dialog)), 0) << "nothing drawn or stored";
  EXPECT_EQ(dlg->Buttons[17].Caption.View(), "b18");
  EXPECT_EQ(dlg->Inputs[1].Text.View(), "two");
}

TEST_F(DialogDrawTest, CaptionIsCutTo25) {
  DialogVar dlg;
  DlgOpen(dlg, kStyleNormal, 0, 0, 79, 24, "");
  DlgButton(dlg, kListItem, 2, 3, std::string(30, 'x'));
  EXPECT_EQ(dlg->Buttons[0].Caption.Len, 25);
  EXPECT_EQ(RowText(dlg->BackPage, 3, 2, 28), " " + std::string(25, 'x') + " █");
}

TEST_F(DialogDrawTest, ShowInsideCopiesOnlyTheInsideOfTheFrame) {
  DialogVar dlg;
  DlgOpen(dlg, kStyleNormal, 10, 5, 40, 12, "T");
  DlgText(dlg, 14, 7, 7, 0, "inside");
  DlgShowInside(dlg);
  const uint8_t* page = pc::M().Page();
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 80; ++x) {
      // The frame of this window runs along columns 13 and 37 and rows 6 and 11, three columns and
      // one row in from the edges, which leaves 14 to 36 and 7 to 10 inside.
      const bool inside = x >= 14 && x <= 36 && y >= 7 && y <= 10;
      const int at = 2 * (80 * y + x);
      const uint8_t* expected = inside ? dlg->BackPage : before_;
      ASSERT_EQ(page[at], expected[at]) << x << "," << y;
      ASSERT_EQ(page[at + 1], expected[at + 1]) << x << "," << y;
    }
}

TEST_F(DialogDrawTest, NestedDialogsCloseInReverseOrder) {
  DialogVar outer, inner;
  DlgOpen(outer, kStyleNormal, 5, 3, 60, 15, "Outer");
  DlgShow(outer);
  uint8_t withOuter[4000];
  std::memcpy(withOuter, pc::M().Page(), 4000);
  DlgOpen(inner, kStyleError, 20, 8, 50, 14, "Inner");
  DlgShow(inner);
  EXPECT_NE(std::memcmp(withOuter, pc::M().Page(), 4000), 0);
  // The inner dialog saved a screen that already showed the outer one, so it has to close first;
  // closed last, it would bring the outer window back.
  DlgClose(inner);
  EXPECT_FALSE(inner);
  EXPECT_EQ(std::memcmp(withOuter, pc::M().Page(), 4000), 0);
  // Whatever is drawn on the screen meanwhile goes too.
  pc::M().Page()[0] = '#';
  DlgClose(outer);
  EXPECT_TRUE(PageUntouched());
}

TEST_F(DialogDrawTest, ShadowOnRow25OnlyOnATallerPageAndEveryRowComesBack) {
  // A window ending on row 24 whose shadow falls on row 25, for pages of 20, 25 and 50 rows, with
  // and without shadows. Row 25 is shaded (and saved) only on a page that has it; what was
  // drawn on the screen meanwhile, on any row the dialog saved, goes again on DlgClose.
  struct Case {
    int rows;
    WindowShadow shadow;
    bool row25Shaded;
  } cases[] = {
      {20, WindowShadow::Drawn, false},
      {25, WindowShadow::Drawn, false},
      {50, WindowShadow::Drawn, true},
      {50, WindowShadow::None, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows" + (c.shadow == WindowShadow::None ? ", no shadow" : ""));
    ResetToolkitState(c.shadow);
    FillPattern();
    // Only the row count in the BIOS data changes; the test still reads and writes all 50 rows of
    // page memory, beyond what the toolkit is told about.
    pc_.Machine().SetBdaByte(pc::bda::kRowsMinusOne, static_cast<uint8_t>(c.rows - 1));
    DialogVar dlg;
    DlgOpen(dlg, kStyleNormal, 10, 10, 40, 24, "Dolu");
    DlgShow(dlg);
    const uint8_t* page = pc::M().Page();
    for (int x = 0; x < 80; ++x) {
      const int at = 2 * (80 * 25 + x);
      const bool shaded = c.row25Shaded && x >= 12 && x <= 42;
      EXPECT_EQ(page[at], before_[at]) << "row 25 keeps its characters, column " << x;
      EXPECT_EQ(page[at + 1], shaded ? 0x07 : kPatternAttr) << "row 25, column " << x;
      EXPECT_EQ(page[at + 2 * 80 + 1], kPatternAttr) << "row 26, column " << x;
    }
    // The rest of the window and its shadow as on 25 rows.
    EXPECT_EQ(RowAttrs(page, 24, 40, 3, kWindowLegend), c.shadow == WindowShadow::None ? "s.." : "sss");
    // One mark changes a character on row 25, the other an attribute in the last cell of row 49.
    // With 50 rows both go on closing, even without a shadow, so the saved area does not depend on
    // the shadow.
    pc::M().Page()[2 * (80 * 25 + 30)] = '#';
    pc::M().Page()[2 * (80 * 49 + 79) + 1] = 0x4E;
    DlgClose(dlg);
    uint8_t expected[8000];
    std::memcpy(expected, before_, sizeof expected);
    if (c.rows <= 25) {  // rows the dialog did not save stay as drawn
      expected[2 * (80 * 25 + 30)] = '#';
      expected[2 * (80 * 49 + 79) + 1] = 0x4E;
    }
    EXPECT_EQ(std::memcmp(expected, pc::M().Page(), sizeof expected), 0);
  }
}

TEST_F(DialogDrawTest, NoMemoryLeavesScreenAloneAndRunCancels) {
  // A heap budget of two records, as the panel program keeps during a copy.
  size_t budget = 2 * sizeof(Dialog);
  std::vector<size_t> released;
  // Refuses a request larger than what is left and otherwise charges it to the budget, so a third
  // record gets null. The hooks refer to budget and released, which have to live as long as the
  // hooks are used.
  State().Allocate = [&](size_t bytes) -> void* {
    if (bytes > budget) return nullptr;
    budget -= bytes;
    return ::operator new(bytes);
  };
  State().Release = [&](void* block, size_t bytes) {
    budget += bytes;
    released.push_back(bytes);
    ::operator delete(block);
  };
  DialogVar a, b, c;
  DlgOpen(a, kStyleNormal, 5, 3, 60, 15, "A");
  DlgOpen(b, kStyleNormal, 6, 4, 50, 14, "B");
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  DlgOpen(c, kStyleError, 10, 5, 40, 12, "C");
  EXPECT_FALSE(c);
  // These calls have to accept an empty dialog variable and do nothing; DlgRun then returns 0 and
  // leaves result as it was.
  DlgText(c, 12, 7, 4, 15, "no");
  DlgInput(c, kInputNormal, 12, 8, 30, "x");
  DlgButton(c, kPushButton, 12, 10, "OK");
  DlgShow(c);
  DlgShowInside(c);
  std::string result = "kept";
  EXPECT_EQ(DlgRun(c, 1, result), 0);
  EXPECT_EQ(result, "kept");
  DlgClose(c);
  // Dialogs a and b were opened but not shown, so the screen is still the pattern.
  EXPECT_TRUE(PageUntouched());

  DlgClose(b);
  EXPECT_EQ(released, std::vector<size_t>{sizeof(Dialog)});
  // The memory given back by b makes room for c.
  DlgOpen(c, kStyleError, 10, 5, 40, 12, "C");
  EXPECT_TRUE(c);
  DlgClose(c);
  DlgClose(a);
  EXPECT_EQ(budget, 2 * sizeof(Dialog));
}

}  // namespace
