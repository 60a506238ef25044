// Cursor movement in the active panel: the Move* operations apply the arithmetic of
// cursor_math.h to the active panel, honour PanelsHidden and the panel kind, and redraw.
#pragma once

#include "panels/cursor_math.h"

namespace panels {

Geometry CurrentGeometry();
// Moves Top so that Cursor is in view and Top lies within 1..Count.
void KeepCursorInView(PanelSettings& p);

// The operations of the keys.
void MoveUp();
void MoveDown(bool redrawAgain = false);
void MoveLeft();
void MoveRight();
void MoveHome();
void MoveEnd();
void MovePageUp();
void MovePageDown();

}  // namespace panels
