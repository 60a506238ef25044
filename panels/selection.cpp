// Selection primitives and the selection keys. The mask dialogs remember what was typed even when
// the mask is refused; an emptied field or Esc changes nothing.
#include "panels/selection.h"

#include <string>
#include <vector>

#include "panels/drawing.h"
#include "panels/host_names.h"
#include "panels/masks.h"
#include "panels/movement.h"
#include "panels/names.h"
#include "panels/program_state.h"
#include "panels/text.h"
#include "pc/dos/dos.h"
#include "toolkit/toolkit.h"

namespace panels {

void SelectEntry(Panel& p, int i) {
  DirEntry& e = p.Items[i];
  if (e.Selected) return;
  e.Selected = 1;
  ++p.SelCount;
  p.SelBytes += e.Size;
}

void UnselectEntry(Panel& p, int i) {
  DirEntry& e = p.Items[i];
  if (!e.Selected) return;
  e.Selected = 0;
  --p.SelCount;
  p.SelBytes -= e.Size;
}

void RecountSelectedBytes(Panel& p) {
  const EntryArray& e = p.Items;
  int64_t total = 0;
  for (int i = 1; i <= p.Count; ++i)
    if (e[i].Selected) total += e[i].Size;
  p.SelBytes = total;
}

namespace {

bool Hidden(ProgramState& s) { return s.PanelsHidden; }

// The selection keys act only on a listing the user sees: not while the panels are hidden, and
// not on an information panel, whose own listing is not shown.
bool ListingShown(ProgramState& s, const PanelSettings& p) { return !Hidden(s) && p.Kind != kInfo; }

// The summary line blanked when nothing is left selected, then the list drawn again.
void Redraw(ProgramState& s) {
  ClearStatusLine(s.Active());
  DrawActive(s);
}

// The mask dialog of grey + / grey -; returns the typed text (empty after Esc).
std::string AskMask(ProgramState& s, std::string_view title, std::string_view prompt,
                    std::string_view mask) {
  auto& dlg = s.CommandDialog;
  toolkit::DlgOpen(dlg, toolkit::kStyleNormal, 28, 8, 52, 15, Cp(title));
  toolkit::DlgText(dlg, 34, 11, 7, 0, Cp(prompt));
  toolkit::DlgInput(dlg, toolkit::kInputNormal, 34, 12, 46, mask);
  std::string typed;
  toolkit::DlgRun(dlg, 1, typed);
  toolkit::DlgClose(dlg);
  return typed;
}

// grey + and grey -: one mask over the files (never the directories).
void ByMask(ProgramState& s, bool select) {
  if (!ListingShown(s, s.Active())) return;
  pc::PString<12>& remembered = select ? s.SelectMask : s.UnselectMask;
  std::string typed = select ? AskMask(s, "Označenie", "Označ súbory:", remembered.View())
                             : AskMask(s, "Odznačenie", "Odznač súbory:", remembered.View());
  if (!typed.empty()) {
    if (typed.size() > 12) typed.resize(12);
    remembered.Set(typed);
    if (IsValidMask(typed)) {
      Panel& a = s.Active();
      EntryArray& e = a.Items;
      for (int i = a.DirCount + 1; i <= a.Count; ++i) {
        if (!MaskMatches(DisplayName(e[i].Name.View()), typed)) continue;
        if (select) SelectEntry(a, i);
        else UnselectEntry(a, i);
      }
    }
  }
  Redraw(s);
}

}  // namespace

void SelectByMask(ProgramState& s) { ByMask(s, true); }
void UnselectByMask(ProgramState& s) { ByMask(s, false); }

void ToggleEntry(ProgramState& s) {
  Panel& a = s.Active();
  if (!ListingShown(s, a) || a.Count == 0) return;
  const DirEntry& cur = a.Items[a.Cursor];
  if (cur.Name.View() != kParentName) {
    if (cur.Selected) UnselectEntry(a, a.Cursor);
    else SelectEntry(a, a.Cursor);
  }
  ClearStatusLine(a);
  MoveDown(s, true);
}

void InvertSelection(ProgramState& s) {
  Panel& a = s.Active();
  if (!ListingShown(s, a)) return;
  const EntryArray& e = a.Items;
  for (int i = a.Path.Len < 4 ? 1 : 2; i <= a.Count; ++i) {
    if (e[i].Selected) UnselectEntry(a, i);
    else SelectEntry(a, i);
  }
  Redraw(s);
}

namespace {

// What makes two files of the two listings the same file: their DOS names, unless an entry is
// shown by an alias. Aliases are given per directory (LONGNA~1.TXT can be another file on each
// side), so an aliased file is known by its host name, which a plain DOS name never equals.
// Every alias holds a tilde: only such names are looked up.
std::vector<std::string> PairingNames(const Panel& p) {
  const EntryArray& e = p.Items;
  std::vector<std::string> names(static_cast<size_t>(p.Count) + 1);
  for (int i = p.DirCount + 1; i <= p.Count; ++i) {
    std::string& name = names[static_cast<size_t>(i)];
    name = std::string(e[i].Name.View());
    if (name.find('~') == std::string::npos || !AliasedHostName(p, e[i])) continue;
    if (auto host = pc::dos::HostNameOf(p.Path.Str() + DisplayName(e[i].Name.View())))
      name = "/" + *host;
  }
  return names;
}

}  // namespace

void CompareListings(Panel& a, Panel& o, bool markOther) {
  const EntryArray& ea = a.Items;
  const EntryArray& eo = o.Items;
  for (int i = a.DirCount + 1; i <= a.Count; ++i) SelectEntry(a, i);
  if (markOther)
    for (int j = o.DirCount + 1; j <= o.Count; ++j) SelectEntry(o, j);
  const std::vector<std::string> na = PairingNames(a), no = PairingNames(o);
  for (int i = a.DirCount + 1; i <= a.Count; ++i) {
    for (int j = o.DirCount + 1; j <= o.Count; ++j) {
      if (no[static_cast<size_t>(j)] != na[static_cast<size_t>(i)]) continue;
      // Equal means the same size and the same date and time. The attribute byte does not
      // decide: on Linux nearly every file has the same one.
      if (ea[i].Size == eo[j].Size && ea[i].Time == eo[j].Time) {
        UnselectEntry(a, i);
        if (markOther) UnselectEntry(o, j);
      }
      break;
    }
  }
}

void ComparePanels(ProgramState& s) {
  if (!ListingShown(s, s.Active())) return;
  // Against an information panel the other side's listing is still compared, but marks are
  // made only where they are seen.
  const bool otherShown = s.Passive().Kind != kInfo;
  CompareListings(s.Active(), s.Passive(), otherShown);
  DrawPanel(s, s.Active(), false);
  if (otherShown) DrawPassive(s, false);
}

}  // namespace panels
