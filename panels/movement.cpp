// The movement keys on the active panel: ignored while the panels are hidden (and, for some keys,
// on an information panel), otherwise one step of the arithmetic and a redraw.
#include "panels/movement.h"

#include <algorithm>

#include "panels/drawing.h"
#include "panels/program_state.h"
#include "screen/screen.h"

namespace panels {

Geometry CurrentGeometry() {
  Geometry g;
  g.PageLines = screen::Sizes().PanelPageLines;
  if (g.PageLines <= 0) g.PageLines = 16;
  return g;
}

void KeepCursorInView(PanelSettings& p) { KeepCursorInView(p, CurrentGeometry()); }

namespace {

// Applies a move to the active panel and redraws it when the move was not ignored.
void Apply(ProgramState& s, Move move, bool testKind) {
  PanelSettings& a = s.Active();
  if (s.PanelsHidden) return;
  if (testKind && a.Kind == kInfo) return;
  if (StepCursor(a, move, CurrentGeometry())) DrawActive(s);
}

}  // namespace

void MoveUp(ProgramState& s) { Apply(s, Move::Up, true); }
void MoveDown(ProgramState& s, bool redrawAgain) {
  PanelSettings& a = s.Active();
  if (s.PanelsHidden) return;
  bool ignored = a.Count == 0 || a.Cursor == a.Count || a.Kind == kInfo;
  if (ignored) {
    // The insert key still wants the list redrawn when the cursor cannot move.
    if (redrawAgain && a.Count > 0) DrawActive(s);
    return;
  }
  StepCursor(a, Move::Down, CurrentGeometry());
  DrawActive(s);
  if (redrawAgain) DrawActive(s);
}
void MoveLeft(ProgramState& s) { Apply(s, Move::Left, true); }
void MoveRight(ProgramState& s) { Apply(s, Move::Right, true); }
void MoveHome(ProgramState& s) { Apply(s, Move::Home, false); }
void MoveEnd(ProgramState& s) { Apply(s, Move::End, false); }
void MovePageUp(ProgramState& s) { Apply(s, Move::PageUp, false); }
void MovePageDown(ProgramState& s) { Apply(s, Move::PageDown, false); }

}  // namespace panels
