// The headless harness itself: key codes of typed text, rows as UTF-8, and how it reports a
// program's end.
#include "pc/testing/headless.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "pc/bios.h"
#include "pc/console.h"

namespace pc::testing {
namespace {

TEST(KeyForTest, UsLayoutScanCodes) {
  // The high byte is the scan code and the low byte the character, so '1' and '!' share scan code
  // 02. Line feed gives the same code as Enter, and E7, which has no key on this layout, gets scan
  // code 0.
  const std::pair<char, uint16_t> cases[] = {
      {'a', 0x1E61}, {'A', 0x1E41}, {'z', 0x2C7A}, {'1', 0x0231}, {'!', 0x0221},
      {'0', 0x0B30}, {'=', 0x0D3D}, {'`', 0x2960}, {'~', 0x297E}, {'\\', 0x2B5C},
      {'/', 0x352F}, {'?', 0x353F}, {';', 0x273B}, {'"', 0x2822}, {']', 0x1B5D},
      {' ', 0x3920}, {'\r', 0x1C0D}, {'\n', 0x1C0D}, {'\t', 0x0F09}, {'\b', 0x0E08},
      {'\x1b', 0x011B}, {'\xE7', 0x00E7},
  };
  for (auto [c, code] : cases) EXPECT_EQ(KeyFor(c), code) << static_cast<int>(c);
}

TEST(HeadlessPcTest, RowsReadAsUtf8InTheModeInForce) {
  HeadlessPc pc;
  pc.Start([](const ProgramArgs& args) {
    console::TextMode(kMode50Lines);
    console::GotoXY(1, 50);
    console::Write(args.at(0));
    // Waiting for a key keeps the program alive in 50-line mode while the test reads the screen.
    ReadKey();
  }, {"\xE7\x9F\xA7 \xB3"});
  ASSERT_TRUE(pc.WaitIdle());
  std::vector<std::string> screen = pc.Screen();
  ASSERT_EQ(screen.size(), 50u);
  EXPECT_EQ(pc.RowRange(49, 0, 5), "ščž │");
  // Screen() rows are UTF-8 bytes, not cells: three letters of 2 bytes, a space and a 3-byte line
  // character make 10 bytes for 5 cells.
  EXPECT_EQ(screen[49].substr(0, 10), "ščž │");
  EXPECT_EQ(pc.Char(0, 49), 0xE7);
  EXPECT_EQ(pc.Attr(0, 49), 0x07);
  EXPECT_EQ(pc.CursorColumn(), 5);
  EXPECT_EQ(pc.CursorRow(), 49);
  EXPECT_TRUE(pc.Running());
  pc.Key(0x1C0D);
  EXPECT_EQ(pc.WaitExit(), 0);
  EXPECT_FALSE(pc.WaitIdle(std::chrono::milliseconds(100)));  // an ended program is never idle
}

TEST(HeadlessPcTest, ReportsAnExceptionAndRunsTheNextProgram) {
  HeadlessPc pc;
  pc.Start([](const ProgramArgs&) { throw std::runtime_error("broken"); });
  // No exit code is returned after an exception, which sets it apart from any code a program can
  // end with; the text is in Failure().
  EXPECT_EQ(pc.WaitExit(), std::nullopt);
  EXPECT_EQ(pc.Failure(), "exception: broken");
  EXPECT_EQ(pc.Host().ProgramDone.load(), 1u);
  // The same harness is started again, and the earlier failure text must be gone afterwards.
  pc.Start([](const ProgramArgs&) { ExitProgram(255); });
  EXPECT_EQ(pc.WaitExit(), 255);
  EXPECT_EQ(pc.Failure(), "");
}

}  // namespace
}  // namespace pc::testing
