// Draws the machine's text page on the terminal with ncursesw: each cell's code-page byte as its
// Unicode character, its attribute as one of the 16 PC colours on one of 8 backgrounds (bright
// foregrounds as bold where the terminal has 8 colours); where the page still holds what a host
// program wrote, the cell's text instead (pc/cell_text.h: the real character, wide or combined,
// underline, italic, blink, 256 and direct colours where the terminal has them); the hardware cursor where the BIOS data
// puts it (hidden when its shape says so) and the mouse pointer as an inverted cell while the
// driver shows it. Only cells that changed since the last frame are sent. A terminal smaller
// than the page shows a notice instead.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "pc/cell_text.h"
#include "pc/machine.h"

namespace pc::term {

class Terminal;

class Renderer {
 public:
  Renderer(pc::Machine& machine, Terminal& terminal);

  // Sends what changed (everything when force is set or the terminal was resized or resumed).
  void Render(bool force = false);
  // Forgets what the terminal shows, so the next Render repaints everything.
  void Invalidate();

  // Rows of the page (BIOS data 84h + 1, kept within 1..50).
  int PageRows() const;
  // False while the terminal is smaller than the page (the notice shows instead of it).
  bool PageFits() const;

 private:
  struct Cell {
    uint8_t Char = 0;
    uint8_t Attr = 0;
    bool Pointer = false;
    bool Valid = false;
    pc::CellText Text;  // drawn instead of Char when its Style is not 0
    friend bool operator==(const Cell&, const Cell&) = default;
  };
  void SetUpColours();
  // The row's cells as they should show: texts the terminal cannot draw as written give way to
  // the page's bytes.
  void CellsOfRow(int row, int pointerColumn, int pointerRow, Cell* cells) const;
  bool CanDraw(const pc::CellText& text) const;
  void DrawCell(int column, int row, const Cell& cell);
  void DrawNotice(int rows);
  // Render's steps: the too-small notice (once per size); the shadow fitted to the page's rows
  // (after a notice, everything is drawn again); the rows' changed cells drawn (true when any);
  // the cursor's shape and place (true when anything changed, so the terminal is refreshed).
  void ShowTooSmallNotice(int rows);
  void FitShadow(int rows);
  bool DrawChangedRows(int rows);
  bool DrawRowChanges(int row, const Cell* cells);
  bool PlaceCursor(int rows, bool changed);
  short PairFor(uint8_t attr);
  // A colour pair for a cell text's colours beyond the 16 (-1 when none is left).
  int ExtendedPair(uint8_t attr, const pc::CellText& text);
  int TerminalColour(uint32_t colour, int pcColour) const;

  pc::Machine& machine_;
  Terminal& terminal_;
  std::vector<Cell> shadow_;  // what the terminal shows, 80 x rows
  int shadowRows_ = 0;
  uint32_t generation_ = 0;
  uint32_t opens_ = 0;        // the terminal's Opens() the colours were set up for
  bool noticeShown_ = false;
  int noticeRows_ = 0;        // the page rows the notice asks for
  bool colors_ = false;
  int colorCount_ = 0;
  std::vector<short> pairs_;  // colour pair per (fg, bg) combination, 0 = not allocated yet
  std::unordered_map<uint64_t, int> extendedPairs_;  // (fg << 32 | bg) terminal colours
  int nextPair_ = 1;
  int pagePairs_ = 0;          // pairs made for the page's 16 x 8 combinations
  bool directColour_ = false;  // colours are 0xRRGGBB values (terminfo's RGB flag)
  bool texts_ = false;         // the terminal shows the cells' real characters
  int cursorState_ = -1;      // last curs_set value
};

}  // namespace pc::term
