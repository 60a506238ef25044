// The programs' screen services: the screen-size variables, LoadFont's upload of ProgramFont
// (8-line glyphs built from the odd rows of the 16-line ones), text-mode reset with the cursor
// kept, whole-screen save and restore, the two cursor shapes, the key test and the word copy.
#include "screen/screen.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "pc/bios.h"
#include "pc/console.h"
#include "pc/machine.h"
#include "pc/program_parts.h"
#include "screen/screen_state.h"

namespace screen {

ScreenState& State() { return pc::RecordIn<ScreenState>(pc::Program().Screen); }
ScreenSizes& Sizes() { return State().Sizes; }

void ResetScreenState() { State() = ScreenState{}; }

void ReadScreenSize() {
  pc::Machine& m = pc::M();
  ScreenSizes& s = State().Sizes;
  s.ScreenColumns = static_cast<uint8_t>(m.BdaWord(pc::bda::kColumns));
  s.ScreenRows = static_cast<uint8_t>(m.BdaByte(pc::bda::kRowsMinusOne) + 1);
  s.PanelTop = 3;
  s.PanelBottom = static_cast<uint8_t>(s.ScreenRows - 6);
  s.PanelPageLines = static_cast<uint8_t>(s.PanelBottom - s.PanelTop);
}

std::vector<uint8_t> DeriveGlyphRows(const uint8_t* font16, int height) {
  const auto step = static_cast<size_t>(std::lround(16.0 / height));
  std::vector<uint8_t> buffer(static_cast<size_t>(128 * height));
  for (size_t j = 0; j < buffer.size(); ++j) buffer[j] = font16[(j + 1) * step - 1];
  return buffer;
}

void LoadFont() {
  const int rows = State().Sizes.ScreenRows;
  if (rows != 25 && rows != 50) return;  // 43 rows (EGA) keep the adapter's glyphs
  const int height = 400 / rows;
  std::vector<uint8_t> buffer = DeriveGlyphRows(ProgramFont, height);
  pc::LoadUserGlyphs(buffer.data(), static_cast<uint8_t>(height), 128, 128);
}

void RestoreTextMode() {
  // The cursor's screen cell, not its window-relative place: the mode selection resets the window.
  uint8_t column = pc::CursorColumn(), row = pc::CursorRow();
  pc::console::TextMode(pc::console::LastMode());
  uint8_t rows = static_cast<uint8_t>(pc::M().BdaByte(pc::bda::kRowsMinusOne) + 1);
  if (column < 80 && row < rows) pc::SetCursorPosition(column, row);
}

void SaveScreen(uint8_t* buffer) { MoveWords(pc::M().Page(), buffer, pc::kScreenBufferBytes / 2); }

void RestoreScreen(const uint8_t* buffer) {
  MoveWords(buffer, pc::M().Page(), pc::kScreenBufferBytes / 2);
}

void HideCursor() { pc::SetCursorShape(0x20, 0); }

void ShowCursor() { pc::SetCursorShape(6, 7); }

bool KeyWaiting() { return pc::PeekKey().has_value(); }

void MoveWords(const void* source, void* destination, uint16_t count) {
  auto* from = static_cast<const uint8_t*>(source);
  auto* to = static_cast<uint8_t*>(destination);
  // Word by word with ascending addresses, as the string instruction copies.
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t word[2] = {from[2 * i], from[2 * i + 1]};
    to[2 * i] = word[0];
    to[2 * i + 1] = word[1];
  }
}

}  // namespace screen
