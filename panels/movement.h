// Cursor movement in the active panel: the Move* operations apply the arithmetic of
// cursor_math.h to the active panel, honour PanelsHidden and the panel kind, and redraw.
#pragma once

#include "panels/cursor_math.h"

namespace panels {

struct ProgramState;

Geometry CurrentGeometry();
// Moves Top so that Cursor is in view and Top lies within 1..Count.
void KeepCursorInView(PanelSettings& p);

// The operations of the keys.
void MoveUp(ProgramState& s);
void MoveDown(ProgramState& s, bool redrawAgain = false);
void MoveLeft(ProgramState& s);
void MoveRight(ProgramState& s);
void MoveHome(ProgramState& s);
void MoveEnd(ProgramState& s);
void MovePageUp(ProgramState& s);
void MovePageDown(ProgramState& s);

}  // namespace panels
