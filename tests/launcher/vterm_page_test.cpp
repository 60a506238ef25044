// A host command's output folded into the page: characters through the code page, colours to the
// PC's 16, the cursor into the BIOS data, and the page replayed exactly before the command starts.
#include "launcher/vterm_page.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pc/codepage.h"
#include "pc/machine.h"
#include "pc/memory_map.h"

namespace launcher {
namespace {

class VtermPageTest : public ::testing::Test {
 protected:
  VtermPageTest() : machine_(pc::Machine::CreatePrivate()) {
    pc::SetCurrentMachine(machine_.get());
  }
  ~VtermPageTest() override { pc::SetCurrentMachine(nullptr); }

  uint8_t Char(int column, int row) { return machine_->Page()[2 * (row * 80 + column)]; }
  uint8_t Attr(int column, int row) { return machine_->Page()[2 * (row * 80 + column) + 1]; }
  void Feed(VtermPage& page, const std::string& bytes) {
    page.Feed(bytes.data(), bytes.size());
    page.Fold();
  }
  std::unique_ptr<pc::Machine> machine_;
};

TEST_F(VtermPageTest, ColoursMapToThePcPalette) {
  EXPECT_EQ(VtermPage::AnsiToPc(1), 4);   // red
  EXPECT_EQ(VtermPage::AnsiToPc(4), 1);   // blue
  EXPECT_EQ(VtermPage::AnsiToPc(3), 6);   // yellow is the PC's brown
  EXPECT_EQ(VtermPage::AnsiToPc(11), 14);
  EXPECT_EQ(VtermPage::NearestPc(250, 250, 250), 15);
  EXPECT_EQ(VtermPage::NearestPc(250, 250, 250, 8), 7);
  EXPECT_EQ(VtermPage::NearestPc(0, 0, 160), 1);

  VtermPage page(*machine_, nullptr);
  struct Case {
    const char* Sgr;
    uint8_t Attr;
  } cases[] = {
      {"0", 0x07},           {"31", 0x04},          {"1;31", 0x0C},      {"1", 0x0F},
      {"44;33", 0x16},       {"7", 0x70},           {"7;32", 0x02 << 4}, {"38;5;196", 0x04},
      {"38;2;0;0;170", 0x01}, {"48;5;15", 0x77},    {"5", 0x87},         {"95;101", 0x4D},
  };
  int column = 0;
  for (const Case& c : cases) {
    Feed(page, std::string("\x1b[1;") + std::to_string(column + 1) + "H\x1b[0;" + c.Sgr + "mX");
    EXPECT_EQ(Char(column, 0), 'X') << c.Sgr;
    EXPECT_EQ(Attr(column, 0), c.Attr) << c.Sgr;
    ++column;
  }
}

TEST_F(VtermPageTest, CharactersGoThroughTheCodePage) {
  VtermPage page(*machine_, nullptr);
  // a č │ € 漢 !
  Feed(page, "\x1b[3;1H\x1b[0m" "a\xc4\x8d\xe2\x94\x82\xe2\x82\xac\xe6\xbc\xa2!");
  EXPECT_EQ(Char(0, 2), 'a');
  EXPECT_EQ(Char(1, 2), *pc::UnicodeToCodePage(U'č'));
  EXPECT_EQ(Char(2, 2), *pc::UnicodeToCodePage(U'│'));
  EXPECT_EQ(Char(3, 2), '?');  // no place in the code page
  EXPECT_EQ(Char(4, 2), '?');  // a wide character: a substitute and a blank right half
  EXPECT_EQ(Char(5, 2), ' ');
  EXPECT_EQ(Char(6, 2), '!');
  // The cursor stands after the output, in the BIOS data.
  EXPECT_EQ(machine_->BdaWord(pc::bda::kCursorPos), (2 << 8) | 7);
}

TEST_F(VtermPageTest, ThePageIsReplayedExactly) {
  uint8_t* cells = machine_->Page();
  for (int i = 0; i < 80 * 25; ++i) {
    cells[2 * i] = static_cast<uint8_t>(i * 7);
    cells[2 * i + 1] = static_cast<uint8_t>(i * 13 + 1);
  }
  std::string before(reinterpret_cast<char*>(cells), 2 * 80 * 25);
  machine_->SetBdaWord(pc::bda::kCursorPos, (10 << 8) | 3);
  VtermPage page(*machine_, nullptr);
  // Inserting a line at the top makes libvterm redraw every row from what it was given.
  Feed(page, "\x1b[1;1H\x1b[L");
  for (int row = 1; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      size_t from = 2 * ((row - 1) * 80 + column);
      // Compared as characters: a few letters sit at two codes of the code page.
      ASSERT_EQ(pc::CodePageToUnicode(Char(column, row)),
                pc::CodePageToUnicode(static_cast<uint8_t>(before[from])))
          << row << "," << column;
      ASSERT_EQ(Attr(column, row), static_cast<uint8_t>(before[from + 1])) << row << "," << column;
    }
  }
  EXPECT_EQ(Char(0, 0), ' ');
  EXPECT_EQ(Attr(0, 0), 0x07);
}

TEST_F(VtermPageTest, OutputStartsAtTheBiosCursorAndScrolls) {
  machine_->SetBdaWord(pc::bda::kCursorPos, (24 << 8) | 0);
  machine_->Page()[0] = 'T';
  VtermPage page(*machine_, nullptr);
  Feed(page, "one\r\ntwo");
  EXPECT_EQ(Char(0, 23), 'o');
  EXPECT_EQ(Char(0, 24), 't');
  EXPECT_NE(Char(0, 0), 'T');  // scrolled off the top
  EXPECT_EQ(machine_->BdaWord(pc::bda::kCursorPos), (24 << 8) | 3);
}

TEST_F(VtermPageTest, MouseReportsOnlyWhenTheCommandAskedForThem) {
  std::string replies;
  VtermPage page(*machine_, [&replies](const char* b, size_t n) { replies.append(b, n); });
  page.Mouse(1, true, false, 4, 9, 0);
  EXPECT_EQ(replies, "");
  Feed(page, "\x1b[?1000h\x1b[?1006h");
  EXPECT_EQ(page.MouseMode(), 1);
  page.Mouse(1, true, false, 4, 9, 0);
  page.Mouse(1, false, false, 4, 9, 0);
  EXPECT_EQ(replies, "\x1b[<0;10;5M\x1b[<0;10;5m");
  // The old X10 form for a program that did not ask for SGR reports.
  replies.clear();
  Feed(page, "\x1b[?1006l");
  page.Mouse(3, true, false, 0, 0, 0);
  EXPECT_EQ(replies, "\x1b[M\x22\x21\x21");
}

TEST_F(VtermPageTest, PasteMarkersOnlyWhenTheCommandAskedForThem) {
  std::string replies;
  VtermPage page(*machine_, [&replies](const char* b, size_t n) { replies.append(b, n); });
  page.Paste(true);
  EXPECT_EQ(replies, "");
  Feed(page, "\x1b[?2004h");
  page.Paste(true);
  page.Paste(false);
  EXPECT_EQ(replies, "\x1b[200~\x1b[201~");
}

TEST_F(VtermPageTest, CursorKeysFollowTheCommandsCursorKeyMode) {
  std::string replies;
  VtermPage page(*machine_, [&replies](const char* b, size_t n) { replies.append(b, n); });
  page.CursorKey(0);
  Feed(page, "\x1b[?1h");  // application cursor keys, as less and vim ask
  page.CursorKey(0);
  page.CursorKey(3);
  EXPECT_EQ(replies, "\x1b[A\x1bOA\x1bOD");
}

TEST_F(VtermPageTest, FiftyLineModeGivesFiftyRows) {
  machine_->SetBdaByte(pc::bda::kRowsMinusOne, 49);
  machine_->SetBdaWord(pc::bda::kCursorPos, (49 << 8) | 0);
  VtermPage page(*machine_, nullptr);
  EXPECT_EQ(page.Rows(), 50);
  Feed(page, "x\r\ny");
  EXPECT_EQ(Char(0, 48), 'x');
  EXPECT_EQ(Char(0, 49), 'y');
}

TEST_F(VtermPageTest, AlternateScreenLeavesThePageAsBefore) {
  const std::string text = "before";
  for (size_t i = 0; i < text.size(); ++i) machine_->Page()[2 * i] = static_cast<uint8_t>(text[i]);
  machine_->SetBdaWord(pc::bda::kCursorPos, (1 << 8) | 0);
  std::string replies;
  VtermPage page(*machine_, [&replies](const char* b, size_t n) { replies.append(b, n); });
  Feed(page, "\x1b[?1049h\x1b[2J\x1b[HFULL SCREEN");
  EXPECT_EQ(Char(0, 0), 'F');
  Feed(page, "\x1b[?1049l");
  EXPECT_EQ(Char(0, 0), 'b');
  EXPECT_EQ(Char(5, 0), 'e');
  // The program's questions are answered on its pty.
  Feed(page, "\x1b[6n");
  EXPECT_EQ(replies, "\x1b[2;1R");
  // A hidden cursor is hidden in the BIOS data too.
  Feed(page, "\x1b[?25l");
  EXPECT_TRUE(machine_->BdaWord(pc::bda::kCursorShape) & 0x2000);
  Feed(page, "\x1b[?25h");
  EXPECT_FALSE(machine_->BdaWord(pc::bda::kCursorShape) & 0x2000);
}

}  // namespace
}  // namespace launcher
