// The selection of the panels: the primitives that keep SelCount and SelBytes equal to the marked
// entries, and the keys that change the marks (Insert, grey +, grey -, grey *, Ctrl-C).
#pragma once

#include <cstdint>

#include "panels/panel_model.h"

namespace panels {

struct ProgramState;

// Marks / unmarks entry i (1-based) of p; a second call changes nothing.
void SelectEntry(Panel& p, int i);
void UnselectEntry(Panel& p, int i);
// SelBytes from the marked entries' sizes (after directory sizes were measured).
void RecountSelectedBytes(Panel& p);

// The keys, on the active panel (ComparePanels also on the passive one); nothing while the
// panels are hidden.
void SelectByMask(ProgramState& s);    // grey +
void UnselectByMask(ProgramState& s);  // grey -
void ToggleEntry(ProgramState& s);     // Insert
void InvertSelection(ProgramState& s); // grey *
void ComparePanels(ProgramState& s);   // Ctrl-C

// The selection of Ctrl-C on two listings, without drawing: every file with no partner of the
// same Name, or whose partner differs in size or in date and time, ends up selected (in `o` only
// when markOther is set).
void CompareListings(Panel& a, Panel& o, bool markOther = true);

}  // namespace panels
