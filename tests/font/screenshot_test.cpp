// Screenshots: the page drawn with the glyph RAM in both modes, the colours, the PNG file, and
// the klshot tool (chart and attached machine).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "pc/bios.h"
#include "pc/machine.h"
#include "pc/screenshot/screenshot.h"
#include "screen/screen.h"

namespace {

namespace fs = std::filesystem;
using pc::screenshot::Image;

// Packs the pixel as 0xRRGGBB so that tests can compare it with one literal. Rows follow each
// other without padding, three bytes a pixel: (1, 2) in a 640-wide image starts at byte (2 * 640 +
// 1) * 3 = 3843. Coordinates are not checked against the image size.
uint32_t Pixel(const Image& image, int x, int y) {
  const uint8_t* p = &image.Rgb[(size_t(y) * image.Width + x) * 3];
  return (uint32_t{p[0]} << 16) | (p[1] << 8) | p[2];
}

// Gives each test its own private machine, set as the current one, and its own temporary
// directory. Tests pick a mode with SelectMode before writing cells with Put, then compare pixels
// of the rendered page.
class Screenshot : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_ = pc::Machine::CreatePrivate();
    ASSERT_NE(machine_, nullptr);
    pc::SetCurrentMachine(machine_.get());
    screen::ResetScreenState();
    char name[] = "/tmp/kl_shot_test_XXXXXX";
    dir_ = mkdtemp(name);
  }
  void TearDown() override {
    // The current-machine pointer is not owning, so it is cleared before machine_ is destroyed
    // along with the fixture.
    pc::SetCurrentMachine(nullptr);
    fs::remove_all(dir_);
  }
  void SelectMode(uint16_t modeWord) {
    pc::SetVideoMode(modeWord);
    screen::ReadScreenSize();
    screen::LoadFont();
  }
  // A cell is two bytes, character then attribute, in rows of 80: column 3 of row 24 starts at
  // byte 2 * (24 * 80 + 3) = 3846. The attribute's low four bits choose the foreground, the high
  // four the background.
  void Put(int column, int row, uint8_t code, uint8_t attr) {
    machine_->Page()[2 * (row * 80 + column)] = code;
    machine_->Page()[2 * (row * 80 + column) + 1] = attr;
  }
  // Every pixel of a cell is `colour`.
  void ExpectCellColour(const Image& image, int column, int row, int cellHeight, uint32_t colour) {
    // A failed ASSERT here leaves only this helper, so one bad cell gives one message and the
    // calling test goes on.
    for (int y = 0; y < cellHeight; ++y)
      for (int x = 0; x < 8; ++x)
        ASSERT_EQ(Pixel(image, column * 8 + x, row * cellHeight + y), colour)
            << "cell " << column << "," << row << " pixel " << x << "," << y;
  }

  std::unique_ptr<pc::Machine> machine_;
  std::string dir_;
};

TEST_F(Screenshot, TwentyFiveLinesDrawsSixteenRowCellsInVgaColours) {
  SelectMode(pc::kModeColor80);
  Put(0, 0, 219, 0x1E);  // █ yellow on blue
  Put(1, 0, ' ', 0x4F);  // blank on red
  Put(2, 0, ' ', 0x9F);  // bit 7: bright blue background
  Put(3, 24, 201, 0x07);  // ╔ from ProgramFont, light grey on black
  const Image image = pc::screenshot::RenderPage(*machine_);
  ASSERT_EQ(image.Width, 640);
  ASSERT_EQ(image.Height, 400);
  ExpectCellColour(image, 0, 0, 16, 0xFFFF55);
  ExpectCellColour(image, 1, 0, 16, 0xAA0000);
  ExpectCellColour(image, 2, 0, 16, 0x5555FF);
  // ProgramFont begins at code 128 with 16 bytes a glyph, so ╔ starts at byte 73 * 16 = 1168.
  const uint8_t* glyph = &screen::ProgramFont[(201 - 128) * 16];
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x)
      ASSERT_EQ(Pixel(image, 24 + x, 24 * 16 + y), (glyph[y] & (0x80 >> x)) ? 0xAAAAAAu : 0u) << x << "," << y;
}

