// The Crt-style console: output with control characters, wrapping and scrolling in the window,
// clearing, colours, numbers and the key read's 0 prefix.
#include "pc/console.h"

#include "pc/bios.h"
#include "pc/codepage.h"
#include "pc/host_input.h"
#include "machine_fixture.h"

namespace pc {
namespace {

class ConsoleTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    console::ResetConsole();
  }
  std::string Text(int column0, int row0, int count) {
    std::string s;
    for (int c = column0; c < column0 + count; ++c) {
      s += static_cast<char>(machine->ReadByte(kVideoPage + 2u * (80u * row0 + c)));
    }
    return s;
  }
  uint8_t Attr(int column0, int row0) {
    return machine->ReadByte(kVideoPage + 2u * (80u * row0 + column0) + 1);
  }
};

TEST_F(ConsoleTest, ControlCharactersMoveTheCursor) {
  struct Case {
    const char* text;
    const char* row0;  // first 8 cells of row 0
    int column, row;   // 1-based, window-relative
  };
  const Case cases[] = {
      {"abc", "abc     ", 4, 1},
      {"abc\b\bX", "aXc     ", 3, 1},
      {"\b\bab", "ab      ", 3, 1},      // BS stops at the window's edge
      {"abc\rX", "Xbc     ", 2, 1},
      {"ab\ncd", "ab      ", 5, 2},      // LF keeps the column
      {"a\x07z", "az      ", 3, 1},      // BEL shows and moves nothing
      {"ab\r\n", "ab      ", 1, 2},
  };
  for (const Case& c : cases) {
    console::ClrScr();
    console::Write(c.text);
    EXPECT_EQ(Text(0, 0, 8), c.row0) << c.text;
    EXPECT_EQ(console::WhereX(), c.column) << c.text;
    EXPECT_EQ(console::WhereY(), c.row) << c.text;
  }
}

TEST_F(ConsoleTest, OutputWrapsAndScrollsInsideTheWindow) {
  console::SetTextAttr(0x1F);
  console::Window(11, 3, 15, 5);  // 5 x 3 at screen columns 10..14, rows 2..4 (0-based)
  machine->WriteWord(kVideoPage + 2 * (80 * 2 + 15), 0x0758);  // 'X' just right of the window
  console::ClrScr();
  console::Write("1234567");  // wraps after 5
  EXPECT_EQ(Text(10, 2, 6), "12345X");
  EXPECT_EQ(Text(10, 3, 5), "67   ");
  console::Write("\r\nline\r\nlast");  // the second line feed is at the bottom: scroll
  EXPECT_EQ(Text(10, 2, 5), "67   ");
  EXPECT_EQ(Text(10, 3, 5), "line ");
  EXPECT_EQ(Text(10, 4, 5), "last ");
  EXPECT_EQ(Text(15, 2, 1), "X");  // nothing outside the window moved
  EXPECT_EQ(Attr(14, 4), 0x1F);   // the row brought in by the scroll has the text colour
  EXPECT_EQ(Text(9, 2, 1), " ");
  EXPECT_EQ(Attr(9, 2), 0x07);
  EXPECT_EQ(console::WhereX(), 5);
  EXPECT_EQ(console::WhereY(), 3);
  EXPECT_EQ(CursorColumn(), 14);
  EXPECT_EQ(CursorRow(), 4);
}

TEST_F(ConsoleTest, WritingTheBottomRightCellScrolls) {
  console::GotoXY(80, 25);
  console::Write("Z");
  EXPECT_EQ(Text(79, 23, 1), "Z");
  EXPECT_EQ(CursorColumn(), 0);
  EXPECT_EQ(CursorRow(), 24);
}

TEST_F(ConsoleTest, WindowAndGotoIgnoreImpossibleValues) {
  console::Window(10, 10, 5, 20);  // left > right
  EXPECT_EQ(console::State().WindowLeft, 1);
  console::Window(1, 1, 81, 25);
  EXPECT_EQ(console::State().WindowRight, 80);
  console::Window(2, 2, 30, 10);
  console::GotoXY(3, 4);
  EXPECT_EQ(CursorColumn(), 3);
  EXPECT_EQ(CursorRow(), 4);
  console::GotoXY(30, 10);  // outside the 29 x 9 window
  console::GotoXY(0, 1);
  EXPECT_EQ(console::WhereX(), 3);
  EXPECT_EQ(console::WhereY(), 4);
}

TEST_F(ConsoleTest, ColoursClearingAndNumbers) {
  console::TextBackground(1);
  console::TextColor(14);
  EXPECT_EQ(console::TextAttr(), 0x1E);
  console::TextColor(14 + 16);  // values past 15 blink
  EXPECT_EQ(console::TextAttr(), 0x9E);
  console::TextBackground(3);
  EXPECT_EQ(console::TextAttr(), 0xBE);
  console::SetTextAttr(0x4F);
  console::Write("abcdefgh");
  console::GotoXY(4, 1);
  console::SetTextAttr(0x70);
  console::ClrEol();
  EXPECT_EQ(Text(0, 0, 8), "abc     ");
  EXPECT_EQ(Attr(2, 0), 0x4F);
  EXPECT_EQ(Attr(3, 0), 0x70);
  EXPECT_EQ(Attr(79, 0), 0x70);
  console::GotoXY(1, 2);
  console::WriteNumber(42, 5);
  console::WriteNumber(-123456, 3);
  console::WriteNumber(7);
  EXPECT_EQ(Text(0, 1, 15), "   42-1234567  ");
}

TEST_F(ConsoleTest, ReadKeyGivesZeroBeforeExtendedScanCodes) {
  for (uint16_t k : {0x1E61, 0x3B00, 0x48E0, 0x00E0, 0x1C0D}) KeyboardPush(k);
  const uint8_t expected[] = {0x61, 0, 0x3B, 0, 0x48, 0xE0, 0x0D};
  for (uint8_t e : expected) {
    EXPECT_TRUE(console::KeyPressed());
    EXPECT_EQ(console::ReadKey(), e);
  }
  EXPECT_EQ(KeyboardPending(), 0);
}

TEST_F(ConsoleTest, TextModeResetsWindowAndColours) {
  console::Window(5, 5, 20, 20);
  console::SetTextAttr(0x1F);
  console::TextMode(kMode50Lines);
  EXPECT_EQ(console::LastMode(), kMode50Lines);
  EXPECT_EQ(console::State().WindowBottom, 50);
  EXPECT_EQ(console::State().WindowLeft, 1);
  EXPECT_EQ(console::TextAttr(), 0x07);
  console::GotoXY(1, 50);
  console::Write("x");
  EXPECT_EQ(Text(0, 49, 1), "x");
}

}  // namespace
}  // namespace pc
