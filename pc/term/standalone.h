// The entry point of every PC program binary. Started by `kl` (KL_MACHINE set), the program
// attaches to kl's machine and runs; kl renders and feeds it. Started from a plain shell, it
// makes a private machine (drives from KL_DRIVES, or C: = /, with the shell's directory current),
// takes the terminal and runs the frontend inside its own process, pumped from the program's polls
// (no thread), and puts the terminal back however it ends.
#pragma once

#include "pc/program.h"

namespace pc::term {

// argv[1..] become the program's arguments. Returns the program's exit code (for main to return).
int RunStandalone(int argc, char** argv, const pc::ProgramMain& main);

}  // namespace pc::term
