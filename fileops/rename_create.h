// Rename or move on the same drive (F6) and the creation of a directory or an empty file (F7).
#pragma once

namespace fileops {

void RenameCommand();
void CreateCommand();

}  // namespace fileops
