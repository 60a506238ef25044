// The delete command (F8): the cursor entry or every selected entry of the active panel, after
// one question; directories with everything below them (any depth), read-only, hidden and system
// files too, without changing the mode of anything.
#pragma once

#include <string>

#include "pc/dos/dos.h"

namespace fileops {

void DeleteCommand();
// Deletes the file (or link) `host` of `dir`; a failure shows its window (NameBuf the DOS name).
void DeleteFile(const pc::dos::TreeDir& dir, const std::string& host);
// Deletes the directory `host` of `parent` and its whole contents; every entry is tried once.
void DeleteTree(const pc::dos::TreeDir& parent, const std::string& host);

}  // namespace fileops
