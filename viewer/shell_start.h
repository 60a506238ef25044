// What the viewer does differently when it is started from a plain shell on a private machine
// (whose drives the runner has mapped the usual way): the file argument is taken as the host path
// the shell gave, and the one-line error report is repeated on the shell's terminal after it is
// put back.
#pragma once

#include <string>
#include <string_view>

#include "pc/program.h"

namespace viewer {

// The program's main on a private machine: turns the argument into a DOS name, then ViewerMain.
void ShellViewerMain(const pc::ProgramArgs& args);

// A name DOS can open for a host file argument: the argument itself (in the code page) when DOS
// resolves it as it stands, else the DOS path of the host file, else the argument unchanged (so a
// missing file is reported under the name the user typed).
std::string DosNameOfHostArgument(std::string_view argument);

// The error report of the last run as UTF-8 text, empty when the file was read.
std::string ErrorReportText();

}  // namespace viewer
