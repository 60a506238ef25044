// The directory size scan (Alt-F6): every directory listed in the active panel gets the total
// length of the files in its tree as its Size, which the panel shows instead of its label.
#pragma once

#include <string>
#include <vector>

#include "pc/dos/dos.h"

namespace fileops {

void MeasureDirectories();
// Adds the sizes of all files below the directory `host` of `parent` to ScanTotal, to any depth.
// topLevel: the directory the panel lists (followed when it is a link).
void MeasureTree(const pc::dos::TreeDir& parent, const std::string& host, bool topLevel);
// Adds the sizes of the files of one listed directory to ScanTotal.
void SumFilesHere(const std::vector<pc::dos::TreeEntry>& entries);

}  // namespace fileops
