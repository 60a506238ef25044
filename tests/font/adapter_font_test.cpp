// The adapter's own glyphs: read from console fonts through their Unicode tables, with stand-in
// characters, derivation between the two heights, and blank glyphs when nothing is found.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/adapter_font.h"

namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/kl_font_test_XXXXXX";
    path_ = mkdtemp(name);
  }
  ~TempDir() { fs::remove_all(path_); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Glyph g of a test font has row r = g * 16 + r, so a test can tell which glyph and row it got.
uint8_t Row(int glyph, int row) { return static_cast<uint8_t>(glyph * 16 + row); }

// A PSF1 font of 256 glyphs, 16 rows, whose table maps each listed character to its glyph.
std::vector<uint8_t> Psf1(const std::vector<std::pair<int, std::vector<char32_t>>>& table) {
  std::vector<uint8_t> d = {0x36, 0x04, 0x02, 16};
  for (int g = 0; g < 256; ++g)
    for (int r = 0; r < 16; ++r) d.push_back(Row(g % 16, r));
  for (int g = 0; g < 256; ++g) {
    for (const auto& [glyph, chars] : table) {
      if (glyph != g) continue;
      for (const char32_t ch : chars) {
        d.push_back(ch & 0xFF);
        d.push_back(ch >> 8);
      }
    }
    d.push_back(0xFF);
    d.push_back(0xFF);
  }
  return d;
}

// A PSF2 font of 16 glyphs, 8 rows, with a UTF-8 table.
std::vector<uint8_t> Psf2(const std::vector<std::pair<int, std::string>>& table) {
  std::vector<uint8_t> d;
  const auto le = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) d.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  le(0x864AB572); le(0); le(32); le(1); le(16); le(8); le(8); le(8);
  for (int g = 0; g < 16; ++g)
    for (int r = 0; r < 8; ++r) d.push_back(Row(g, r));
  for (int g = 0; g < 16; ++g) {
    for (const auto& [glyph, utf8] : table)
      if (glyph == g) d.insert(d.end(), utf8.begin(), utf8.end());
    d.push_back(0xFF);
  }
  return d;
}

void WriteGz(const std::string& path, const std::vector<uint8_t>& data) {
  gzFile f = gzopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(gzwrite(f, data.data(), static_cast<unsigned>(data.size())), static_cast<int>(data.size()));
  gzclose(f);
}

void WritePlain(const std::string& path, const std::vector<uint8_t>& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
}

bool Blank(const uint8_t* glyph, int height) {
  for (int r = 0; r < height; ++r)
    if (glyph[r] != 0) return false;
  return true;
}

TEST(AdapterFont, NoFontsGiveBlankGlyphs) {
  const pc::AdapterFontSet set = pc::LoadAdapterFonts("/nonexistent/kl-fonts");
  EXPECT_FALSE(set.Found16);
  EXPECT_FALSE(set.Found8);
  for (const uint8_t b : set.Glyphs16) ASSERT_EQ(b, 0);
  for (const uint8_t b : set.Glyphs8) ASSERT_EQ(b, 0);
}

TEST(AdapterFont, GlyphsComeThroughTheUnicodeTable) {
  TempDir dir;
  // 16 rows, gzip-compressed PSF1: 'A', ╔, æ (code 145 in code page 437), ▶ standing in for ►,
  // and 'Z' that no 8-row font has.
  WriteGz(dir.Path() + "/FullGreek-VGA16.psf.gz",
          Psf1({{5, {U'A', U'Α'}}, {7, {U'╔'}}, {9, {U'æ'}}, {10, {U'▶'}}, {11, {U'Z'}}}));
  // 8 rows, uncompressed PSF2: 'A' again and 'C' that no 16-row font has.
  WritePlain(dir.Path() + "/Uni2-VGA8.psf", Psf2({{3, "A"}, {4, "C"}}));

  const pc::AdapterFontSet set = pc::LoadAdapterFonts(dir.Path());
  EXPECT_TRUE(set.Found16);
  EXPECT_TRUE(set.Found8);
  const struct { int Code; int Glyph; } found16[] = {{'A', 5}, {201, 7}, {145, 9}, {16, 10}, {'Z', 11}};
  for (const auto& c : found16) {
    for (int r = 0; r < 16; ++r) ASSERT_EQ(set.Glyphs16[c.Code * 16 + r], Row(c.Glyph, r)) << c.Code;
  }
  for (int r = 0; r < 8; ++r) {
    EXPECT_EQ(set.Glyphs8['A' * 8 + r], Row(3, r));           // its own 8-row glyph
    EXPECT_EQ(set.Glyphs8['Z' * 8 + r], Row(11, 2 * r + 1));  // odd rows of the 16-row one
  }
  for (int r = 0; r < 16; ++r) EXPECT_EQ(set.Glyphs16['C' * 16 + r], Row(4, r / 2));  // rows doubled
  EXPECT_TRUE(Blank(&set.Glyphs16['B' * 16], 16));  // in no font
  EXPECT_TRUE(Blank(&set.Glyphs8['B' * 8], 8));
  EXPECT_TRUE(Blank(&set.Glyphs16[0], 16));
}

TEST(AdapterFont, CorruptFontsAreIgnored) {
  TempDir dir;
  std::vector<uint8_t> truncated = Psf1({{5, {U'A'}}});
  truncated.resize(100);
  WriteGz(dir.Path() + "/FullGreek-VGA16.psf.gz", truncated);
  WritePlain(dir.Path() + "/Uni2-VGA16.psf.gz", {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'});
  WriteGz(dir.Path() + "/Uni1-VGA16.psf.gz", Psf1({{6, {U'A'}}}));
  const pc::AdapterFontSet set = pc::LoadAdapterFonts(dir.Path());
  EXPECT_TRUE(set.Found16);
  EXPECT_EQ(set.Glyphs16['A' * 16 + 3], Row(6, 3));
}

TEST(AdapterFont, SystemConsoleFontsCoverCodePage437) {
  const pc::AdapterFontSet set = pc::LoadAdapterFonts(pc::AdapterFontDirectory());
  ASSERT_TRUE(set.Found16 && set.Found8) << "no console fonts in " << pc::AdapterFontDirectory()
                                         << " (tools/setup-deps installs console-setup-linux)";
  for (const int height : {16, 8}) {
    const uint8_t* glyphs = pc::AdapterGlyphs(static_cast<uint8_t>(height));
    EXPECT_EQ(glyphs, pc::AdapterGlyphs(static_cast<uint8_t>(height))) << "not cached";
    for (int code = 1; code < 256; ++code) {
      const bool blank = Blank(glyphs + code * height, height);
      if (code == ' ' || code == 255) {
        EXPECT_TRUE(blank) << code;
      } else {
        EXPECT_FALSE(blank) << "code " << code << " is blank at height " << height;
      }
    }
    // The full block fills the whole cell.
    for (int r = 0; r < height; ++r) EXPECT_EQ(glyphs[219 * height + r], 0xFF) << r;
  }
}

}  // namespace
