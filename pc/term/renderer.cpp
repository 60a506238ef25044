// Rendering the text page with ncursesw. A shadow copy of what the terminal shows keeps the work
// per frame to the cells that changed; colour pairs are made the first time a colour combination
// is drawn, so terminals with few pairs still get every combination the page uses. A character
// two cells wide is drawn only while both its halves show, and only when the terminal's own idea
// of its width agrees; otherwise the page's stand-ins are drawn.
#include "pc/term/renderer.h"

#include <curses.h>

#include <algorithm>
#include <climits>
#include <cwchar>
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

// The nearest colour of xterm's 256 (the 6 x 6 x 6 cube or the grey ramp) to an RGB value.
int Nearest256(uint32_t rgb) {
  const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  auto level = [](int v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; };
  auto value = [](int l) { return l == 0 ? 0 : 55 + 40 * l; };
  const int lr = level(r), lg = level(g), lb = level(b);
  const int cube = 16 + 36 * lr + 6 * lg + lb;
  const int grey = std::clamp(((r + g + b) / 3 - 3) / 10, 0, 23);
  const int greyValue = 8 + 10 * grey;
  auto distance = [&](int cr, int cg, int cb) {
    return (r - cr) * (r - cr) + (g - cg) * (g - cg) + (b - cb) * (b - cb);
  };
  return distance(value(lr), value(lg), value(lb)) <=
                 distance(greyValue, greyValue, greyValue)
             ? cube
             : 232 + grey;
}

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
  extendedPairs_.clear();
  nextPair_ = 1;
  pagePairs_ = 0;
  const int rgb = tigetflag(const_cast<char*>("RGB"));
  directColour_ = colors_ && rgb > 0 && colorCount_ >= 0x1000000;
  texts_ = terminal_.Utf8Locale();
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
  if (nextPair_ >= COLOR_PAIRS || nextPair_ > SHRT_MAX) return 0;
  short fgColor = static_cast<short>(kPcToAnsi[fg & 7] + ((bright16 && fg >= 8) ? 8 : 0));
  init_pair(static_cast<short>(nextPair_), fgColor, kPcToAnsi[bg]);
  pairs_[key] = static_cast<short>(nextPair_);
  ++pagePairs_;
  return static_cast<short>(nextPair_++);
}

// A cell text's colour as the terminal's colour number; pcColour is the attribute's colour,
// used when the text keeps none of its own.
int Renderer::TerminalColour(uint32_t colour, int pcColour) const {
  switch (colour & pc::kCellColourKind) {
    case pc::kCellColourIndexed:
      return static_cast<int>(colour & 0xFF);
    case pc::kCellColourRgb:
      return directColour_ ? static_cast<int>(colour & 0xFFFFFF) : Nearest256(colour);
    default:
      return kPcToAnsi[pcColour & 7] + (pcColour >= 8 ? 8 : 0);
  }
}

int Renderer::ExtendedPair(uint8_t attr, const pc::CellText& text) {
  const int fg = TerminalColour(text.Fg, attr & 0x0F);
  const int bg = TerminalColour(text.Bg, (attr >> 4) & 0x07);
  const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(fg)) << 32) |
                       static_cast<uint32_t>(bg);
  auto found = extendedPairs_.find(key);
  if (found != extendedPairs_.end()) return found->second;
  // The page's own combinations always keep room.
  const int pagePairsLeft = 16 * 8 - pagePairs_;
  if (nextPair_ + pagePairsLeft >= COLOR_PAIRS || init_extended_pair(nextPair_, fg, bg) == ERR)
    return -1;
  extendedPairs_.emplace(key, nextPair_);
  return nextPair_++;
}

// Whether the terminal can draw a cell text as written: a UTF-8 terminal, a character whose width
// the terminal counts as the text does, marks that take no room, nothing wide on the Linux console.
bool Renderer::CanDraw(const pc::CellText& text) const {
  if (!texts_ || text.Style == 0) return false;
  if (text.Style & pc::kCellWideRight) return !terminal_.IsLinuxConsole();
  const bool wide = text.Style & pc::kCellWide;
  if (wide && terminal_.IsLinuxConsole()) return false;
  if (text.Text[0] == 0) return false;
  if (wcwidth(static_cast<wchar_t>(text.Text[0])) != (wide ? 2 : 1)) return false;
  for (int i = 1; i < 1 + pc::kCellTextMarks && text.Text[i] != 0; ++i)
    if (wcwidth(static_cast<wchar_t>(text.Text[i])) != 0) return false;
  return true;
}