TEST_F(Screenshot, FiftyLinesDrawsEightRowCellsFromTheDerivedGlyphs) {
  SelectMode(pc::kMode50Lines);
  Put(79, 49, 201, 0x0F);  // ╔ in the last cell
  Put(0, 0, 219, 0x02);
  const Image image = pc::screenshot::RenderPage(*machine_);
  ASSERT_EQ(image.Width, 640);
  ASSERT_EQ(image.Height, 400);
  ExpectCellColour(image, 0, 0, 8, 0x00AA00);
  const uint8_t* glyph = &screen::ProgramFont[(201 - 128) * 16];
  // Row y of the 8-line glyph is the odd row 2 * y + 1 of the 16-line one: row 0 comes from row 1,
  // row 7 from row 15.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      ASSERT_EQ(Pixel(image, 79 * 8 + x, 49 * 8 + y), (glyph[2 * y + 1] & (0x80 >> x)) ? 0xFFFFFFu : 0u)
          << x << "," << y;
}

TEST_F(Screenshot, PngFileDecodesToThePicture) {
  SelectMode(pc::kModeColor80);
  // Codes and attributes both wrap at 256. As 7 is odd, the first 256 cells already go through
  // every code and every attribute value.
  for (int i = 0; i < 80 * 25; ++i) Put(i % 80, i / 80, static_cast<uint8_t>(i), static_cast<uint8_t>(i * 7));
  const std::string path = dir_ + "/page.png";
  ASSERT_TRUE(pc::screenshot::WriteScreenshotPng(*machine_, path));
  Image decoded;
  ASSERT_TRUE(pc::screenshot::ReadPng(path, decoded));
  const Image rendered = pc::screenshot::RenderPage(*machine_);
  EXPECT_EQ(decoded.Width, 640);
  EXPECT_EQ(decoded.Height, 400);
  EXPECT_TRUE(decoded.Rgb == rendered.Rgb);
  // The parent directories do not exist, so the write has to report failure.
  EXPECT_FALSE(pc::screenshot::WriteScreenshotPng(*machine_, dir_ + "/missing/dir/page.png"));
  EXPECT_FALSE(pc::screenshot::ReadPng(dir_ + "/missing.png", decoded));
}

TEST_F(Screenshot, KlshotDrawsTheChartInBothModes) {
  const std::string p25 = dir_ + "/chart25.png", p50 = dir_ + "/chart50.png";
  ASSERT_EQ(std::system((std::string(KLSHOT) + " --chart " + p25 + " " + p50).c_str()), 0);
  Image chart25, chart50;
  ASSERT_TRUE(pc::screenshot::ReadPng(p25, chart25));
  ASSERT_TRUE(pc::screenshot::ReadPng(p50, chart50));
  EXPECT_EQ(chart25.Width, 640);
  EXPECT_EQ(chart25.Height, 400);
  EXPECT_EQ(chart50.Width, 640);
  EXPECT_EQ(chart50.Height, 400);
  // Code DBh (█) sits in row 2 + 0Dh, column 5 * 0Bh + 3, white on black.
  ExpectCellColour(chart25, 58, 15, 16, 0xFFFFFF);
  // The same cell starts at pixel row 15 * 8 = 120 here, against 240 in the 25-line chart.
  ExpectCellColour(chart50, 58, 15, 8, 0xFFFFFF);
  // Code C9h (╔) in the 25-line chart is ProgramFont's.
  const uint8_t* glyph = &screen::ProgramFont[(0xC9 - 128) * 16];
  // C9h falls in column 5 * 9 + 3 = 48, row 2 + 0Ch = 14.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x)
      ASSERT_EQ(Pixel(chart25, 48 * 8 + x, 14 * 16 + y), (glyph[y] & (0x80 >> x)) ? 0xFFFFFFu : 0u) << x << "," << y;
}

TEST_F(Screenshot, KlshotShootsAnAttachedMachine) {
  SelectMode(pc::kModeColor80);
  Put(10, 5, 'K', 0x1E);
  Put(11, 5, 231, 0x1E);  // š
  const int fd = machine_->Fd();
  // Clears the close-on-exec flag; with it set, the descriptor would be closed when the shell
  // starts and the number passed would mean nothing to the tool.
  ASSERT_EQ(fcntl(fd, F_SETFD, 0), 0);  // let the tool inherit it
  const std::string path = dir_ + "/attached.png";
  ASSERT_EQ(std::system((std::string(KLSHOT) + " --machine-fd " + std::to_string(fd) + " " + path).c_str()), 0);
  Image decoded;
  ASSERT_TRUE(pc::screenshot::ReadPng(path, decoded));
  EXPECT_TRUE(decoded.Rgb == pc::screenshot::RenderPage(*machine_).Rgb);
  // The picture from the successful run still exists at this path, so failure is judged by the
  // exit status alone.
  EXPECT_NE(std::system((std::string(KLSHOT) + " --machine-fd 999 " + path + " 2>/dev/null").c_str()), 0);
}

}  // namespace
