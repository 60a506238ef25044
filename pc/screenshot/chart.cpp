// Draws the code page chart into the text page; see chart.h.
#include "pc/screenshot/chart.h"

#include <string>

#include "pc/bios.h"
#include "pc/codepage.h"

namespace pc::screenshot {
namespace {

constexpr int kColumns = 80;
constexpr uint8_t kTitleAttr = 0x1E;   // yellow on blue
constexpr uint8_t kLabelAttr = 0x03;   // cyan on black
constexpr uint8_t kGlyphAttr = 0x0F;   // white on black
constexpr uint8_t kSampleAttr = 0x1B;  // light cyan on blue, as the panels

void Put(pc::Machine& m, int column, int row, uint8_t code, uint8_t attr) {
  if (column < 0 || column >= kColumns) return;
  uint8_t* cell = m.Page() + 2 * (row * kColumns + column);
  cell[0] = code;
  cell[1] = attr;
}

// Writes code-page bytes from UTF-8 text; returns the column after the text.
int Text(pc::Machine& m, int column, int row, const char* utf8, uint8_t attr) {
  const std::string bytes = pc::Utf8ToCodePage(utf8).value_or("");
  for (const char c : bytes) Put(m, column++, row, static_cast<uint8_t>(c), attr);
  return column;
}

// Raw code-page bytes.
void Bytes(pc::Machine& m, int column, int row, std::initializer_list<int> codes, uint8_t attr) {
  for (const int c : codes) Put(m, column++, row, static_cast<uint8_t>(c), attr);
}

}  // namespace

void DrawCodePageChart(pc::Machine& m, const char* title) {
  const int rows = m.BdaByte(pc::bda::kRowsMinusOne) + 1;
  for (int i = 0; i < rows * kColumns; ++i) Put(m, i % kColumns, i / kColumns, ' ', 0x07);
  for (int x = 0; x < kColumns; ++x) Put(m, x, 0, ' ', kTitleAttr);
  Text(m, 1, 0, title, kTitleAttr);

  // 16 x 16 codes, each cell "HH c " (hex code, blank, the glyph, blank): 80 columns.
  for (int high = 0; high < 16; ++high) {
    for (int low = 0; low < 16; ++low) {
      const int code = high * 16 + low;
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", code);
      const int x = low * 5;
      Put(m, x, 2 + high, static_cast<uint8_t>(hex[0]), kLabelAttr);
      Put(m, x + 1, 2 + high, static_cast<uint8_t>(hex[1]), kLabelAttr);
      Put(m, x + 3, 2 + high, static_cast<uint8_t>(code), kGlyphAttr);
    }
  }

  // Frames that must join, side by side with blocks and shades that must tile.
  const int top = 19;
  Bytes(m, 1, top + 0, {201, 205, 205, 209, 205, 205, 203, 205, 205, 187}, kSampleAttr);
  Bytes(m, 1, top + 1, {186, ' ', ' ', 179, ' ', ' ', 186, ' ', ' ', 186}, kSampleAttr);
  Bytes(m, 1, top + 2, {199, 196, 196, 197, 196, 196, 215, 196, 196, 182}, kSampleAttr);
  Bytes(m, 1, top + 3, {204, 205, 205, 216, 205, 205, 206, 205, 205, 185}, kSampleAttr);
  Bytes(m, 1, top + 4, {200, 205, 205, 207, 205, 205, 202, 205, 205, 188}, kSampleAttr);
  Bytes(m, 12, top + 0, {218, 196, 194, 196, 191}, kSampleAttr);
  Bytes(m, 12, top + 1, {195, 196, 197, 196, 180}, kSampleAttr);
  Bytes(m, 12, top + 2, {192, 196, 193, 196, 217}, kSampleAttr);
  Bytes(m, 12, top + 3, {205, 209, 205, 184}, kSampleAttr);  // double across single
  Bytes(m, 12, top + 4, {205, 216, 205, 190}, kSampleAttr);
  Bytes(m, 18, top + 0, {186, 186, ' ', 186}, kSampleAttr);  // single across double
  Bytes(m, 18, top + 1, {199, 215, 196, 182}, kSampleAttr);
  Bytes(m, 18, top + 2, {211, 208, 196, 189}, kSampleAttr);
  Bytes(m, 18, top + 3, {198, 207, 205, ' '}, kSampleAttr);
  Bytes(m, 18, top + 4, {179, ' ', ' ', ' '}, kSampleAttr);
  for (int y = 0; y < 5; ++y) {
    Bytes(m, 25, top + y, {176, 176, 177, 177, 178, 178, 219, 219, 220, 220, 223, 223, 221, 222}, 0x0E);
  }
  Text(m, 41, top + 0, "Kŕdeľ ďatľov učí koňa žrať kôru.", kGlyphAttr);
  Text(m, 41, top + 1, "ĹĽŤČŽŠÁĎŇÍÓÔŔÚÝÄÉ", kGlyphAttr);
  Text(m, 41, top + 2, "ĺľťčžšáďňíóôŕúýäéř", kGlyphAttr);
  Text(m, 41, top + 3, "ÇüâàåçêëèïîìÅôöùÿÖÜ", kGlyphAttr);
  Text(m, 41, top + 4, "ßπΣδε∩≡±≥≤⌠⌡÷≈°√ⁿ■", kGlyphAttr);
}

}  // namespace pc::screenshot
