// The quick search ("Hladaj meno"): a small window with an incremental field; every edit moves
// the cursor of the active panel to the first name beginning with the typed letters.
#pragma once

#include <cstdint>
#include <string_view>

#include "panels/panel_model.h"

namespace panels {

struct ProgramState;

void QuickSearch(ProgramState& s);
// The first entry (1-based) of p whose DOS name begins with text, letters a-z compared without
// case; 0 when none does or text is empty.
int FindByPrefix(const Panel& p, std::string_view text);
// Puts the cursor of p on entry i and moves Top so that it is shown.
void PlaceCursor(PanelSettings& p, int i, int pageLines);

}  // namespace panels
