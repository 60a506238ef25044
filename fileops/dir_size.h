// The directory size scan (Alt-F6): every directory listed in the active panel gets the total
// length of the files in its tree as its Size, which the panel shows instead of its label.
#pragma once

namespace panels {
struct ProgramState;
}

namespace fileops {

void MeasureDirectories(panels::ProgramState& s);

}  // namespace fileops
