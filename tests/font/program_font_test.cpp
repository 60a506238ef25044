// KL's own glyphs as the display adapter holds them after LoadFont, in the 25-line mode (8 x 16)
// and the 50-line mode (8 x 8): the frames of the panels and windows join wherever they meet on
// the page, frame strokes run from edge to edge, blocks and shades fill and tile, every glyph
// stays visible in 8 lines, the letters carry their accents.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "pc/bios.h"
#include "pc/codepage.h"
#include "pc/machine.h"
#include "screen/screen.h"
#include "tests/shell/fixture.h"

namespace {

using Glyph16 = std::array<uint8_t, 16>;
using Glyph8 = std::array<uint8_t, 8>;

// The adapter's glyph RAM for codes 128..255 after the program font is loaded in a mode with
// glyphs of `height` lines: 16 (the 25-line mode) or 8 (the 50-line mode).
std::vector<uint8_t> LoadedGlyphRows(int height) {
  static std::vector<uint8_t> rows[2];
  std::vector<uint8_t>& cached = rows[height == 8];
  if (!cached.empty()) return cached;
  pc::Machine* const previous = pc::HasMachine() ? &pc::M() : nullptr;
  auto machine = pc::Machine::CreatePrivate();
  pc::SetCurrentMachine(machine.get());
  screen::ResetScreenState();
  pc::SetVideoMode(height == 8 ? pc::kMode50Lines : pc::kModeColor80);
  screen::ReadScreenSize();
  screen::LoadFont();
  EXPECT_EQ(machine->Host().GlyphHeight, height);
  for (int code = 128; code < 256; ++code)
    for (int y = 0; y < height; ++y) cached.push_back(machine->Host().Glyphs[code * 32 + y]);
  pc::SetCurrentMachine(previous);
  return cached;
}

Glyph16 GlyphOf(int code) {
  static const std::vector<uint8_t> rows = LoadedGlyphRows(16);
  Glyph16 g{};
  for (int y = 0; y < 16; ++y) g[y] = rows[(code - 128) * 16 + y];
  return g;
}

// The glyph of the 50-line mode.
Glyph8 Glyph8Of(int code) {
  static const std::vector<uint8_t> rows = LoadedGlyphRows(8);
  Glyph8 g{};
  for (int y = 0; y < 8; ++y) g[y] = rows[(code - 128) * 8 + y];
  return g;
}

bool Ink(const Glyph16& g, int x, int y) { return (g[y] & (0x80 >> x)) != 0; }

int InkCount(const Glyph16& g) {
  int n = 0;
  for (const uint8_t row : g) n += std::popcount(row);
  return n;
}

// Pixels of an edge that carry ink, in a glyph of any height: column 0 / column 7 as rows, the
// top / bottom row as columns.
template <size_t H>
std::vector<int> LeftEdge(const std::array<uint8_t, H>& g) {
  std::vector<int> v;
  for (int y = 0; y < static_cast<int>(H); ++y) if (g[y] & 0x80) v.push_back(y);
  return v;
}
template <size_t H>
std::vector<int> RightEdge(const std::array<uint8_t, H>& g) {
  std::vector<int> v;
  for (int y = 0; y < static_cast<int>(H); ++y) if (g[y] & 0x01) v.push_back(y);
  return v;
}
std::vector<int> Columns(uint8_t row) {
  std::vector<int> v;
  for (int x = 0; x < 8; ++x) if (row & (0x80 >> x)) v.push_back(x);
  return v;
}
template <size_t H>
std::vector<int> TopEdge(const std::array<uint8_t, H>& g) { return Columns(g[0]); }
template <size_t H>
std::vector<int> BottomEdge(const std::array<uint8_t, H>& g) { return Columns(g[H - 1]); }

// The box-drawing characters of the code page (U+2500 to U+257F by its own table): single and
// double lines and their crossings. Codes 179 to 218 hold all of them, and letters besides.
constexpr int kFirstFrame = 179, kLastFrame = 218;
bool IsFrame(uint8_t code) {
  const std::string utf8 = pc::CodePageToUtf8(std::string(1, static_cast<char>(code)));
  return utf8.size() == 3 && static_cast<uint8_t>(utf8[0]) == 0xE2 &&
         (static_cast<uint8_t>(utf8[1]) == 0x94 || static_cast<uint8_t>(utf8[1]) == 0x95);
}

// Every line of a frame character meets the cell's edge where every other one meets it: a
// single line at row 7 (column 3), a double one at rows 5 and 9 (columns 2 and 5); in the
// 50-line set each keeps as many lines on each edge. At least two edges carry a line.
TEST(ProgramFont, FrameLinesMeetTheEdgesAtTheSamePlacesInBothHeights) {
  const std::vector<std::vector<int>> rows = {{}, {7}, {5, 9}}, columns = {{}, {3}, {2, 5}};
  const auto among = [](const std::vector<int>& v, const std::vector<std::vector<int>>& allowed) {
    return std::find(allowed.begin(), allowed.end(), v) != allowed.end();
  };
  int frames = 0;
  for (int code = kFirstFrame; code <= kLastFrame; ++code) {
    if (!IsFrame(static_cast<uint8_t>(code))) continue;
    ++frames;
    const Glyph16 g = GlyphOf(code);
    const Glyph8 g8 = Glyph8Of(code);
    EXPECT_TRUE(among(LeftEdge(g), rows)) << code;
    EXPECT_TRUE(among(RightEdge(g), rows)) << code;
    EXPECT_TRUE(among(TopEdge(g), columns)) << code;
    EXPECT_TRUE(among(BottomEdge(g), columns)) << code;
    EXPECT_GE(!LeftEdge(g).empty() + !RightEdge(g).empty() + !TopEdge(g).empty() +
                  !BottomEdge(g).empty(), 2) << code;
    EXPECT_EQ(LeftEdge(g8).size(), LeftEdge(g).size()) << code << " in 8 lines";
    EXPECT_EQ(RightEdge(g8).size(), RightEdge(g).size()) << code << " in 8 lines";
    EXPECT_EQ(TopEdge(g8), TopEdge(g)) << code << " in 8 lines";
    EXPECT_EQ(BottomEdge(g8), BottomEdge(g)) << code << " in 8 lines";
  }
  EXPECT_EQ(frames, 35);
}

// Every stroke of a frame character is part of a line that runs between two cell edges: no
// dangling ends, no corner left open, no stray pixels.
TEST(ProgramFont, FrameStrokesRunFromEdgeToEdge) {
  for (int code = kFirstFrame; code <= kLastFrame; ++code) {
    if (!IsFrame(static_cast<uint8_t>(code))) continue;
    const Glyph16 g = GlyphOf(code);
    std::array<int, 128> component{};
    component.fill(-1);
    int components = 0;
    for (int start = 0; start < 128; ++start) {
      if (!Ink(g, start % 8, start / 8) || component[start] >= 0) continue;
      int edges = 0;  // bit mask of the cell edges this stroke reaches
      std::vector<int> stack{start};
      component[start] = components;
      while (!stack.empty()) {
        const int p = stack.back();
        stack.pop_back();
        const int x = p % 8, y = p / 8;
        if (x == 0) edges |= 1;
        if (x == 7) edges |= 2;
        if (y == 0) edges |= 4;
        if (y == 15) edges |= 8;
        const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (const auto& n : next) {
          if (n[0] < 0 || n[0] > 7 || n[1] < 0 || n[1] > 15) continue;
          const int q = n[1] * 8 + n[0];
          if (Ink(g, n[0], n[1]) && component[q] < 0) {
            component[q] = components;
            stack.push_back(q);
          }
        }
      }
      EXPECT_GE(std::popcount(static_cast<unsigned>(edges)), 2) << code << ": a stroke ends inside the cell";
      ++components;
    }
    EXPECT_GT(components, 0) << code;
  }
}

// The frames as the panel program draws them (both panels, the information line, a window)
// join wherever two frame characters meet on the page, in 25 and in 50 lines: the lines of
// one reach the shared edge exactly where the other's do.
TEST(ProgramFont, FramesOnThePageJoinInBothHeights) {
  // Both glyph sets are read before the panel program's machine exists.
  ASSERT_TRUE(IsFrame(201));
  GlyphOf(201);
  Glyph8Of(201);
  for (const bool fifty : {false, true}) {
    kltest::PanelPc p;
    p.Root().File("a.txt", 1);
    p.Root().Dir("SUB");
    kltest::PanelOptions options;
    options.FiftyLines = fifty;
    ASSERT_TRUE(p.Start(options));
    for (const bool window : {false, true}) {
      if (window) {
        p.Key(0x4200);  // F8: the "Mazanie" window over the panels
        ASSERT_TRUE(p.Idle());
      }
      const int rows = p.Rows();
      const auto right = [&](uint8_t c) { return fifty ? RightEdge(Glyph8Of(c)) : RightEdge(GlyphOf(c)); };
      const auto left = [&](uint8_t c) { return fifty ? LeftEdge(Glyph8Of(c)) : LeftEdge(GlyphOf(c)); };
      const auto bottom = [&](uint8_t c) { return fifty ? BottomEdge(Glyph8Of(c)) : BottomEdge(GlyphOf(c)); };
      const auto top = [&](uint8_t c) { return fifty ? TopEdge(Glyph8Of(c)) : TopEdge(GlyphOf(c)); };
      int joins = 0;
      for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < 80; ++x) {
          const uint8_t c = p.Char(x, y);
          if (!IsFrame(c)) continue;
          const std::string at = std::to_string(x) + "," + std::to_string(y) + (fifty ? " in 50 lines" : "");
          if (x + 1 < 80 && IsFrame(p.Char(x + 1, y))) {
            EXPECT_EQ(right(c), left(p.Char(x + 1, y))) << at << ": " << p.Row(y);
            ++joins;
          }
          if (y + 1 < rows && IsFrame(p.Char(x, y + 1))) {
            EXPECT_EQ(bottom(c), top(p.Char(x, y + 1))) << at << " and the row below";
            ++joins;
          }
        }
      }
      EXPECT_GT(joins, 300) << (window ? "with the window" : "panels");
    }
  }
}

