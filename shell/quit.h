// F10: the question "Ukončenie programu"; confirmed, the launcher is told to stop, the user's
// screen comes back, the state file goes and the program ends with 0.
#pragma once

namespace shell {

// Returns only when the user cancels.
void QuitProgram();

}  // namespace shell
