// Typing into the command line, Backspace, Esc, the characters that cannot be typed, the 255
// limit, scrolling, and the keys that do nothing.
#include <gtest/gtest.h>

#include <set>

#include "panels/program_state.h"
#include "pc/bios.h"
#include "pc/host_input.h"
#include "pc/testing/headless.h"
#include "shell/key_table.h"
#include "shell/shell_state.h"
#include "tests/shell/fixture.h"

namespace kltest {
namespace {

using pc::testing::KeyFor;

TEST(CommandLine, TypingBackspaceAndEsc) {
  PanelPc p;
  ASSERT_TRUE(p.Start());
  p.Type("dir /w");
  ASSERT_TRUE(p.Idle());
  EXPECT_EQ(Trimmed(p.Row(23)), "C:\\dir /w");
  EXPECT_EQ(p.Pc().CursorColumn(), 9);
  p.Key(0x0E08);
  ASSERT_TRUE(p.Idle());
  EXPECT_EQ(Trimmed(p.Row(23)), "C:\\dir /");
  p.Key(0x011B);  // Esc clears the line
  ASSERT_TRUE(p.Idle());
  EXPECT_EQ(Trimmed(p.Row(23)), "C:\\");
  EXPECT_EQ(p.Attr(1, 0), 0x30);  // the panels are still shown
  p.Key(0x0E08);  // Backspace on an empty line: nothing
  ASSERT_TRUE(p.Idle());
  EXPECT_EQ(Trimmed(p.Row(23)), "C:\\");
}

// The host shell's syntax and the code page's letters can be typed (names begin with Č or Ž);
// DEL is no text, and the frame and block signs are refused: the line is marked incomplete.
TEST(CommandLine, ShellSyntaxAndCodePageLettersCanBeTypedButNotSignsOrDelete) {
  PanelPc p;
  ASSERT_TRUE(p.Start());
  p.Type("ls ~ {a} | wc ");
  // Keys without a scan code, their byte alone: á, Č, ž, Ü, then DEL.
  for (uint16_t key : {0x00A0, 0x00AC, 0x00A7, 0x009A, 0x007F}) p.Key(key);
  p.Type("b");
  ASSERT_TRUE(p.Idle());
  EXPECT_EQ(Trimmed(p.Row(23)), "C:\\ls ~ {a} | wc áČžÜb");
  EXPECT_EQ(shell::Shell().CmdLen, 19);
  EXPECT_EQ(shell::Shell().CmdRefusedAt, -1);
  p.Key(0x00C4);  // a frame sign
  ASSERT_TRUE(p.Idle());
  EXPECT_EQ(shell::Shell().CmdRefusedAt, 19);
  EXPECT_NE(p.Row(23).find("Znak mimo kódovej stránky"), std::string::npos) << p.Row(23);
}

// What did not arrive as typed marks the line incomplete at that place, with a line on the
// command row: a character beyond the code page, a paste cut at 255 characters or one of more
// lines, a key past 255. Enter then runs nothing; Backspace at that place takes the refused key
// back, Esc clears the line.
TEST(CommandLine, ALineThatLacksATypedKeyIsNeverRun) {
  struct Case {
    const char* Name;
    uint16_t Key;
    const char* Notice;
  } cases[] = {
      {"beyond the code page", pc::kKeyNotInCodePage, "Znak mimo kódovej stránky: príkaz je neúplný"},
      {"paste too long", pc::kKeyPasteTooLong, "Príkaz je dlhší ako 255 znakov"},
      {"paste of more lines", pc::kKeyPasteMoreLines, "Vložený text má viac riadkov: príkaz je neúplný"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    PanelPc p;
    ASSERT_TRUE(p.Start());
    p.Type("rm 'a ");
    p.Key(c.Key);
    ASSERT_TRUE(p.Idle());
    EXPECT_EQ(Trimmed(p.Row(23)), std::string("C:\\") + c.Notice);
    EXPECT_EQ(p.Attr(3, 23), 0x4F);
    p.Type(".txt'");
    ASSERT_TRUE(p.Idle());
    EXPECT_EQ(Trimmed(p.Row(23)), "C:\\rm 'a .txt'");
    EXPECT_EQ(p.Attr(3, 23), 0x4F);  // the line stands white on red while incomplete
    p.Key(0x1C0D);
    ASSERT_TRUE(p.Idle());
    EXPECT_TRUE(p.Pc().Running()) << "nothing handed over";
    EXPECT_EQ(p.BlockByte(0), 0);
    EXPECT_NE(p.Row(23).find("Príkaz je neúplný"), std::string::npos) << p.Row(23);
    for (int i = 0; i < 5; ++i) p.Key(0x0E08);  // back to where the key was refused
    ASSERT_TRUE(p.Idle());
    EXPECT_EQ(shell::Shell().CmdRefusedAt, 6);
    p.Key(0x0E08);  // takes the refused key back: the line is what was typed
    ASSERT_TRUE(p.Idle());
    EXPECT_EQ(shell::Shell().CmdRefusedAt, -1);
    EXPECT_EQ(Trimmed(p.Row(23)), "C:\\rm 'a");
    EXPECT_EQ(p.Attr(3, 23), 0x07);
    p.Key(c.Key);
    p.Key(0x011B);  // Esc clears an incomplete line
    ASSERT_TRUE(p.Idle());
    EXPECT_EQ(shell::Shell().CmdLen, 0);
    EXPECT_EQ(shell::Shell().CmdRefusedAt, -1);
    EXPECT_FALSE(shell::Panels().PanelsHidden);
  }
}

TEST(CommandLine, HoldsAtMost255CharactersAndScrollsToKeepTheCursorOnTheRow) {
  PanelPc p;
  ASSERT_TRUE(p.Start());
  std::string text;
  for (int i = 0; i < 255; ++i) text += static_cast<char>('a' + i % 26);
  p.Type(text);
  ASSERT_TRUE(p.Idle());
  const auto& sh = shell::Shell();
  EXPECT_EQ(sh.CmdLen, 255);
  EXPECT_EQ(sh.CmdLine.Str(), text);
  // The row shows the end of the line; the cursor stays on the row after the last character.
  std::string row = p.Row(23);
  EXPECT_EQ(row.substr(0, 3), "C:\\");
  EXPECT_EQ(p.Pc().CursorRow(), 23);
  EXPECT_LE(p.Pc().CursorColumn(), 79);
  int shownEnd = p.Pc().CursorColumn();  // 0-based column after the last character
  EXPECT_EQ(row.substr(static_cast<size_t>(shownEnd) - 5, 5), text.substr(250, 5));
  // The 256th key is refused with a notice, and the line is marked: Enter runs nothing.
  p.Type("z");
  ASSERT_TRUE(p.Idle());
  EXPECT_EQ(sh.CmdLen, 255);
  EXPECT_EQ(sh.CmdRefusedAt, 255);
  EXPECT_EQ(Trimmed(p.Row(23)), "C:\\Príkaz je dlhší ako 255 znakov");
  p.Key(0x1C0D);
  ASSERT_TRUE(p.Idle());
  EXPECT_TRUE(p.Pc().Running());
  p.Key(0x0E08);  // the refused key goes; the line is whole again
  ASSERT_TRUE(p.Idle());
  EXPECT_EQ(sh.CmdRefusedAt, -1);
  EXPECT_EQ(p.Pc().CursorColumn(), shownEnd);
  // Backspace scrolls back by one: the cursor keeps its column.
  p.Key(0x0E08);
  ASSERT_TRUE(p.Idle());
  EXPECT_EQ(p.Pc().CursorColumn(), shownEnd);
  EXPECT_EQ(p.Row(23).substr(static_cast<size_t>(shownEnd) - 4, 4), text.substr(250, 4));
  p.Key(0x011B);
  ASSERT_TRUE(p.Idle());
  EXPECT_EQ(shell::Shell().CmdScroll, 1);
  EXPECT_EQ(Trimmed(p.Row(23)), "C:\\");
}

// The page the mode would have changes while the panels wait for a key (a resized terminal does
// this): the panels are drawn at the new height at once, also from the user screen, and the
// command line keeps what was typed.
TEST(CommandLine, APageOfOtherRowsIsFollowed) {
  PanelPc p;
  p.Root().File("x.txt", 1);
  ASSERT_TRUE(p.Start());
  p.Type("echo kept");
  for (int rows : {30, 20, 25}) {
    if (rows == 20) p.Key(0x180F);  // Ctrl-O: the user screen
    ASSERT_TRUE(p.Idle());
    p.Pc().Machine().Host().NormalRows = static_cast<uint8_t>(rows);
    pc::WakeProgram();
    ASSERT_TRUE(p.WaitFor([&] { return p.Rows() == rows; })) << rows;
    ASSERT_TRUE(p.Idle());
    EXPECT_EQ(p.Text(rows - 1, 0, 8), "F1 Pomoc") << rows;
    EXPECT_EQ(p.Text(rows - 3, 0, 3), "╚══") << rows;
    EXPECT_EQ(Trimmed(p.Row(rows - 2)), "C:\\echo kept") << rows;
    EXPECT_FALSE(shell::Panels().PanelsHidden);
  }
}

TEST(CommandLine, EscOnAnEmptyLineHidesAndShowsThePanels) {
  PanelPc p;
  p.Root().File("x.txt", 1);
  ASSERT_TRUE(p.Start());
  auto panels = p.Pc().Screen();
  p.Type("ab");
  p.Key(0x011B);
  p.Key(0x011B);
  ASSERT_TRUE(p.Idle());
  EXPECT_TRUE(shell::Panels().PanelsHidden);
  EXPECT_EQ(p.Text(0, 0, 1), " ");  // the user's (empty) screen
  EXPECT_EQ(Trimmed(p.Row(23)), "C:\\");  // the prompt over the user screen
  EXPECT_EQ(p.Text(24, 0, 8), "F1 Pomoc");
  p.Key(0x011B);
  ASSERT_TRUE(p.Idle());
  EXPECT_FALSE(shell::Panels().PanelsHidden);
  EXPECT_EQ(ScreenDiff(p.Pc().Screen(), panels), "");
}

TEST(CommandLine, KeysWithoutAnActionChangeNothing) {
  PanelPc p;
  p.Root().File("x.txt", 1);
  ASSERT_TRUE(p.Start());
  auto before = p.Pc().Screen();
  for (uint16_t key : {0x3C00, 0x3E00, 0x4300, 0x1A1B, 0x1B1D}) p.Key(key);
  // Ctrl with a grey key: 0xE0 in the low byte marks the key's block, it is no typed letter.
  for (uint16_t key : {0x84E0, 0x8DE0, 0x91E0, 0x73E0, 0x74E0, 0x77E0, 0x75E0, 0x92E0, 0x93E0})
    p.Key(key);
  ASSERT_TRUE(p.Idle());
  EXPECT_EQ(ScreenDiff(p.Pc().Screen(), before), "");
  EXPECT_EQ(shell::Shell().CmdLen, 0);
}

// F1 "Pomoc": the keys of the panels in a window that fits the screen; Esc or Enter closes it
// and leaves the panels as they were. A click on the "F1 Pomoc" label opens it too.
TEST(CommandLine, F1ShowsTheKeysOfThePanels) {
  for (int rows : {25, 24, 20, 50}) {
    PanelPc p;
    p.Root().File("x.txt", 1);
    PanelOptions o;
    o.NormalRows = rows;
    ASSERT_TRUE(p.Start(o));
    auto before = p.Pc().Screen();
    p.Key(0x3B00);
    ASSERT_TRUE(p.Idle());
    std::string all;
    for (int r = 0; r < rows; ++r) all += p.Row(r) + "\n";
    for (const char* text : {"Pomoc", "kopíruj", "F8", "zmaž", "Alt-F9", "25 alebo 50 riadkov",
                             "porovnaj panely", "vlož meno do príkazu", "Ctrl-S"})
      EXPECT_NE(all.find(text), std::string::npos) << text << " with " << rows << " rows\n" << all;
    EXPECT_EQ(all.find("?"), std::string::npos) << all;  // every letter is in the code page
    EXPECT_EQ(all.find("Zrušiť") != std::string::npos, rows >= 23) << all;
    // The window and its shadow stay on the page: the key bar's last row is untouched.
    EXPECT_EQ(p.Row(rows - 1), before[static_cast<size_t>(rows - 1)]) << rows;
    p.Key(rows == 20 ? 0x1C0D : 0x011B);
    ASSERT_TRUE(p.Idle());
    EXPECT_EQ(ScreenDiff(p.Pc().Screen(), before), "") << rows;
  }
  PanelPc p;
  ASSERT_TRUE(p.Start());
  p.Click(3, 24);
  ASSERT_TRUE(p.Idle());
  EXPECT_NE(p.Row(2).find("═ Pomoc ═"), std::string::npos) << p.Row(2);  // in the middle
}

TEST(KeyTable, NoCodeIsListedTwice) {
  std::set<uint16_t> seen;
  for (const shell::KeyRow& row : shell::KeyTable()) {
    EXPECT_NE(row.Handler, nullptr) << row.HandlerName;
    for (uint16_t code : row.Codes) {
      if (code == 0) continue;
      EXPECT_TRUE(seen.insert(code).second) << std::hex << code;
    }
  }
  EXPECT_EQ(shell::FindKeyRow(0x3C00), nullptr);  // F2: default handling
  EXPECT_EQ(shell::FindKeyRow(KeyFor('a')), nullptr);
}

// Each command key, pressed in the running program, opens its own window (both codes of a key
// where it has two); Esc closes it again with the panels as they were.
TEST(KeyTable, EachCommandKeyOpensItsOwnWindow) {
  struct Case {
    const char* key;
    uint16_t code;
    const char* shows;
  } cases[] = {
      {"F1", 0x3B00, "═ Pomoc ═"},
      {"F5", 0x3F00, "Kopírovanie"},
      {"F6", 0x4000, "Premenovanie súboru/adresáru"},
      {"F7", 0x4100, "Vytvorenie adresára alebo súboru"},
      {"F8", 0x4200, "Mazanie"},
      {"F10", 0x4400, "Chceš naozaj ukončiť"},
      {"grey +", 0x4E2B, "Označ súbory:"},
      {"grey -", 0x4A2D, "Odznač súbory:"},
      {"Alt-F1", 0x6800, "Nastav disk"},
      {"Alt-F2", 0x6900, "Nastav disk"},
      {"Alt-F8", 0x6F00, "Spustene subory"},
      {"Ctrl-F1", 0x5E00, "Typ okna"},
      {"Ctrl-F2", 0x5F00, "Typ okna"},
      {"Shift-F1", 0x5400, "Typ usporiadania"},
      {"Shift-F2", 0x5500, "Typ usporiadania"},
  };
  PanelPc p;
  p.Root().File("x.txt", 1);
  p.Root().Dir("SUB");
  ASSERT_TRUE(p.Start());
  const auto panels = p.Pc().Screen();
  const auto shows = [&](const char* text) {
    for (const std::string& row : p.Pc().Screen())
      if (row.find(text) != std::string::npos) return true;
    return false;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    p.Key(c.code);
    ASSERT_TRUE(p.Idle());
    EXPECT_TRUE(shows(c.shows)) << "no \"" << c.shows << "\" on the page:\n"
                                << ScreenDiff(p.Pc().Screen(), panels);
    p.Key(0x011B);
    ASSERT_TRUE(p.Idle());
    EXPECT_EQ(ScreenDiff(p.Pc().Screen(), panels), "");
  }
}

}  // namespace
}  // namespace kltest
