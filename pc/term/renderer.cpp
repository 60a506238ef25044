// Rendering the text page with ncursesw. A shadow copy of what the terminal shows keeps the work
// per frame to the cells that changed; colour pairs are made the first time a colour combination
// is drawn, so terminals with few pairs still get every combination the page uses.
#include "pc/term/renderer.h"

#include <curses.h>

#include <algorithm>
#include <string>

#include "pc/bios.h"
#include "pc/codepage.h"
#include "pc/memory_map.h"
#include "pc/mouse_driver.h"
#include "pc/term/terminal.h"

namespace pc::term {
namespace {

constexpr int kPageColumns = 80;
// PC colour number (blue = 1, red = 4) to the terminal's (red = 1, blue = 4).
constexpr short kPcToAnsi[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

}  // namespace

Renderer::Renderer(pc::Machine& machine, Terminal& terminal) : machine_(machine), terminal_(terminal) {
  pairs_.assign(16 * 8, 0);
}

// Colours of the terminal's current ncurses screen; pairs are made anew for each.
void Renderer::SetUpColours() {
  opens_ = terminal_.Opens();
  colors_ = has_colors();
  colorCount_ = 0;
  if (colors_) {
    start_color();
    colorCount_ = COLORS;
  }
  pairs_.assign(16 * 8, 0);
  nextPair_ = 1;
}

int Renderer::PageRows() const {
  int rows = machine_.BdaByte(pc::bda::kRowsMinusOne) + 1;
  return std::clamp(rows, 1, 50);
}

bool Renderer::PageFits() const {
  TerminalSize size = terminal_.Size();
  return size.Columns >= kPageColumns && size.Rows >= PageRows();
}

void Renderer::Invalidate() {
  shadow_.clear();
  shadowRows_ = 0;
  cursorState_ = -1;
}

short Renderer::PairFor(uint8_t attr) {
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  bool bright16 = colorCount_ >= 16;
  int fgKey = bright16 ? fg : (fg & 7);
  int key = fgKey * 8 + bg;
  if (pairs_[key] != 0) return pairs_[key];
  // With 8 colours the 64 combinations need pair 0 for one of them: light grey on black.
  if (!bright16 && fgKey == 7 && bg == 0) return 0;
  if (nextPair_ >= COLOR_PAIRS) return 0;
  short fgColor = static_cast<short>(kPcToAnsi[fg & 7] + ((bright16 && fg >= 8) ? 8 : 0));
  init_pair(nextPair_, fgColor, kPcToAnsi[bg]);
  pairs_[key] = nextPair_;
  return nextPair_++;
}

void Renderer::DrawCell(int column, int row, const Cell& cell) {
  uint8_t attr = cell.Pointer ? static_cast<uint8_t>(cell.Attr ^ 0x77) : cell.Attr;
  attr_t attrs = A_NORMAL;
  short pair = 0;
  if (colors_) {
    pair = PairFor(attr);
    if ((attr & 0x08) && colorCount_ < 16) attrs |= A_BOLD;
  } else {
    if (attr & 0x08) attrs |= A_BOLD;
    if ((attr & 0x70) > ((attr & 0x07) << 4)) attrs |= A_REVERSE;  // light background
  }
  wchar_t text[2] = {static_cast<wchar_t>(pc::CodePageToUnicode(cell.Char)), 0};
  cchar_t cc;
  setcchar(&cc, text, attrs, pair, nullptr);
  mvadd_wch(row, column, &cc);
}

void Renderer::DrawNotice(int rows) {
  TerminalSize size = terminal_.Size();
  erase();
  std::string lines[] = {
      "Okno terminálu je príliš malé.",
      "Potrebné je aspoň " + std::to_string(kPageColumns) + " × " + std::to_string(rows) + " znakov,",
      "teraz je " + std::to_string(size.Columns) + " × " + std::to_string(size.Rows) + ".",
  };
  int top = std::max(0, (size.Rows - 3) / 2);
  for (int i = 0; i < 3 && top + i < size.Rows; ++i) {
    // Cut to the width in characters (the texts are UTF-8).
    std::wstring w;
    for (size_t k = 0; k < lines[i].size();) {
      unsigned char c = static_cast<unsigned char>(lines[i][k]);
      int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      char32_t ch = c < 0x80 ? c : c < 0xE0 ? (c & 0x1F) : c < 0xF0 ? (c & 0x0F) : (c & 0x07);
      for (int j = 1; j < len && k + j < lines[i].size(); ++j) ch = (ch << 6) | (lines[i][k + j] & 0x3F);
      w += static_cast<wchar_t>(ch);
      k += len;
    }
    if (static_cast<int>(w.size()) > size.Columns) w.resize(size.Columns);
    int left = std::max(0, (size.Columns - static_cast<int>(w.size())) / 2);
    mvaddwstr(top + i, left, w.c_str());
  }
  curs_set(0);
  cursorState_ = -1;
  refresh();
}

void Renderer::Render(bool force) {
  if (!terminal_.IsOpen() || terminal_.Suspended()) return;
  if (opens_ != terminal_.Opens()) SetUpColours();
  if (force || generation_ != terminal_.Generation()) {
    generation_ = terminal_.Generation();
    Invalidate();
    erase();
    clearok(curscr, TRUE);  // the terminal itself is repainted, not only what ncurses thinks changed
  }
  int rows = PageRows();
  if (!PageFits()) {
    if (!noticeShown_ || shadow_.empty() || noticeRows_ != rows) {
      DrawNotice(rows);
      noticeShown_ = true;
      noticeRows_ = rows;
      shadow_.assign(1, Cell{});  // not empty: the notice stays until the size changes
    }
    return;
  }
  if (noticeShown_) {
    noticeShown_ = false;
    Invalidate();
    erase();
  }
  if (shadowRows_ != rows || shadow_.size() != static_cast<size_t>(kPageColumns * rows)) {
    if (shadowRows_ > rows) erase();  // fewer rows now: clear what the longer page left below
    shadow_.assign(static_cast<size_t>(kPageColumns * rows), Cell{});
    shadowRows_ = rows;
  }

  bool pointer = pc::MousePointerVisible();
  int pointerColumn = pointer ? pc::MousePointerColumn() : -1;
  int pointerRow = pointer ? pc::MousePointerRow() : -1;
  const uint8_t* page = machine_.Page();
  bool changed = false;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < kPageColumns; ++column) {
      size_t index = static_cast<size_t>(row * kPageColumns + column);
      Cell cell;
      cell.Char = page[index * 2];
      cell.Attr = page[index * 2 + 1];
      cell.Pointer = column == pointerColumn && row == pointerRow;
      cell.Valid = true;
      if (cell == shadow_[index]) continue;
      shadow_[index] = cell;
      DrawCell(column, row, cell);
      changed = true;
    }
  }

  uint16_t cursor = machine_.BdaWord(pc::bda::kCursorPos);
  int cursorColumn = cursor & 0xFF, cursorRow = cursor >> 8;
  int state = 0;
  if (!pc::CursorHidden() && cursorColumn < kPageColumns && cursorRow < rows) {
    uint16_t shape = machine_.BdaWord(pc::bda::kCursorShape);
    int start = (shape >> 8) & 0x1F, end = shape & 0x1F;
    state = (end - start >= 4) ? 2 : 1;  // a tall cursor shows as a block
  }
  if (state != cursorState_) {
    curs_set(state);
    cursorState_ = state;
    changed = true;
  }
  if (state != 0) {
    int y = 0, x = 0;
    getyx(stdscr, y, x);
    if (changed || y != cursorRow || x != cursorColumn) {
      move(cursorRow, cursorColumn);
      changed = true;
    }
  } else if (changed) {
    move(0, 0);
  }
  if (changed) refresh();
}

}  // namespace pc::term
