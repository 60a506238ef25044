// Cursor arithmetic of the panels. The rules are the listing's own, including their quirks (Right
// in one column keeps the cursor's screen row; Down scrolls every column by one entry).
#include "panels/cursor_math.h"

#include <algorithm>

namespace panels {

int CursorColumnOf(const PanelSettings& p, const Geometry& g) {
  int e = g.PageLines + 1;
  return (p.Cursor - p.Top) / e + 1;
}

bool StepCursor(PanelSettings& p, Move move, const Geometry& g) {
  if (p.Count == 0) return false;
  const int e = g.PageLines + 1;
  const int v = std::max<int>(p.Columns, 1) * e;
  const int pl = g.PageLines;
  int cursor = p.Cursor, top = p.Top;
  const int count = p.Count;
  switch (move) {
    case Move::Up:
      if (cursor == 1) return false;
      if (cursor > top) --cursor;
      else if (top > 1) { --top; --cursor; }
      break;
    case Move::Down:
      if (cursor == count) return false;
      if (cursor < top + v - 1 && cursor < count) ++cursor;
      else if (top + pl < count) { ++top; ++cursor; }
      break;
    case Move::Left: {
      if (cursor <= 1) return false;
      int column = CursorColumnOf(p, g);
      if (cursor <= e) {
        cursor = 1;
        top = 1;
      } else {
        cursor -= e;
        if (column == 1) top = top > e ? top - e : 1;
      }
      break;
    }
    case Move::Right: {
      if (cursor >= count) return false;
      if (p.Columns == 1) {
        if (cursor + pl > count) {
          cursor = count;
          top = std::max(count - pl, 1);
        } else {
          cursor += pl;
          top = top + 2 * pl <= count ? top + pl : count - pl;
        }
      } else {
        int column = CursorColumnOf(p, g);
        if (cursor + e < count) {
          cursor += e;
          if (column == p.Columns) top += e;
        } else {
          cursor = count;
          if (column == p.Columns) top = count < v ? 1 : count - v + 1;
        }
      }
      break;
    }
    case Move::Home:
      if (cursor == 1) return false;
      cursor = 1;
      top = 1;
      break;
    case Move::End:
      if (cursor == count) return false;
      cursor = count;
      if (top + v - 1 < count) top = count - v + 1;
      break;
    case Move::PageUp:
      if (cursor == 1) return false;
      cursor = cursor > v - 1 ? cursor - (v - 1) : 1;
      top = top > v - 1 ? top - (v - 1) : 1;
      break;
    case Move::PageDown:
      if (cursor == count) return false;
      cursor = cursor + v - 1 < count ? cursor + v - 1 : count;
      if (top + v - 1 < count) top = top + 2 * v < count ? top + v - 1 : count - v + 1;
      break;
  }
  // Some of the rules above move Top past the cursor (PgDn near the end keeps the last page full
  // while the cursor moves one page less); the view then follows the cursor, so the cursor bar is
  // always on screen and the status row names an entry that is shown.
  cursor = std::clamp(cursor, 1, count);
  top = std::clamp(top, std::max(cursor - v + 1, 1), cursor);
  p.Cursor = static_cast<uint16_t>(cursor);
  p.Top = static_cast<uint16_t>(top);
  return true;
}

void KeepCursorInView(PanelSettings& p, const Geometry& g) {
  if (p.Count == 0) {
    p.Cursor = 1;
    p.Top = 1;
    return;
  }
  int v = std::max<int>(p.Columns, 1) * (g.PageLines + 1);
  int cursor = std::clamp<int>(p.Cursor, 1, p.Count);
  int top = std::clamp<int>(p.Top, 1, p.Count);
  if (cursor < top) top = cursor;
  if (cursor > top + v - 1) top = cursor - v + 1;
  // A view that starts further down than the last full page leaves empty slots while entries
  // above stay hidden (a brief listing after a full one at its end): Top is lowered to fill the
  // page, which keeps the cursor in view since the cursor is at most Count.
  top = std::min(top, std::max(p.Count - v + 1, 1));
  p.Cursor = static_cast<uint16_t>(cursor);
  p.Top = static_cast<uint16_t>(top);
}

}  // namespace panels