TEST(ProgramFont, BlocksCoverTheirPartOfTheCell) {
  const struct { int Code; uint8_t Upper; uint8_t Lower; } blocks[] = {
      {219, 0xFF, 0xFF}, {220, 0x00, 0xFF}, {221, 0xF0, 0xF0}, {222, 0x0F, 0x0F}, {223, 0xFF, 0x00},
  };
  for (const auto& b : blocks) {
    const Glyph16 g = GlyphOf(b.Code);
    for (int y = 0; y < 16; ++y) EXPECT_EQ(g[y], y < 8 ? b.Upper : b.Lower) << b.Code << " row " << y;
  }
}

TEST(ProgramFont, ShadesTileAndDarkenInBothHeights) {
  int previous16 = 0, previous8 = 0;
  for (const int code : {176, 177, 178}) {
    const Glyph16 g = GlyphOf(code);
    for (int y = 0; y < 16; ++y) {
      EXPECT_EQ(g[y], g[(y + 4) % 16]) << code << " does not repeat down the cells, row " << y;
      EXPECT_EQ(g[y] >> 4, g[y] & 0x0F) << code << " does not repeat across the cells, row " << y;
    }
    const auto d = Glyph8Of(code);
    EXPECT_NE(d[0], d[1]) << code << " turns into stripes in the 8-line set";
    int ink8 = 0;
    for (const uint8_t row : d) ink8 += std::popcount(row);
    EXPECT_GT(InkCount(g), previous16) << code;
    EXPECT_GT(ink8, previous8) << code;
    previous16 = InkCount(g);
    previous8 = ink8;
  }
  EXPECT_EQ(InkCount(GlyphOf(177)), 64);  // half the pixels
}

