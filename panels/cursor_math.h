// The cursor arithmetic of a panel, pure: a record's Cursor and Top moved by one key, in entries
// (E = PanelPageLines + 1 per column, V = Columns x E visible at once).
#pragma once

#include <cstdint>

#include "panels/panel_model.h"

namespace panels {

// The vertical geometry the arithmetic needs.
struct Geometry {
  int PageLines = 16;  // PanelPageLines: 16 in 25-line mode, 41 in 50-line mode
};

enum class Move : uint8_t { Up, Down, Left, Right, Home, End, PageUp, PageDown };
// Applies one movement to p's Cursor/Top; false when the movement is ignored (nothing changes).
bool StepCursor(PanelSettings& p, Move move, const Geometry& g);
// The view column (1..Columns) of the cursor.
int CursorColumnOf(const PanelSettings& p, const Geometry& g);
// Top moved so that Cursor is in view, both within 1..Count.
void KeepCursorInView(PanelSettings& p, const Geometry& g);

}  // namespace panels
