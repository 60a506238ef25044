// kl's command line, the keys it hands to a host command when headless, and the mouse reports
// it takes out of the raw input.
#include <gtest/gtest.h>

#include "launcher/key_bytes.h"
#include "launcher/input_filter.h"
#include "launcher/options.h"

namespace launcher {
namespace {

Options Parse(std::vector<const char*> args) {
  // ParseOptions expects the program name in the first slot, as in main's argv. No null pointer
  // follows the last entry, so the count passed along is the only end marker.
  args.insert(args.begin(), "kl");
  return ParseOptions(static_cast<int>(args.size()), args.data());
}

TEST(Options, ValidCommandLines) {
  Options o = Parse({"--drive", "D=/mnt/data:DATA", "--drive=H=/home", "--headless",
                     "--machine-fd", "7", "--home=/opt/kl"});
  EXPECT_EQ(o.Error, "");
  EXPECT_EQ(DriveSpec(o), "D=/mnt/data:DATA;H=/home");
  // The extra drive goes ahead of those from the command line, which keep their typed order. With
  // no drives given, the result is the extra one alone, without a separator.
  EXPECT_EQ(DriveSpec(o, "E=/e"), "E=/e;D=/mnt/data:DATA;H=/home");
  EXPECT_EQ(DriveSpec(Parse({}), "E=/e"), "E=/e");
  EXPECT_TRUE(o.Headless);
  EXPECT_EQ(o.MachineFd, 7);
  EXPECT_EQ(o.HomeDir, "/opt/kl");
  EXPECT_TRUE(Parse({"--help"}).Help);
  EXPECT_TRUE(Parse({"--version"}).Version);
}

TEST(Options, MistakesAreReported) {
  // The first list names its type because a range-for cannot deduce an element type from nested
  // braces alone. The cases cover a missing value, a malformed drive, relative paths, a
  // non-numeric descriptor and an unknown option.
  for (std::vector<const char*> args :
       {std::vector<const char*>{"--drive"}, {"--drive", "D:/x"}, {"--drive", "D=relative"},
        {"--machine-fd", "x", "--headless"}, {"--bogus"},
        {"--home", "rel"}}) {
    EXPECT_NE(Parse(args).Error, "") << args[0];
  }
}

// The option wins over the environment: "--rows 20" with "auto" in the environment gives 20.
// "auto" itself comes out as 0, and with neither set the result is 25.
TEST(Options, RowsFromTheOptionThenKlRows) {
  struct Case {
    std::vector<const char*> Args;
    const char* Environment;
    bool Ok;
    uint8_t Rows;
  } cases[] = {
      {{}, "", true, 25},          {{"--rows", "40"}, "", true, 40},
      {{"--rows=auto"}, "", true, 0}, {{}, "30", true, 30},
      {{"--rows", "20"}, "auto", true, 20}, {{}, "auto", true, 0},
      {{}, "19", false, 25},       {{}, "tall", false, 25},
  };
  for (const Case& c : cases) {
    Options o = Parse(c.Args);
    // A bad environment value does not show up here; NormalRows reports it through its own error
    // string.
    EXPECT_EQ(o.Error, "");
    // 99 matches no expected value, so a successful call that leaves rows unset fails the test.
    uint8_t rows = 99;
    std::string error;
    EXPECT_EQ(NormalRows(o, c.Environment, rows, error), c.Ok) << c.Environment;
    if (c.Ok) EXPECT_EQ(rows, c.Rows) << c.Environment;
    else EXPECT_NE(error, "");
  }
  for (const char* bad : {"19", "51", "x", ""}) EXPECT_NE(Parse({"--rows", bad}).Error, "") << bad;
}

// A code holds the scan code in its high byte and the character in its low byte, so 0x1E61 gives
// "a". A low byte of 0 or 0xE0 marks an extended key, which is why 0x4800 and 0x48E0 both give the
// up arrow.
TEST(KeyBytes, PcKeysAsATerminalSendsThem) {
  struct Case {
    uint16_t Code;
    const char* Bytes;
  } cases[] = {
      {0x1E61, "a"},      {0x1C0D, "\r"},     {0xE00D, "\r"},   {0x011B, "\x1b"},
      {0x0E08, "\x7f"},   {0x4800, "\x1b[A"}, {0x48E0, "\x1b[A"}, {0x4B00, "\x1b[D"},
      {0x3B00, "\x1bOP"}, {0x4400, "\x1b[21~"}, {0x5300, "\x1b[3~"}, {0x2E03, "\x03"},
      {0x7800, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyBytes(c.Code), c.Bytes) << std::hex << c.Code;
}

TEST(InputFilter, MouseReportsAreTakenOutEvenWhenSplit) {
  InputFilter filter;
  std::vector<MouseReport> reports;
  auto sink = [&reports](const MouseReport& r) { reports.push_back(r); };
  // The unfinished tail is held back, and "0;5m" in the next call completes it as a release at
  // column 10. A lone escape at the end passes at once, so the Esc key is not delayed.
  EXPECT_EQ(filter.Filter("ab\x1b[<0;10;5Mc\x1b[<0;1", sink), "abc");
  EXPECT_TRUE(filter.HasPending());
  EXPECT_EQ(filter.Filter("0;5m\x1b[A\x1b", sink), "\x1b[A\x1b");
  EXPECT_EQ(filter.Filter("\x1b[<64;3;4M\x1b[<35;2;2M", sink), "");
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(reports[0].Button, 1);
  EXPECT_TRUE(reports[0].Pressed);
  // Reports count from 1 and the filter from 0, so 10;5 becomes column 9, row 4.
  EXPECT_EQ(reports[0].Column, 9);
  EXPECT_EQ(reports[0].Row, 4);
  EXPECT_FALSE(reports[1].Pressed);
  EXPECT_EQ(reports[2].Button, 4);
  EXPECT_TRUE(reports[3].Motion);
  // Something that only began like a report is handed on when nothing more comes.
  EXPECT_EQ(filter.Filter("\x1b[", sink), "");
  EXPECT_EQ(filter.TakePending(), "\x1b[");
  EXPECT_EQ(filter.Filter("\x1b[<1x", sink), "\x1b[<1x");
  // Endless digits are not a report and are not held back.
  std::string digits = "\x1b[<" + std::string(40, '1');
  EXPECT_EQ(filter.Filter(digits, sink), digits);
  EXPECT_FALSE(filter.HasPending());
}

TEST(InputFilter, PlainCursorKeysAreTakenOut) {
  InputFilter filter;
  std::vector<CursorKey> keys;
  auto key = [&keys](CursorKey k) { keys.push_back(k); };
  // The sequence with a modifier, 1;5A, stays in the bytes; only the plain forms, with [ or O,
  // become keys.
  EXPECT_EQ(filter.Filter("\x1b[Ax\x1bOD\x1b[1;5A\x1b", nullptr, nullptr, key), "x\x1b[1;5A\x1b");
  EXPECT_EQ(filter.Filter("\x1b[", nullptr, nullptr, key), "");
  EXPECT_EQ(filter.Filter("F", nullptr, nullptr, key), "");
  EXPECT_EQ(keys, (std::vector<CursorKey>{CursorKey::Up, CursorKey::Left, CursorKey::End}));
  // Without a sink they stay in the bytes.
  EXPECT_EQ(filter.Filter("\x1b[A", nullptr), "\x1b[A");
}

TEST(InputFilter, PasteMarkersAreTakenOut) {
  InputFilter filter;
  std::string marks;
  auto paste = [&marks](bool start) { marks += start ? '[' : ']'; };
  EXPECT_EQ(filter.Filter("\x1b[200~pasted\x1b[20", nullptr, paste), "pasted");
  // "1~" completes the held "\x1b[20" into the end marker, while "\x1b[2~", which starts the same
  // way, passes through.
  EXPECT_EQ(filter.Filter("1~\x1b[2~", nullptr, paste), "\x1b[2~");
  EXPECT_EQ(marks, "[]");
}

}  // namespace
}  // namespace launcher
