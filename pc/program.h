// How a PC program runs and ends. A program is a function over the current machine; ending it
// (`ExitProgram`) unwinds to its runner, which returns the exit code, so in-process tests can run
// a program to its end. The runner for a real binary (attach to `kl`'s machine, or make a private
// one with the program's own terminal frontend) is in pc/term/standalone.h.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pc {

// The command-line parameters after the program name, as DOS passes them.
using ProgramArgs = std::vector<std::string>;
using ProgramMain = std::function<void(const ProgramArgs& args)>;

// Thrown by ExitProgram; only RunProgram catches it.
struct ProgramExit {
  int Code = 0;
};

[[noreturn]] void ExitProgram(int code);

// Runs main on the current machine until it returns (exit code 0) or calls ExitProgram. Marks
// the machine as attached while it runs (AttachedPid), and at the end publishes the page, points
// vectors that still name this process's host handlers back at the BIOS, and sets ProgramDone.
// Other exceptions pass through (after the same clean-up).
int RunProgram(const ProgramMain& main, const ProgramArgs& args);

// Asks the running program to end: its next poll (or the one it sleeps in, woken now) calls
// ExitProgram(-1). Stays in force until cleared; a harness clears it before starting a program.
void RequestProgramEnd();
void ClearProgramEndRequest();

}  // namespace pc
