// One look at the mouse on every idle pass of the main loop: the screen saver from the right-hand
// corner cells, and clicks on the other panel, the active list, the top row and the key bar.
#pragma once

#include <cstdint>

namespace shell {

void DispatchMouse();
// The wheel turned by notches (+ toward the user) with the pointer on cell (c, r): the cursor of
// the panel under it moves three entries per notch (nothing over an information panel).
void TurnWheel(int c, int r, int notches);

// The entry index a click at mouse cell (c, r) selects in the active panel's list, or 0 when the
// cell is not on a name row of a brief or full listing. Cut to Count.
int ClickedEntry(int column, int row);

// The key whose label (2 to 6) covers mouse column c of the key bar, the label and the two columns
// after it; 0 for "F1 Pomoc" and the rest of the row.
uint16_t KeyBarKeyAt(int column);

}  // namespace shell
