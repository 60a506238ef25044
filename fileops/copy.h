// The copy command (F5): the cursor entry or every selected entry of the active panel into the
// other panel's directory (or the directory typed into its field); files in blocks with a
// progress bar, directories as whole trees, an overwrite question, and a red window for every
// failing step that lets the user retry or give up.
#pragma once

namespace panels {
struct ProgramState;
}

namespace fileops {

void CopyCommand(panels::ProgramState& s);

}  // namespace fileops
