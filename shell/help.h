// F1 "Pomoc": a window listing the keys of the panels.
#pragma once

namespace shell {

// Shows the help window until Esc, Enter or its button; the panels are left as they were.
void ShowHelp();

}  // namespace shell
