// ProgramFont: frame characters join their neighbours, blocks and shades fill and tile, every
// glyph survives the 8-line derivation, the letters carry their accents.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "screen/screen.h"

namespace {

using Glyph16 = std::array<uint8_t, 16>;

Glyph16 GlyphOf(int code) {
  Glyph16 g{};
  for (int y = 0; y < 16; ++y) g[y] = screen::ProgramFont[(code - 128) * 16 + y];
  return g;
}

bool Ink(const Glyph16& g, int x, int y) { return (g[y] & (0x80 >> x)) != 0; }

// The 8-line variant as LoadFont derives it: rows 1, 3, ..., 15.
std::array<uint8_t, 8> Derived(const Glyph16& g) {
  std::array<uint8_t, 8> d{};
  for (int r = 0; r < 8; ++r) d[r] = g[2 * r + 1];
  return d;
}

int InkCount(const Glyph16& g) {
  int n = 0;
  for (const uint8_t row : g) n += std::popcount(row);
  return n;
}

// Pixels of an edge that carry ink: column 0 / column 7 as rows, row 0 / row 15 as columns.
std::vector<int> LeftEdge(const Glyph16& g) {
  std::vector<int> v;
  for (int y = 0; y < 16; ++y) if (Ink(g, 0, y)) v.push_back(y);
  return v;
}
std::vector<int> RightEdge(const Glyph16& g) {
  std::vector<int> v;
  for (int y = 0; y < 16; ++y) if (Ink(g, 7, y)) v.push_back(y);
  return v;
}
std::vector<int> TopEdge(const Glyph16& g) {
  std::vector<int> v;
  for (int x = 0; x < 8; ++x) if (Ink(g, x, 0)) v.push_back(x);
  return v;
}
std::vector<int> BottomEdge(const Glyph16& g) {
  std::vector<int> v;
  for (int x = 0; x < 8; ++x) if (Ink(g, x, 15)) v.push_back(x);
  return v;
}

enum Arm { N = 0, S = 1, D = 2 };  // none, single, double

struct FrameCase {
  int Code;
  const char* Name;
  Arm Up, Down, Left, Right;
};

const FrameCase kFrames[] = {
    {179, "│", S, S, N, N}, {180, "┤", S, S, S, N}, {182, "╢", D, D, S, N}, {183, "╖", N, D, S, N},
    {184, "╕", N, S, D, N}, {185, "╣", D, D, D, N}, {186, "║", D, D, N, N}, {187, "╗", N, D, D, N},
    {188, "╝", D, N, D, N}, {189, "╜", D, N, S, N}, {190, "╛", S, N, D, N}, {191, "┐", N, S, S, N},
    {192, "└", S, N, N, S}, {193, "┴", S, N, S, S}, {194, "┬", N, S, S, S}, {195, "├", S, S, N, S},
    {196, "─", N, N, S, S}, {197, "┼", S, S, S, S}, {198, "╞", S, S, N, D}, {199, "╟", D, D, N, S},
    {200, "╚", D, N, N, D}, {201, "╔", N, D, N, D}, {202, "╩", D, N, D, D}, {203, "╦", N, D, D, D},
    {204, "╠", D, D, N, D}, {205, "═", N, N, D, D}, {206, "╬", D, D, D, D}, {207, "╧", S, N, D, D},
    {208, "╨", D, N, S, S}, {209, "╤", N, S, D, D}, {211, "╙", D, N, N, S}, {215, "╫", D, D, S, S},
    {216, "╪", S, S, D, D}, {217, "┘", S, N, S, N}, {218, "┌", N, S, N, S},
};

// Where a neighbour's line meets the shared edge: the same rows (left/right) or columns
// (up/down) in every frame character.
std::vector<int> RowsOf(Arm a) {
  if (a == S) return {7};
  if (a == D) return {5, 9};
  return {};
}
std::vector<int> ColumnsOf(Arm a) {
  if (a == S) return {3};
  if (a == D) return {2, 5};
  return {};
}

TEST(ProgramFont, FrameLinesMeetEveryEdgeAtTheSamePlaces) {
  for (const auto& f : kFrames) {
    const Glyph16 g = GlyphOf(f.Code);
    EXPECT_EQ(LeftEdge(g), RowsOf(f.Left)) << f.Name;
    EXPECT_EQ(RightEdge(g), RowsOf(f.Right)) << f.Name;
    EXPECT_EQ(TopEdge(g), ColumnsOf(f.Up)) << f.Name;
    EXPECT_EQ(BottomEdge(g), ColumnsOf(f.Down)) << f.Name;
  }
}

// Every stroke of a frame character is part of a line that runs between two cell edges: no
// dangling ends, no corner left open, no stray pixels.
TEST(ProgramFont, FrameStrokesRunFromEdgeToEdge) {
  for (const auto& f : kFrames) {
    const Glyph16 g = GlyphOf(f.Code);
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
      EXPECT_GE(std::popcount(static_cast<unsigned>(edges)), 2) << f.Name << ": a stroke ends inside the cell";
      ++components;
    }
    EXPECT_GT(components, 0) << f.Name;
  }
}

TEST(ProgramFont, FramesKeepTheirLinesInTheEightLineSet) {
  for (const auto& f : kFrames) {
    const auto d = Derived(GlyphOf(f.Code));
    int leftRows = 0, rightRows = 0;
    for (const uint8_t row : d) {
      leftRows += (row & 0x80) != 0;
      rightRows += (row & 0x01) != 0;
    }
    EXPECT_EQ(leftRows, static_cast<int>(RowsOf(f.Left).size())) << f.Name;
    EXPECT_EQ(rightRows, static_cast<int>(RowsOf(f.Right).size())) << f.Name;
    EXPECT_EQ(std::popcount(d[0]), static_cast<int>(ColumnsOf(f.Up).size())) << f.Name;
    EXPECT_EQ(std::popcount(d[7]), static_cast<int>(ColumnsOf(f.Down).size())) << f.Name;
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
    const auto d = Derived(g);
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
    const auto d = Derived(g);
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
    int accent8 = 0;
    for (int y = 1; y <= l.AccentEnd; y += 2) accent8 += std::popcount(g[y]);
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
        EXPECT_NE(Derived(a), Derived(b)) << group[i] << " and " << group[j] << " in the 8-line set";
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
