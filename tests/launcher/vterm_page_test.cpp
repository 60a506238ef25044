// A host command's output folded into the page: characters through the code page, colours to the
// PC's 16, the cursor into the BIOS data, and the page replayed exactly before the command starts.
// The page after any output is what libvterm's own screen layer shows for the same bytes (mapped
// to the PC's cells the same way), checked over long random streams of text and control sequences.
#include "launcher/vterm_page.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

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
  // What the frontend draws in a cell: the cell's text while the page holds what went with it,
  // else the byte's character; and the underline, italic and strike-through bits.
  std::pair<std::u32string, uint8_t> Drawn(int column, int row) {
    const pc::CellText* text = pc::ShownCellText(*machine_, row, column);
    if (text == nullptr) return {std::u32string(1, pc::CodePageToUnicode(Char(column, row))), 0};
    std::u32string chars;
    for (int i = 0; i < 1 + pc::kCellTextMarks && text->Text[i] != 0; ++i) chars += text->Text[i];
    return {chars, static_cast<uint8_t>(text->Style & (pc::kCellUnderline | pc::kCellItalic |
                                                       pc::kCellStrike))};
  }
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
  EXPECT_EQ(Char(3, 2), 'E');  // no place in the code page: a look-alike
  EXPECT_EQ(Char(4, 2), '?');  // a wide character: a substitute and a blank right half
  EXPECT_EQ(Char(5, 2), ' ');
  EXPECT_EQ(Char(6, 2), '!');
  // The cursor stands after the output, in the BIOS data.
  EXPECT_EQ(machine_->BdaWord(pc::bda::kCursorPos), (2 << 8) | 7);
}

TEST_F(VtermPageTest, ACharacterCutBetweenTwoReadsArrivesWhole) {
  VtermPage page(*machine_, nullptr);
  // é, 中 and 😀, each cut after every one of its bytes, behind a letter in the same read.
  const std::string chars[] = {"\xc3\xa9", "\xe4\xb8\xad", "\xf0\x9f\x98\x80"};
  int column = 0;
  for (const std::string& ch : chars) {
    for (size_t cut = 1; cut < ch.size(); ++cut) {
      Feed(page, "\x1b[1;" + std::to_string(column + 1) + "Ha" + ch.substr(0, cut));
      Feed(page, ch.substr(cut) + "b");
      const pc::CellText* text = pc::ShownCellText(*machine_, 0, column + 1);
      const char32_t expected = ch.size() == 2 ? U'é' : ch.size() == 3 ? U'中' : U'😀';
      if (ch.size() == 2)
        EXPECT_EQ(Char(column + 1, 0), 0x82) << cut;
      else
        EXPECT_TRUE(text != nullptr && text->Text[0] == expected) << ch.size() << " cut " << cut;
      EXPECT_EQ(Char(column + (ch.size() == 2 ? 2 : 3), 0), 'b') << ch.size() << " cut " << cut;
      column += 4;
    }
  }
}

