// The modal dialog loop: shows a built dialog and runs it with the keyboard and the mouse until a
// button is chosen, Esc is pressed, or an incremental input field changes.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/dialog.h"

namespace toolkit {

inline constexpr uint8_t kRunCancelled = 0;   // Esc (or a dialog whose record was never allocated)
inline constexpr uint8_t kRunFieldChanged = 255;  // an incremental field's text changed

// Runs the dialog with button `focus` focused first (above ButtonCount: button 1). Returns 0 for
// Esc, a button number for a choice (Enter, a click on its face, or its first letter in a dialog
// without an input field), 255 after a change of an incremental field. Result receives a chosen
// list item's caption, otherwise the input field's text; it is left alone after Esc and when the
// dialog has neither a list item chosen nor a field. The mouse pointer is hidden on return.
uint8_t DlgRun(DialogVar& dialog, uint8_t focus, std::string& result);

}  // namespace toolkit
