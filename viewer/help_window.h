// The viewer's help window (F1): what the program is, who wrote it, and its keys.
#pragma once

#include "toolkit/dialog.h"

namespace viewer {

// Opens the help window in dialog, runs it until it is closed (button, Esc), closes it and hides
// the cursor again. The page underneath comes back from the dialog's saved screen.
void RunHelpWindow(toolkit::DialogVar& dialog);

}  // namespace viewer
