// Rename or move on the same drive (F6) and the creation of a directory or an empty file (F7).
#pragma once

namespace panels {
struct ProgramState;
}

namespace fileops {

void RenameCommand(panels::ProgramState& s);
void CreateCommand(panels::ProgramState& s);

}  // namespace fileops
