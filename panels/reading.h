// Reading a panel's directory from DOS into its entry array, and making a panel's directory
// current again.
#pragma once

#include "panels/panel_model.h"

namespace panels {

struct ProgramState;

// How ReadDirectory draws the panel when it has read it.
enum class DrawMode : uint8_t {
  None = 0,      // nothing
  Active = 1,    // with cursor bar, then its path line
  Passive = 2,   // without cursor bar, with its path line
};

// Reads the current DOS directory into p's record and entries, sorts them and places the cursor
// (on RememberedName when it is found).
void ReadDirectory(ProgramState& s, Panel& p, DrawMode mode);
// Fills entries from the current DOS directory; returns the counts in p (Count, DirCount, Path,
// ListingCut) without sorting or drawing.
void ReadEntries(PanelSettings& p, EntryArray& entries);
// Makes p's directory current, or the nearest existing directory above it.
void ChangeToPanelDir(const PanelSettings& p);
// Makes a panel path current: its drive first, then the directory (a root keeps its backslash).
bool ChangeToPath(std::string_view path);

}  // namespace panels