TEST(ProgramFont, EveryGlyphButTheBlankSurvivesTheEightLineSet) {
  for (int code = 128; code < 256; ++code) {
    const Glyph16 g = GlyphOf(code);
    const auto d = Glyph8Of(code);
    int ink8 = 0;
    for (const uint8_t row : d) ink8 += std::popcount(row);
    if (code == 255) {
      EXPECT_EQ(InkCount(g), 0) << "the no-break space must be blank";
      continue;
    }
    EXPECT_GT(InkCount(g), 0) << "code " << code << " is blank";
    EXPECT_GT(ink8, 0) << "code " << code << " is blank with 8-line glyphs";
  }
}

// Each accented letter: the accent lies above the letter's body, apart from it, in both heights,
// and letters that differ only by their accent have different glyphs there.
TEST(ProgramFont, AccentedLettersShowTheirAccentInBothHeights) {
  const struct { int Code; const char* Name; int AccentEnd; int BodyStart; } letters[] = {
      // capitals: accent on rows 0-1, body from row 3
      {145, "Ĺ", 1, 3}, {155, "Ť", 1, 3}, {166, "Ž", 1, 3}, {172, "Č", 1, 3}, {181, "Á", 1, 3},
      {210, "Ď", 1, 3}, {213, "Ň", 1, 3}, {214, "Í", 1, 3}, {224, "Ó", 1, 3}, {226, "Ô", 1, 3},
      {230, "Š", 1, 3}, {232, "Ŕ", 1, 3}, {233, "Ú", 1, 3}, {237, "Ý", 1, 3}, {142, "Ä", 1, 3},
      {144, "É", 1, 3}, {153, "Ö", 1, 3}, {154, "Ü", 1, 3},
      // small letters: accent on rows 1-3, body from row 5
      {159, "č", 3, 5}, {167, "ž", 3, 5}, {168, "š", 3, 5}, {229, "ň", 3, 5}, {231, "š", 3, 5},
      {234, "ŕ", 3, 5}, {236, "ý", 3, 5}, {253, "ř", 3, 5}, {160, "á", 3, 5}, {161, "í", 3, 5},
      {162, "ó", 3, 5}, {163, "ú", 3, 5}, {132, "ä", 3, 5}, {130, "é", 3, 5}, {147, "ô", 3, 5},
      {148, "ö", 3, 5}, {129, "ü", 3, 5},
  };
  for (const auto& l : letters) {
    const Glyph16 g = GlyphOf(l.Code);
    int accent = 0, gap = 0, body = 0;
    for (int y = 0; y < 16; ++y) {
      const int n = std::popcount(g[y]);
      if (y <= l.AccentEnd) accent += n;
      else if (y < l.BodyStart) gap += n;
      else body += n;
    }
    EXPECT_GT(accent, 0) << l.Name << " has no accent";
    EXPECT_EQ(gap, 0) << l.Name << ": accent touches the letter";
    EXPECT_GT(body, 8) << l.Name << " has no body";
    // In 8 lines the accent stands in the rows above the body's half height.
    const Glyph8 g8 = Glyph8Of(l.Code);
    int accent8 = 0;
    for (int y = 0; y < l.BodyStart / 2; ++y) accent8 += std::popcount(g8[y]);
    EXPECT_GT(accent8, 0) << l.Name << " loses its accent in the 8-line set";
  }
  // Same body, different accents: must stay apart in both heights.
  const int groups[][4] = {
      {159, 135, 0, 0},         // č ç
      {168, 231, 0, 0},         // š š (the same letter twice: equal)
      {160, 132, 131, 133},     // á ä â à
      {162, 147, 148, 0},       // ó ô ö
      {224, 226, 153, 0},       // Ó Ô Ö
      {181, 142, 143, 0},       // Á Ä Å
      {163, 129, 151, 0},       // ú ü ù
      {233, 154, 0, 0},         // Ú Ü
      {234, 253, 0, 0},         // ŕ ř
      {236, 152, 0, 0},         // ý ÿ
      {130, 136, 137, 138},     // é ê ë è
      {161, 139, 140, 141},     // í ï î ì
  };
  for (const auto& group : groups) {
    for (int i = 0; i < 4 && group[i] != 0; ++i) {
      for (int j = i + 1; j < 4 && group[j] != 0; ++j) {
        const Glyph16 a = GlyphOf(group[i]), b = GlyphOf(group[j]);
        if (group[i] == 168 && group[j] == 231) {
          EXPECT_EQ(a, b) << "the two š differ";
          continue;
        }
        EXPECT_NE(a, b) << group[i] << " and " << group[j];
        EXPECT_NE(Glyph8Of(group[i]), Glyph8Of(group[j])) << group[i] << " and " << group[j] << " in the 8-line set";
      }
    }
  }
}

TEST(ProgramFont, IntegralHalvesJoinVertically) {
  const Glyph16 top = GlyphOf(244), bottom = GlyphOf(245);
  EXPECT_NE(top[15], 0);
  EXPECT_EQ(top[15], bottom[0]);
}

}  // namespace
