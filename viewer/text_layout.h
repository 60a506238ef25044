// How the viewer turns file bytes into display rows: where each row starts and ends, which cell
// every character lands in, the row above a given row start, the row holding a position, the
// last page, page steps, and the percentage of the file a page reaches. Pure functions over a
// TextSource, so the page logic is tested without a screen and the same for a file read in
// windows as for a text held whole. Positions count from 1 (position p is byte p - 1) and are
// 64-bit.
//
// A character is one byte in the code page, or, with UTF-8 decoding on, one UTF-8 sequence
// (shown as its code-page letter, or as the marker when the code page lacks it; a byte that
// starts no valid sequence is one marker of its own). Either way a line break is CR LF, a lone
// CR or a lone LF, a row is full after 80 characters, and BEL and BS fill a cell with a blank.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "viewer/text_source.h"

namespace viewer {

inline constexpr int kRowCells = 80;
inline constexpr uint8_t kMarkerGlyph = 0xFE;  // the square: a character the code page lacks

enum class Decoding { CodePage, Utf8 };

// One character or line break at a position.
struct TextUnit {
  uint32_t Bytes = 1;
  bool Break = false;
  uint8_t Glyph = 0;  // what its cell shows (characters only)
};
TextUnit UnitAt(TextSource& text, uint64_t pos, Decoding decoding);
// Length of the valid UTF-8 sequence at pos (2 to 4), or 0 when none starts there. ASCII: 0.
uint32_t Utf8SequenceAt(TextSource& text, uint64_t pos);

// What one page layout found.
struct PageExtent {
  uint64_t SecondRowPos = 0;  // first position of text row 2; 0 when the page has no second row
  uint64_t EndPos = 1;        // position after the last byte laid out
};

// Lays out display rows from topPos into text rows 1..rowCount. For every cell a character fills,
// put(column, textRow, glyph, pos) is called (column and row from 1, pos the character's first
// byte).
template <class Put>
PageExtent LayOutRows(TextSource& text, uint64_t topPos, int rowCount, Decoding decoding, Put&& put) {
  PageExtent extent;
  const uint64_t length = text.Length();
  uint64_t pos = topPos < 1 ? 1 : topPos;
  int row = 1;
  int column = 0;  // cells filled in the current row
  while (pos <= length && row <= rowCount) {
    const TextUnit unit = UnitAt(text, pos, decoding);
    if (!unit.Break) {
      ++column;
      put(column, row, unit.Glyph, pos);
      pos += unit.Bytes;
      if (column < kRowCells) continue;
    } else {
      pos += unit.Bytes;
    }
    // The row ended, by a line break or by its 80th cell.
    ++row;
    column = 0;
    if (row == 2 && pos <= length) extent.SecondRowPos = pos;
  }
  extent.EndPos = pos;
  return extent;
}

// Start of the display row above the row that starts at topPos (topPos > 1, a row start).
uint64_t RowAbove(TextSource& text, uint64_t topPos, Decoding decoding);
// Start of the display row that holds the character (or line break) at pos.
uint64_t RowStartOf(TextSource& text, uint64_t pos, Decoding decoding);
// The page that repeated Down reaches: the first row start whose page of rowCount rows lays out
// the file's last byte (1 for a file no longer than a page).
uint64_t LastPageTop(TextSource& text, int rowCount, Decoding decoding);
// The top after Down pressed rowCount times, and after Up pressed rowCount times.
uint64_t PageDownFrom(TextSource& text, uint64_t topPos, int rowCount, Decoding decoding);
uint64_t PageUpFrom(TextSource& text, uint64_t topPos, int rowCount, Decoding decoding);

// Share of the file up to endPos, in per cent: (endPos - 1) x 100 div length. An empty file
// counts as wholly shown (100).
uint16_t PercentShown(uint64_t endPos, uint64_t length);

// True when bytes (the first window of a file; atEnd when it holds the whole file) are valid
// UTF-8 with at least one byte above 127. A sequence cut off by the window's end counts as valid.
bool LooksLikeUtf8(std::span<const uint8_t> bytes, bool atEnd);

// The text area a full layout from topPos draws onto a cleared area: rowCount rows of 80 glyphs,
// blanks where nothing was written. For tests and for comparing a scrolled page.
std::vector<std::string> PageRows(TextSource& text, uint64_t topPos, int rowCount,
                                  Decoding decoding = Decoding::CodePage);
// The same over a text held whole, in the code page.
std::vector<std::string> PageRows(std::span<const uint8_t> text, uint64_t topPos, int rowCount);
uint64_t RowAbove(std::span<const uint8_t> text, uint64_t topPos);

// The screen rows (counted from 0) in which a held mouse button scrolls, for a screen of
// screenRows rows: up in 1 .. (R - 2) div 3, down in (R - 2) div 3 + (R - 2) div 2 .. R - 2.
enum class MouseZone { None, ScrollUp, ScrollDown };
MouseZone ZoneOfRow(int mouseRow, int screenRows);

}  // namespace viewer