TEST_F(VtermPageTest, SequencesThatWouldBreakLibvtermAreCancelled) {
  // A repeat of the last character before any was written: libvterm 0.1.4 would loop for ever.
  {
    VtermPage page(*machine_, nullptr);
    Feed(page, "\x1b[1;1H\x1b[b\x1b[3b\xcc\x81\x1b[2bx\x1b[2by");
    EXPECT_EQ(Char(0, 0), 'x');
    EXPECT_EQ(Char(1, 0), 'x');
    EXPECT_EQ(Char(2, 0), 'x');
    EXPECT_EQ(Char(3, 0), 'y');
  }
  // A repeat while the last character written took no cell (here a combining mark whose bytes a
  // tab and a read's end split, found by fuzzing): libvterm 0.1.4 steps its repeat by that width, for ever.
  {
    VtermPage page(*machine_, nullptr);
    for (const char* piece : {"\xff\xff&\xcc\t", "\t\xae\x01", "\x06\x1b[\t7", "6\x0e", "bz"}) Feed(page, piece);
    bool zShown = false;  // the output after the repeat still comes out
    for (int row = 0; row < 25; ++row)
      for (int column = 0; column < 80; ++column) zShown = zShown || Char(column, row) == 'z';
    EXPECT_TRUE(zShown);
  }
  // The same when the character of no width comes in the read that holds the repeat (here the
  // second half of a split C1 character): the repeat is looked at after libvterm has it.
  {
    VtermPage page(*machine_, nullptr);
    for (const char* piece : {"\xff", "\xff", "b", "\xc2", "\x9d\x1b[bz"}) Feed(page, piece);
    bool zShown = false;
    for (int row = 0; row < 25; ++row)
      for (int column = 0; column < 80; ++column) zShown = zShown || Char(column, row) == 'z';
    EXPECT_TRUE(zShown);
  }
  // More than 16 parameters: libvterm 0.1.4 writes the 17th past its memory; such a sequence
  // does nothing.
  VtermPage page(*machine_, nullptr);
  for (const char* separator : {";", ":"}) {
    std::string sgr = "\x1b[1;1H\x1b[0m\x1b[";
    for (int i = 0; i < 40; ++i) sgr += std::string("31") + separator;
    Feed(page, sgr.substr(0, 30));
    Feed(page, sgr.substr(30) + "mx\x1b[32my");
    EXPECT_EQ(Char(0, 0), 'x');
    EXPECT_EQ(Attr(0, 0), 0x07);
    EXPECT_EQ(Attr(1, 0), 0x02);
  }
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

TEST_F(VtermPageTest, NothingIsFoldedBeforeTheCommandWrites) {
  // A PC program draws on the page while its terminal waits for output: a fold then must not
  // put back the page as it was when the terminal started.
  VtermPage page(*machine_, nullptr);
  EXPECT_FALSE(page.FoldPending());
  machine_->Page()[0] = 'P';
  page.Fold();
  EXPECT_EQ(Char(0, 0), 'P');
  Feed(page, "\x1b[3;1Hx");
  EXPECT_EQ(Char(0, 0), 'P');
  EXPECT_EQ(Char(0, 2), 'x');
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

// libvterm's own screen for the same bytes, mapped to PC cells as the page maps them: the model
// the page's grid must agree with.
class ReferenceScreen {
 public:
  explicit ReferenceScreen(int rows) {
    vt_ = vterm_new(rows, 80);
    vterm_set_utf8(vt_, 1);
    vterm_state_set_bold_highbright(vterm_obtain_state(vt_), 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
  }
  ~ReferenceScreen() { vterm_free(vt_); }
  // Through the same watcher as the page, so both get the character sets restored with the cursor.
  void Feed(const std::string& bytes) {
    std::string inject;
    for (size_t at = 0; at < bytes.size();) {
      size_t drop = 0;
      const size_t take = fixups_.Scan(bytes.data() + at, bytes.size() - at, inject, drop);
      vterm_input_write(vt_, bytes.data() + at, take);
      vterm_input_write(vt_, inject.data(), inject.size());
      at += take + drop;
    }
  }
  VTermScreenCell Cell(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    return cell;
  }
  // True for both halves of a wide character: libvterm keeps a stale colour in the right half
  // and shows a narrow character written over one half as wide, where the page shows what was
  // written. Those cells are checked by their own test instead.
  bool Wide(int row, int column) const {
    if (Cell(row, column).chars[0] == static_cast<uint32_t>(-1)) return true;
    return column + 1 < 80 && Cell(row, column + 1).chars[0] == static_cast<uint32_t>(-1);
  }
  uint8_t Colour(VTermColor colour, bool foreground) const {
    if (foreground && VTERM_COLOR_IS_DEFAULT_FG(&colour)) return 7;
    if (!foreground && VTERM_COLOR_IS_DEFAULT_BG(&colour)) return 0;
    if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) {
      uint8_t pc = VtermPage::AnsiToPc(colour.indexed.idx);
      return foreground ? pc : static_cast<uint8_t>(pc & 7);
    }
    vterm_screen_convert_color_to_rgb(screen_, &colour);
    return VtermPage::NearestPc(colour.rgb.red, colour.rgb.green, colour.rgb.blue,
                                foreground ? 16 : 8);
  }
  // The cell as the page holds it: code-page byte and attribute.
  std::pair<uint8_t, uint8_t> Pc(int row, int column) const {
    VTermScreenCell cell = Cell(row, column);
    uint8_t code = ' ';
    if (cell.chars[0] != 0) code = pc::CodePageStandIn(cell.chars[0]);
    uint8_t fg = Colour(cell.fg, true), bg = Colour(cell.bg, false);
    if (cell.attrs.bold && fg < 8) fg = static_cast<uint8_t>(fg | 8);
    if (cell.attrs.reverse) {
      uint8_t t = fg;
      fg = bg;
      bg = static_cast<uint8_t>(t & 7);
    }
    return {code, static_cast<uint8_t>((bg << 4) | fg | (cell.attrs.blink ? 0x80 : 0))};
  }
  // The characters of the cell as the terminal should draw them, and its underline, italic and
  // strike-through.
  std::pair<std::u32string, uint8_t> Drawn(int row, int column) const {
    VTermScreenCell cell = Cell(row, column);
    std::u32string text;
    for (int i = 0; i < 1 + pc::kCellTextMarks && cell.chars[i] != 0; ++i) text += cell.chars[i];
    // An erased cell takes the pen's colours only, as terminals erase.
    if (text.empty()) return {U" ", 0};
    uint8_t style = (cell.attrs.underline ? pc::kCellUnderline : 0) |
                    (cell.attrs.italic ? pc::kCellItalic : 0) |
                    (cell.attrs.strike ? pc::kCellStrike : 0);
    return {text, style};
  }
  VTermPos Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }

 private:
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VtermFixups fixups_;
};

// Random output of the kinds commands print: text (ASCII, code-page letters, characters the code
// page lacks, wide and combining ones), line ends, tabs, cursor moves, erases, colours, scroll
// regions with inserted and deleted lines, inserted and deleted characters, reverse index, saved
// cursors, the alternate screen, reverse video, protected cells, the line-drawing set, insert
// mode and autowrap off.
std::string RandomOutput(std::mt19937& random) {
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto num = [&](int n) { return std::to_string(pick(n) + 1); };
  static const char* kTexts[] = {"hello world", "a\xc4\x8d\xc5\xa1\xc5\xbe", "\xe2\x94\x82\xe2\x94\x80",
                                 "\xe2\x82\xac", "\xe6\xbc\xa2\xe5\xad\x97", "e\xcc\x81",
                                 "0123456789abcdefghijklmnopqrstuvwxyz", "\t", "\b", "x"};
  std::string out;
  const int parts = 1 + pick(12);
  for (int i = 0; i < parts; ++i) {
    switch (pick(24)) {
      case 0: case 1: case 2: case 3: out += kTexts[pick(10)]; break;
      case 4: out += "\r\n"; break;
      case 5: for (int n = pick(40); n > 0; --n) out += "line of output\r\n"; break;
      case 6: out += "\x1b[" + num(30) + ";" + num(85) + "H"; break;
      case 7: out += "\x1b[" + std::to_string(pick(3)) + "J"; break;
      case 8: out += "\x1b[" + std::to_string(pick(3)) + "K"; break;
      case 9: {
        static const char* kSgr[] = {"0", "1", "7", "5", "22", "27", "31", "44", "93", "101",
                                     "38;5;196", "48;5;22", "38;2;10;200;30", "48;2;90;90;250", "39;49",
                                     "4", "3", "9", "24;23;29"};
        out += std::string("\x1b[") + kSgr[pick(19)] + "m";
        break;
      }
      case 10: {
        int top = 1 + pick(12), bottom = top + 1 + pick(12);
        out += "\x1b[" + std::to_string(top) + ";" + std::to_string(bottom) + "r";
        break;
      }
      case 11: out += "\x1b[r"; break;
      case 12: out += std::string("\x1b[") + num(4) + (pick(2) ? "L" : "M"); break;
      case 13: out += std::string("\x1b[") + num(6) + (pick(2) ? "@" : "P"); break;
      case 14: out += std::string("\x1b[") + num(3) + (pick(2) ? "S" : "T"); break;
      case 15: out += pick(2) ? "\x1bM" : "\x1b" "D"; break;
      case 16: out += pick(2) ? "\x1b" "7" : "\x1b" "8"; break;
      case 17: out += pick(2) ? "\x1b[?1049h" : "\x1b[?1049l"; break;
      case 18: out += pick(3) ? "\x1b[?5l" : "\x1b[?5h"; break;
      case 19: out += pick(2) ? "\x1b[1\"q" : "\x1b[0\"q"; out += pick(2) ? "\x1b[?K" : "\x1b[?2J"; break;
      case 20: out += pick(2) ? "\x1b(0lqk" : "\x1b(B"; break;
      case 21: out += pick(2) ? "\x1b[4h" : "\x1b[4l"; break;
      case 22: out += pick(3) ? "\x1b[?7h" : "\x1b[?7l"; break;
      case 23: out += "\x1b[" + num(20) + "X"; break;
    }
  }
  return out;
}

TEST_F(VtermPageTest, ThePageShowsWhatLibvtermsScreenShowsAfterLongRandomOutput) {
  for (int rows : {25, 50}) {
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
      uint8_t* cells = machine_->Page();
      for (int i = 0; i < 80 * 50; ++i) {
        cells[2 * i] = ' ';
        cells[2 * i + 1] = 0x07;
      }
      machine_->SetBdaByte(pc::bda::kRowsMinusOne, static_cast<uint8_t>(rows - 1));
      machine_->SetBdaWord(pc::bda::kCursorPos, 0);
      pc::ClearAllCellTexts(*machine_);
      VtermPage page(*machine_, nullptr);
      ReferenceScreen reference(rows);
      std::mt19937 random(seed);
      for (int step = 0; step < 400; ++step) {
        const std::string bytes = RandomOutput(random);
        page.Feed(bytes.data(), bytes.size());
        reference.Feed(bytes);
        // Folded now and then, as frames come, so changes pile up between folds.
        if (step % 3 != 0) continue;
        page.Fold();
        for (int row = 0; row < rows; ++row) {
          for (int column = 0; column < 80; ++column) {
            if (reference.Wide(row, column)) continue;
            auto [code, attr] = reference.Pc(row, column);
            ASSERT_EQ(Char(column, row), code)
                << "rows " << rows << " seed " << seed << " step " << step << " at " << row << ","
                << column;
            ASSERT_EQ(Attr(column, row), attr)
                << "rows " << rows << " seed " << seed << " step " << step << " at " << row << ","
                << column;
            ASSERT_EQ(Drawn(column, row), reference.Drawn(row, column))
                << "rows " << rows << " seed " << seed << " step " << step << " at " << row << ","
                << column;
          }
        }
        VTermPos cursor = reference.Cursor();
        ASSERT_EQ(machine_->BdaWord(pc::bda::kCursorPos), (cursor.row << 8) | cursor.col)
            << "rows " << rows << " seed " << seed << " step " << step;
      }
    }
  }
}

