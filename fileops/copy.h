// The copy command (F5): the cursor entry or every selected entry of the active panel into the
// other panel's directory; files in blocks with a progress bar, directories as whole trees, an
// overwrite question, and a red window for every failing step that lets the user retry or give up.
#pragma once

namespace fileops {

void CopyCommand();
// Copies SourcePath + NameBuf to TargetPath + NameBuf (both paths end in "\").
void CopyFile();
// Copies every file of the current DOS directory with CopyFile.
void CopyFilesHere();
// Copies the directory SourcePath to TargetPath (both without a final "\"), recursively.
void CopyTree();

}  // namespace fileops
