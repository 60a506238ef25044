// A PC program that kl started ahead of its time waits here, before it begins, until kl lets
// it go (see kStartSignalVariable in launcher_block_layout.h); RunProgram waits here first.
#pragma once

namespace pc {

// Returns at once when the program was not started ahead. Otherwise waits for the start signal
// and goes to the directory it names; ends the process when kl closed the pipe without one.
void WaitForStartSignal();

}  // namespace pc
