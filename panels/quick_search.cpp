// Quick search. A letter that continues no name is taken back out of the field, so the field
// always holds the longest text that still names an entry, and the cursor stays on its hit.
#include "panels/quick_search.h"

#include <algorithm>
#include <string>

#include "panels/drawing.h"
#include "panels/movement.h"
#include "panels/names.h"
#include "panels/program_state.h"
#include "panels/text.h"
#include "pc/codepage.h"
#include "screen/screen.h"
#include "toolkit/toolkit.h"

namespace panels {

namespace {

// Capitals of the code page, its Slovak letters included, so "č" finds a name beginning with "Č".
std::string SearchForm(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(pc::CodePageUpper(static_cast<uint8_t>(c)));
  return out;
}

}  // namespace

int FindByPrefix(const Panel& p, std::string_view text) {
  if (text.empty()) return 0;
  const EntryArray& e = p.Items;
  const std::string wanted = SearchForm(text);
  for (int i = 1; i <= p.Count; ++i) {
    std::string name = DisplayName(e[i].Name.View());
    if (name.size() < wanted.size()) continue;
    if (SearchForm(name.substr(0, wanted.size())) == wanted) return i;
  }
  return 0;
}

void PlaceCursor(PanelSettings& p, int i, int pageLines) {
  const int last = p.Columns * (pageLines + 1) - 1;
  p.Cursor = static_cast<uint16_t>(i);
  if (last > p.Count) {
    p.Top = 1;
  } else if (i + last < p.Count) {
    if (i < p.Top) p.Top = static_cast<uint16_t>(i);
    if (i > p.Top + last - 1) p.Top = static_cast<uint16_t>(i + 1 - last);
  } else {
    // A listing exactly one screen long would give Top 0; the first entry is the lowest Top.
    int top = p.Count - last;
    p.Top = static_cast<uint16_t>(top < 1 ? 1 : top);
  }
}

void QuickSearch(ProgramState& s) {
  if (s.PanelsHidden) return;
  Panel& a = s.Active();
  auto& dlg = s.CommandDialog;
  const int x = a.Column;
  // Rows 17 to 21 and the shadow below; a screen of fewer than 24 rows has the window higher.
  const int top = std::min(17, screen::Sizes().ScreenRows - 7);
  toolkit::DlgOpen(dlg, toolkit::kStyleNormal, static_cast<uint8_t>(x + 9),
                   static_cast<uint8_t>(top), static_cast<uint8_t>(x + 31),
                   static_cast<uint8_t>(top + 4), Cp("Hladaj meno"));
  toolkit::DlgInput(dlg, toolkit::kInputIncremental, static_cast<uint8_t>(x + 14),
                    static_cast<uint8_t>(top + 2), static_cast<uint8_t>(x + 26), "");
  toolkit::DlgShow(dlg);
  std::string text;
  for (;;) {
    if (!text.empty()) {
      int hit = FindByPrefix(a, text);
      if (hit > 0) {
        PlaceCursor(a, hit, CurrentGeometry().PageLines);
        DrawActive(s);
      } else {
        text.pop_back();
      }
    }
    if (!dlg) break;
    dlg->Inputs[0].Text.Set(text);
    dlg->Inputs[0].Length = static_cast<uint8_t>(dlg->Inputs[0].Text.Len);
    std::string edited = text;
    if (toolkit::DlgRun(dlg, 1, edited) != toolkit::kRunFieldChanged) break;
    text = edited;
  }
  toolkit::DlgClose(dlg);
  DrawActive(s);
}

}  // namespace panels