TEST_F(VtermPageTest, WideCharactersFillBothCellsAndGiveWayToNarrowOnes) {
  VtermPage page(*machine_, nullptr);
  // A wide character on red: a substitute and a blank right half, both red.
  Feed(page, "\x1b[1;1H\x1b[41m\xe6\xbc\xa2\x1b[0m|");
  EXPECT_EQ(Char(0, 0), '?');
  EXPECT_EQ(Char(1, 0), ' ');
  EXPECT_EQ(Attr(0, 0), 0x47);
  EXPECT_EQ(Attr(1, 0), 0x47);
  EXPECT_EQ(Char(2, 0), '|');
  // A narrow character written over its left half stands on its own.
  Feed(page, "\x1b[1;1Ha");
  EXPECT_EQ(Char(0, 0), 'a');
  EXPECT_EQ(Attr(0, 0), 0x07);
  // A combining accent keeps its base letter; a wide character at the last column wraps.
  Feed(page, "\x1b[2;1He\xcc\x81!\x1b[3;80H\xe6\xbc\xa2");
  EXPECT_EQ(Char(0, 1), 'e');
  EXPECT_EQ(Char(1, 1), '!');
  EXPECT_EQ(Char(0, 3), '?');
  EXPECT_EQ(Char(1, 3), ' ');
}

