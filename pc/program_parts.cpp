// The one record of the program running in this process; see program_parts.h.
#include "pc/program_parts.h"

#include "pc/machine.h"

namespace pc {

// Constant-initialised, so it is ready before any other static's constructor runs.
constinit ProgramParts TheProgram;

void ResetProgram() {
  TheProgram.Screen.reset();
  TheProgram.Toolkit.reset();
  TheProgram.Shell.reset();
  TheProgram.CdModule.reset();
  TheProgram.Viewer.reset();
  ResetBiosState();
  if (HasMachine()) {
    console::ResetConsole();
  } else {
    TheProgram.Console = console::ConsoleState{};
  }
}

}  // namespace pc
