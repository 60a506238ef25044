// The delete command (F8): the cursor entry or every selected entry of the active panel, after
// one question; directories with everything below them, read-only, hidden and system files too.
#pragma once

namespace fileops {

void DeleteCommand();
// Deletes SourcePath + NameBuf (SourcePath ends in "\").
void DeleteFile();
// Deletes the directory SourcePath (without a final "\") and its whole contents.
void DeleteTree();

}  // namespace fileops