TEST_F(VtermPageTest, ScrollRegionsOfFullScreenProgramsMoveOnlyTheirRows) {
  for (int row = 0; row < 25; ++row) {
    machine_->Page()[2 * row * 80] = static_cast<uint8_t>('A' + row);
    machine_->Page()[2 * row * 80 + 1] = 0x07;
  }
  VtermPage page(*machine_, nullptr);
  // Rows 5..10 (1-based) scroll up by two, as a pager does; the rows around keep their text.
  Feed(page, "\x1b[5;10r\x1b[10;1H\n\n\x1b[r");
  std::string column0;
  for (int row = 0; row < 12; ++row) column0 += static_cast<char>(Char(0, row));
  EXPECT_EQ(column0, "ABCDGHIJ  KL");
  // Reverse index at the region's top moves it down.
  Feed(page, "\x1b[5;10r\x1b[5;1H\x1bM\x1b[r");
  column0.clear();
  for (int row = 0; row < 12; ++row) column0 += static_cast<char>(Char(0, row));
  EXPECT_EQ(column0, "ABCD GHIJ KL");
}

TEST_F(VtermPageTest, ThousandsOfLinesLeaveTheLastScreenful) {
  VtermPage page(*machine_, nullptr);
  std::string out;
  for (int i = 0; i < 100000; ++i) out += "line " + std::to_string(i) + "\r\n";
  page.Feed(out.data(), out.size());
  page.Fold();
  for (int row = 0; row < 24; ++row) {
    std::string expected = "line " + std::to_string(100000 - 24 + row);
    std::string shown;
    for (int column = 0; column < static_cast<int>(expected.size()); ++column)
      shown += static_cast<char>(Char(column, row));
    EXPECT_EQ(shown, expected) << row;
  }
  EXPECT_EQ(Char(0, 24), ' ');
  EXPECT_EQ(machine_->BdaWord(pc::bda::kCursorPos), 24 << 8);
}

