// The copy command (F5): the cursor entry or every selected entry of the active panel into the
// other panel's directory (or the directory typed into its field); files in blocks with a
// progress bar, directories as whole trees, an overwrite question, and a red window for every
// failing step that lets the user retry or give up.
#pragma once

#include <string>

#include "pc/dos/dos.h"

namespace fileops {

void CopyCommand();
// Copies the file `host` of `from` into `to` as targetHost; `shown` is the target's DOS path for
// the progress rows, NameBuf the name the windows show. True when the copy is whole; a file left
// early leaves nothing under the target's name (an existing target keeps its content).
bool CopyFile(const pc::dos::TreeDir& from, const std::string& host, const pc::dos::TreeDir& to,
              const std::string& targetHost, const std::string& shown);
// Copies the directory `host` of `from` into `to` under the same host name, with everything
// below it, to any depth; SourcePath and TargetPath name both (without a final "\"). True when
// the whole tree was copied and held at least one file (the entry then loses its mark).
bool CopyTree(const pc::dos::TreeDir& from, const std::string& host, const pc::dos::TreeDir& to);

}  // namespace fileops
