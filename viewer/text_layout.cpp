// Row arithmetic of the viewer: the row above a row start, the percentage, the whole-page picture
// and the mouse scroll zones.
#include "viewer/text_layout.h"

namespace viewer {

namespace {
bool IsBreakByte(uint8_t b) { return b == 13 || b == 10; }
}  // namespace

uint32_t RowAbove(std::span<const uint8_t> text, uint32_t topPos) {
  if (topPos <= 1) return 1;
  const uint32_t length = static_cast<uint32_t>(text.size());
  if (topPos - 1 > length) return topPos > kRowCells ? topPos - kRowCells : 1;
  auto at = [&](uint32_t p) { return text[p - 1]; };
  // Not after a line break: the top row continues a row that was filled without one.
  if (!IsBreakByte(at(topPos - 1))) return topPos > kRowCells ? topPos - kRowCells : 1;
  // E: first byte of the line break that ends the previous logical line.
  uint32_t e = topPos - 1;
  if (topPos >= 3 && at(topPos - 2) == 13 && at(topPos - 1) == 10) e = topPos - 2;
  // S: the start of that line, just after the nearest line-break byte before E.
  uint32_t s = e;
  while (s > 1 && !IsBreakByte(at(s - 1))) --s;
  const uint32_t n = e - s;
  return s + kRowCells * (n / kRowCells);
}

uint16_t PercentShown(uint32_t endPos, uint32_t length) {
  if (length == 0) return 100;
  return static_cast<uint16_t>((uint64_t{endPos} - 1) * 100 / length);
}

std::vector<std::string> PageRows(std::span<const uint8_t> text, uint32_t topPos, int rowCount) {
  std::vector<std::string> rows(static_cast<size_t>(rowCount), std::string(kRowCells, ' '));
  LayOutRows(text, topPos, rowCount, [&](int column, int row, uint8_t glyph) {
    rows[static_cast<size_t>(row - 1)][static_cast<size_t>(column - 1)] = static_cast<char>(glyph);
  });
  return rows;
}

MouseZone ZoneOfRow(int mouseRow, int screenRows) {
  const int area = screenRows - 2;
  if (mouseRow >= 1 && mouseRow <= area / 3) return MouseZone::ScrollUp;
  if (mouseRow >= area / 3 + area / 2 && mouseRow <= area) return MouseZone::ScrollDown;
  return MouseZone::None;
}

}  // namespace viewer