TEST_F(VtermPageTest, AResizedPageKeepsTheCursorsRowAndTheProgramsDrawing) {
  machine_->SetBdaByte(pc::bda::kRowsMinusOne, 49);
  machine_->SetBdaWord(pc::bda::kCursorPos, (40 << 8) | 0);
  VtermPage page(*machine_, nullptr);
  Feed(page, "forty");
  // A program switches the page to 25 lines and draws on it; only what comes after changes the
  // page, on the cursor's row, now the last; a line feed then scrolls the terminal's rows.
  page.Resize(25);
  machine_->Page()[0] = 'P';
  EXPECT_EQ(page.Rows(), 25);
  Feed(page, "!");
  EXPECT_EQ(Char(0, 0), 'P');
  EXPECT_EQ(Char(5, 24), '!');
  Feed(page, "\r\nnext");
  EXPECT_EQ(Char(0, 23), 'f');
  EXPECT_EQ(Char(5, 23), '!');
  EXPECT_EQ(Char(0, 24), 'n');
  EXPECT_EQ(machine_->BdaWord(pc::bda::kCursorPos), (24 << 8) | 4);
  // Back to 50: rows below are blank and output can reach them.
  page.Resize(50);
  Feed(page, "\x1b[50;1Hbottom");
  EXPECT_EQ(Char(0, 49), 'b');
  EXPECT_EQ(page.Rows(), 50);
}

}  // namespace
}  // namespace launcher

namespace launcher {
namespace {

// What restoring the cursor and switching columns do beyond libvterm's own handling, as in xterm
// and tmux: the character sets come back with the cursor, the column switch clears and homes.
TEST_F(VtermPageTest, CursorRestoreBringsBackTheCharacterSetsAndTheColumnSwitchClears) {
  const std::string line(1, static_cast<char>(*pc::UnicodeToCodePage(U'─')));
  struct Case {
    const char* Output;  // written at the top left of a blank screen
    std::string Row0;    // the first cells afterwards
  } cases[] = {
      {"\x1b(0\x1b" "7\x1b(Bqq\x1b" "8qq", line + line},                // DECSC/DECRC
      {"ab\x1b(0\x1b[s\x1b(Bqq\x1b[uqq", "ab" + line + line},            // the SCO forms
      {"\x1b)0\x0e\x1b" "7\x0fqq\x1b" "8qq", line + line},               // the shift into G1
      {"\x1b(B\x1b" "7\x1b(0qq\x1b" "8qq", "qq"},                          // ASCII saved
      {"\x1b(0\x1b[?1049h\x1b(B\x1b[?1049lqq", line + line},             // the alternate screen
      {"\x1b(0q\x1b[!pq", line + "q"},                                     // a soft reset
      {"\x1b(0q\x1b]0;t\x1b" "7\x07\x1b(Bq\x1b" "8", line + "q"},         // no save inside a title
      {"\x1b(0q\xc3\xa9qq", line + "\x82" + line + line},                 // text behind a UTF-8 letter
  };
  for (const Case& c : cases) {
    VtermPage page(*machine_, nullptr);
    Feed(page, std::string("\x1b[H\x1b[2J") + c.Output);
    std::string row;
    for (size_t i = 0; i < c.Row0.size(); ++i) row += static_cast<char>(Char(static_cast<int>(i), 0));
    EXPECT_EQ(row, c.Row0) << c.Output;
  }

  // DECCOLM: the screen is erased and the cursor goes home (the top of the scroll region in
  // origin mode); the region stays.
  VtermPage page(*machine_, nullptr);
  Feed(page, "\x1b[H\x1b[2Jline one\r\nline two\x1b[5;10r\x1b[?6h\x1b[3;3Hab\x1b[?3hZ\x1b[?6l");
  EXPECT_EQ(Char(0, 0), ' ');
  EXPECT_EQ(Char(2, 3), ' ');
  EXPECT_EQ(Char(0, 4), 'Z');
  Feed(page, "\x1b[?3l");
  EXPECT_EQ(Char(0, 4), ' ');
  EXPECT_EQ(machine_->BdaWord(pc::bda::kCursorPos), 0);
}

}  // namespace
}  // namespace launcher