void Renderer::CellsOfRow(int row, int pointerColumn, int pointerRow, Cell* cells) const {
  const uint8_t* page = machine_.Page() + row * kPageColumns * 2;
  for (int column = 0; column < kPageColumns; ++column) {
    Cell& cell = cells[column];
    cell.Char = page[column * 2];
    cell.Attr = page[column * 2 + 1];
    cell.Pointer = column == pointerColumn && row == pointerRow;
    cell.Valid = true;
    const pc::CellText* text = pc::ShownCellText(machine_, row, column);
    if (text != nullptr && !cell.Pointer && CanDraw(*text))
      cell.Text = *text;
    else
      cell.Text = pc::CellText{};
  }
  // A wide character shows only with both halves.
  for (int column = 0; column < kPageColumns; ++column) {
    const uint8_t style = cells[column].Text.Style;
    if (style & pc::kCellWide) {
      const bool paired = column + 1 < kPageColumns &&
                          (cells[column + 1].Text.Style & pc::kCellWideRight);
      if (!paired) cells[column].Text = pc::CellText{};
    } else if (style & pc::kCellWideRight) {
      const bool paired = column > 0 && (cells[column - 1].Text.Style & pc::kCellWide);
      if (!paired) cells[column].Text = pc::CellText{};
    }
  }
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
  if (cell.Text.Style == 0) {
    wchar_t text[2] = {static_cast<wchar_t>(pc::CodePageToUnicode(cell.Char)), 0};
    cchar_t cc;
    setcchar(&cc, text, attrs, pair, nullptr);
    mvadd_wch(row, column, &cc);
    return;
  }
  const pc::CellText& t = cell.Text;
  if (t.Style & pc::kCellUnderline) attrs |= A_UNDERLINE;
  if (t.Style & pc::kCellItalic) attrs |= A_ITALIC;
  if (t.Style & pc::kCellBlink) attrs |= A_BLINK;
  if (t.Style & pc::kCellBold) attrs |= A_BOLD;
  int extendedPair = pair;
  if (colors_ && colorCount_ >= 256 && (t.Fg != 0 || t.Bg != 0)) {
    const int p = ExtendedPair(attr, t);
    if (p >= 0) extendedPair = p;
  }
  wchar_t text[1 + pc::kCellTextMarks + 1] = {};
  for (int i = 0; i < 1 + pc::kCellTextMarks && t.Text[i] != 0; ++i)
    text[i] = static_cast<wchar_t>(t.Text[i]);
  cchar_t cc;
  setcchar(&cc, text, attrs, 0, &extendedPair);
  mvadd_wch(row, column, &cc);
}

void Renderer::DrawNotice(int rows) {
  TerminalSize size = terminal_.Size();
  erase();
  // A terminal of kMinTextRows rows or more gives the page its own height, so one with fewer
  // needs only that many, whatever the mode's rows.
  const int needed = size.Rows < pc::kMinTextRows ? std::min(rows, pc::kMinTextRows) : rows;
  std::string lines[] = {
      "Okno terminálu je príliš malé.",
      "Potrebné je aspoň " + std::to_string(kPageColumns) + " × " + std::to_string(needed) + " znakov,",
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
  const int rows = PageRows();
  if (!PageFits()) {
    ShowTooSmallNotice(rows);
    return;
  }
  FitShadow(rows);
  bool changed = DrawChangedRows(rows);
  changed = PlaceCursor(rows, changed);
  if (changed) refresh();
}

void Renderer::ShowTooSmallNotice(int rows) {
  if (noticeShown_ && !shadow_.empty() && noticeRows_ == rows) return;
  DrawNotice(rows);
  noticeShown_ = true;
  noticeRows_ = rows;
  shadow_.assign(1, Cell{});  // not empty: the notice stays until the size changes
}

void Renderer::FitShadow(int rows) {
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
}

bool Renderer::DrawChangedRows(int rows) {
  const bool pointer = pc::MousePointerVisible();
  const int pointerColumn = pointer ? pc::MousePointerColumn() : -1;
  const int pointerRow = pointer ? pc::MousePointerRow() : -1;
  bool changed = false;
  Cell cells[kPageColumns];
  for (int row = 0; row < rows; ++row) {
    CellsOfRow(row, pointerColumn, pointerRow, cells);
    if (DrawRowChanges(row, cells)) changed = true;
  }
  return changed;
}

bool Renderer::DrawRowChanges(int row, const Cell* cells) {
  Cell* shown = &shadow_[static_cast<size_t>(row * kPageColumns)];
  bool any = false;
  bool dirty[kPageColumns + 1] = {};
  for (int column = 0; column < kPageColumns; ++column) {
    if (cells[column] == shown[column]) continue;
    any = dirty[column] = true;
    // A wide character that goes or comes takes its other half with it.
    const uint8_t before = shown[column].Text.Style, now = cells[column].Text.Style;
    if ((before | now) & pc::kCellWide) dirty[column + 1] = true;
    if (((before | now) & pc::kCellWideRight) && column > 0) dirty[column - 1] = true;
  }
  if (!any) return false;
  for (int column = 0; column < kPageColumns; ++column) {
    if (!dirty[column]) continue;
    shown[column] = cells[column];
    // The right half of a wide character is drawn with its left half; the terminal keeps the cell.
    if (cells[column].Text.Style & pc::kCellWideRight) continue;
    DrawCell(column, row, cells[column]);
    if ((cells[column].Text.Style & pc::kCellWide) && column + 1 < kPageColumns) {
      shown[column + 1] = cells[column + 1];
      dirty[column + 1] = false;
    }
  }
  return true;
}

bool Renderer::PlaceCursor(int rows, bool changed) {
  const uint16_t cursor = machine_.BdaWord(pc::bda::kCursorPos);
  const int cursorColumn = cursor & 0xFF, cursorRow = cursor >> 8;
  int state = 0;
  if (!pc::CursorHidden() && cursorColumn < kPageColumns && cursorRow < rows) {
    const uint16_t shape = machine_.BdaWord(pc::bda::kCursorShape);
    const int start = (shape >> 8) & 0x1F, end = shape & 0x1F;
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
  return changed;
}

}  // namespace pc::term
