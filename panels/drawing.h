// Drawing the panels: the frame with its headings, the entries in brief or full layout with the
// cursor bar and the colours of selected entries, the status row, the path line on the top border
// with the command-line prompt, and the key bar with the clock.
#pragma once

#include <cstdint>
#include <string_view>

#include "panels/panel_model.h"

namespace panels {

struct ProgramState;

void DrawFrame(const ProgramState& s, const PanelSettings& p);
// The entries from Top and the status row (or the information values of a kind-4 panel). Draws
// nothing when p.Count is 0. noCursor: the panel is not the active one.
void DrawPanel(ProgramState& s, const Panel& p, bool noCursor);
// The active panel with its cursor bar.
void DrawActive(ProgramState& s);
// The passive panel without cursor bar, then its path line when withPathLine.
void DrawPassive(ProgramState& s, bool withPathLine);
// The path on p's top border and the prompt of the active panel; sets PromptWidth.
void DrawPathLine(ProgramState& s, const PanelSettings& p);
// Blanks the status row when p has no selection.
void ClearStatusLine(const PanelSettings& p);
// The status row for p's cursor entry, or its selection total.
void DrawStatusRow(const PanelSettings& p, const EntryArray& entries);
void SetKeyLabel(ProgramState& s, int index, std::string_view codePageText);
void DrawKeyBar(const ProgramState& s);

}  // namespace panels
