// How the viewer turns file bytes into display rows: where each row starts and ends, which cell
// every byte lands in, the row above a given row start, and the percentage of the file a page
// reaches. Pure functions over a byte buffer, so the page logic is tested without a screen.
// Positions count from 1 (position p is byte p - 1 of the buffer); they are 32-bit here because
// the position after a full 65535-byte buffer is 65536.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace viewer {

inline constexpr int kRowCells = 80;

// What one page layout found.
struct PageExtent {
  uint32_t SecondRowPos = 0;  // first position of text row 2; 0 when the page has no second row
  uint32_t EndPos = 1;        // position after the last byte laid out
};

// Lays out display rows from topPos into text rows 1..rowCount. For every cell a byte fills,
// put(column, textRow, glyph) is called (both from 1); BEL and BS fill their cell with a blank.
// Line breaks are CR LF, a lone CR or a lone LF; a row is full after 80 cells.
template <class Put>
PageExtent LayOutRows(std::span<const uint8_t> text, uint32_t topPos, int rowCount, Put&& put) {
  PageExtent extent;
  const uint32_t length = static_cast<uint32_t>(text.size());
  uint32_t pos = topPos < 1 ? 1 : topPos;
  int row = 1;
  int column = 0;  // cells filled in the current row
  while (pos <= length && row <= rowCount) {
    const uint8_t byte = text[pos - 1];
    if (byte == 13 || byte == 10) {
      pos += (byte == 13 && pos < length && text[pos] == 10) ? 2 : 1;
    } else {
      ++column;
      put(column, row, (byte == 7 || byte == 8) ? uint8_t{' '} : byte);
      ++pos;
      if (column < kRowCells) continue;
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
uint32_t RowAbove(std::span<const uint8_t> text, uint32_t topPos);

// Share of the file up to endPos, in per cent: (endPos - 1) x 100 div length. An empty file
// counts as wholly shown (100).
uint16_t PercentShown(uint32_t endPos, uint32_t length);

// The text area a full layout from topPos draws onto a cleared area: rowCount rows of 80 glyphs,
// blanks where nothing was written. For tests and for comparing a scrolled page.
std::vector<std::string> PageRows(std::span<const uint8_t> text, uint32_t topPos, int rowCount);

// The screen rows (counted from 0) in which a held mouse button scrolls, for a screen of
// screenRows rows: up in 1 .. (R - 2) div 3, down in (R - 2) div 3 + (R - 2) div 2 .. R - 2.
enum class MouseZone { None, ScrollUp, ScrollDown };
MouseZone ZoneOfRow(int mouseRow, int screenRows);

}  // namespace viewer
