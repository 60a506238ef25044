// The selection of the panels: the primitives that keep SelCount and SelBytes equal to the marked
// entries, and the keys that change the marks (Insert, grey +, grey -, grey *, Ctrl-C).
#pragma once

#include <cstdint>

#include "panels/panel_model.h"

namespace panels {

// Marks / unmarks entry i (1-based) of p; a second call changes nothing.
void SelectEntry(PanelSettings& p, int i);
void UnselectEntry(PanelSettings& p, int i);
// SelBytes from the marked entries' sizes (after directory sizes were measured).
void RecountSelectedBytes(PanelSettings& p);

// The keys, on ActivePanel (ComparePanels also on PassivePanel); nothing while the panels are
// hidden.
void SelectByMask();    // grey +
void UnselectByMask();  // grey -
void ToggleEntry();     // Insert
void InvertSelection(); // grey *
void ComparePanels();   // Ctrl-C

// The selection of Ctrl-C on two listings, without drawing: every file with no partner of the
// same Name, or whose partner differs in size or in date and time, ends up selected (in `o` only
// when markOther is set).
void CompareListings(PanelSettings& a, PanelSettings& o, bool markOther = true);

}  // namespace panels
