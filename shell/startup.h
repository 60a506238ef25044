// Start-up of the panel program and its main loop: screen and font, the launcher's parameters
// (with the error window when they are missing), the saved screens, the key labels, both panels
// fresh or restored from the state file, the mouse; then the loop that idles on the clock and the
// mouse and dispatches every key through the key table.
#pragma once

#include "pc/program.h"

namespace panels {
struct ProgramState;
}

namespace shell {

// The whole program, as RunProgram / RunStandalone call it.
void KlPanelMain(const pc::ProgramArgs& args);

void Startup(const pc::ProgramArgs& args);
// After a restored state: the active panel reads the directory the command left current (or the
// nearest one left above it), the passive panel its own.
void ReadRestoredPanels(panels::ProgramState& s);
[[noreturn]] void MainLoop(const pc::ProgramArgs& args);
// One key as the loop handles it: its row's handler (given the code), the command-line redraw.
void HandleKey(uint16_t code);
// The error window for a start without the launcher, then the end with 255.
[[noreturn]] void StartupError();
// A fresh program for an in-process start (pc::ResetProgram: every layer's part afresh), with the
// toolkit taking dialog records from the panels' heap.
void ResetForStart();

}  // namespace shell
