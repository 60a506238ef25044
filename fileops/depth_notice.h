// A directory the panel cannot enter because its DOS path would pass the 78 characters a current
// directory holds: said in a window, so the panel staying where it is is never a silent mystery.
// (The file commands reach such directories: they walk trees through open directories.)
#pragma once

#include <string>

#include "toolkit/dialog.h"

namespace fileops {

// When dosPath names an existing directory whose DOS form is longer than a current directory
// may be, shows the notice with `name` in dialog and returns true; otherwise shows nothing.
bool NoticeTooDeep(toolkit::DialogVar& dialog, const std::string& dosPath,
                   const std::string& name);

}  // namespace fileops
