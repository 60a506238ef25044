// The screen of a fresh start: frames, headings, three columns of entries, the status row, the
// path lines, the prompt, the key bar and the clock, in 25 and 50 lines; and the start-up error
// window without the launcher's parameters.
#include <gtest/gtest.h>

#include <utime.h>

#include <ctime>

#include "tests/shell/fixture.h"

namespace kltest {
namespace {

int64_t LocalSeconds(int year, int month, int day, int hour, int minute) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&t));
}

// Two directories and 38 files f01.txt .. f38.txt of 100 x i bytes, all of 5 March 1997, 9:07.
void FortyEntries(ScratchDir& root) {
  int64_t when = LocalSeconds(1997, 3, 5, 9, 7);
  for (int i = 1; i <= 38; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%02d.txt", i);
    root.File(name, 100u * static_cast<unsigned>(i), when);
  }
  root.Dir("ALPHA");
  root.Dir("BETA");
  for (const char* d : {"ALPHA", "BETA"}) {
    struct utimbuf times{static_cast<time_t>(when), static_cast<time_t>(when)};
    utime((root.Path() / d).c_str(), &times);
  }
}

TEST(StartScreen, FreshStartIn25Lines) {
  PanelPc p;
  FortyEntries(p.Root());
  ASSERT_TRUE(p.Start());
  EXPECT_EQ(p.Rows(), 25);
  const std::string top = "╔ C:\\ ═══════╤════════════╤════════════╗";
  EXPECT_EQ(p.Row(0), top + top);
  EXPECT_EQ(p.Attr(1, 0), 0x30);   // active path line: black on cyan
  EXPECT_EQ(p.Attr(41, 0), 0x1B);  // the other one: light cyan on blue
  EXPECT_EQ(p.Attr(0, 0), 0x1B);
  const std::string heading = "║    Meno    │    Meno    │    Meno    ║";
  EXPECT_EQ(p.Row(1), heading + heading);
  EXPECT_EQ(p.Row(2), "╠════════════╪════════════╪════════════╣╠════════════╪════════════╪════════════╣");
  // Column-major: ALPHA, BETA, f01..f15 | f16..f32 | f33..f38, then blank rows in column 3.
  EXPECT_EQ(p.Text(3, 0, 40), "║ALPHA       │f16      txt│f33      txt║");
  EXPECT_EQ(p.Text(4, 0, 40), "║BETA        │f17      txt│f34      txt║");
  EXPECT_EQ(p.Text(19, 0, 40), "║f15      txt│f32      txt│            ║");
  EXPECT_EQ(p.Text(8, 27, 12), "f38      txt");
  EXPECT_EQ(p.Text(9, 27, 12), "            ");
  EXPECT_EQ(p.Attr(1, 3), 0x30);   // cursor bar on ALPHA in the active panel
  EXPECT_EQ(p.Attr(14, 3), 0x1B);
  EXPECT_EQ(p.Attr(41, 3), 0x1B);  // no cursor bar in the other panel
  EXPECT_EQ(p.Text(20, 0, 40), "╠════════════╧════════════╧════════════╣");
  EXPECT_EQ(p.Text(21, 0, 40), "║ALPHA         ADRESÁR    5.03.97  9:07║");
  EXPECT_EQ(p.Text(22, 0, 40), "╚══════════════════════════════════════╝");
  EXPECT_EQ(Trimmed(p.Row(23)), "C:\\");
  EXPECT_EQ(p.Attr(0, 23), 0x07);
  EXPECT_EQ(Trimmed(p.Row(24)),
            "F1 Pomoc  F3 Prezri  F5 Kopíruj  F6 Prepíš  F7 Vytvor  F8 Zmaž             9:05");
  // Labels start at columns 1, 11, 22, 34, 45, 56: key name red on grey, text black on grey.
  for (int start : {1, 11, 22, 34, 45, 56}) {
    EXPECT_EQ(p.Char(start - 1, 24), 'F') << start;
    EXPECT_EQ(p.Attr(start - 1, 24), 0x74) << start;
    EXPECT_EQ(p.Attr(start + 1, 24), 0x70) << start;  // the blank after the key name
    EXPECT_EQ(p.Attr(start + 2, 24), 0x70) << start;
  }
  EXPECT_EQ(p.Text(24, 74, 5), " 9:05");
  EXPECT_EQ(p.Attr(76, 24), 0x70);
  // The text cursor stands right after the prompt.
  EXPECT_EQ(p.Pc().CursorRow(), 23);
  EXPECT_EQ(p.Pc().CursorColumn(), 3);
}

TEST(StartScreen, FreshStartIn50Lines) {
  PanelPc p;
  FortyEntries(p.Root());
  PanelOptions o;
  o.FiftyLines = true;
  ASSERT_TRUE(p.Start(o));
  EXPECT_EQ(p.Rows(), 50);
  // 42 entries per column: all 40 in the first column.
  EXPECT_EQ(p.Text(3, 0, 40), "║ALPHA       │            │            ║");
  EXPECT_EQ(p.Text(42, 1, 12), "f38      txt");
  EXPECT_EQ(p.Text(44, 0, 40), "║            │            │            ║");
  EXPECT_EQ(p.Text(45, 0, 40), "╠════════════╧════════════╧════════════╣");
  EXPECT_EQ(p.Text(46, 1, 12), "ALPHA       ");
  EXPECT_EQ(p.Text(47, 0, 1), "╚");
  EXPECT_EQ(Trimmed(p.Row(48)), "C:\\");
  EXPECT_EQ(p.Text(49, 0, 8), "F1 Pomoc");
  EXPECT_EQ(p.Text(49, 74, 5), " 9:05");
}

TEST(StartScreen, HiddenAndSystemFilesAreMarkedInBriefMode) {
  PanelPc p;
  p.Root().File(".secret", 10);
  p.Root().File("plain.txt", 10);
  ASSERT_TRUE(p.Start());
  // Sorted by extension: "plain.txt" and the hidden file's alias SECRET~1 (no extension).
  EXPECT_EQ(p.Text(3, 1, 8), "secret~1");
  EXPECT_EQ(p.Char(9, 3), 0xB1);  // B1h in the ninth column of the name field
  EXPECT_EQ(p.Text(4, 1, 12), "plain    txt");
  EXPECT_EQ(p.Char(9, 4), ' ');
}

TEST(StartScreen, WithoutParametersShowsTheErrorWindowAndEndsWith255) {
  PanelPc p;
  PanelOptions o;
  o.Parameters = 2;
  ASSERT_TRUE(p.Start(o));
  std::string title = p.Row(6);
  EXPECT_NE(title.find("Spustenie Kvadrolumenatora"), std::string::npos) << title;
  EXPECT_EQ(p.Text(8, 23, 35), "Chyba pri spúšťaní Kvadrolumenatora");
  EXPECT_EQ(p.Text(9, 24, 34), "Kvadrolumenator sa spúšťa : KL.EXE");
  EXPECT_EQ(p.Attr(23, 8), 0x4F);  // white on red
  EXPECT_NE(p.Row(11).find("Zrušiť"), std::string::npos);
  p.Key(0x011B);
  EXPECT_EQ(p.WaitExit(), 255);
  EXPECT_EQ(p.BlockByte(0), 0);  // the LauncherBlock is not touched
  EXPECT_EQ(p.Pc().Host().UserGlyphs, 0);  // the adapter's own glyphs are back
}

}  // namespace
}  // namespace kltest
