// The command line under the panels: typing characters into it, Backspace, Esc, its scrolling
// and its redraw after every key.
#pragma once

#include <cstdint>
#include <string_view>

namespace shell {

// Appends a character 32..122 when the line holds fewer than 255; scrolls when it no longer fits.
void TypeCharacter(uint8_t ch);
void BackspaceKey();
// Clears a non-empty line; on an empty line hides or shows the panels.
void EscKey();
// Replaces the line (CmdLine and CmdLen); CmdScroll unchanged.
void SetCommandLine(std::string_view text);
// Empties the line and resets its scrolling.
void ClearCommandLine();
// True when the cursor after the last character would stand past the row's end.
bool CommandLineOverflows();
// The line after the prompt, or, while the line is empty, the report in CmdMessage.
void RedrawCommandLine();
// A report for the user on the command-line row (a command that could not be run, a file the
// viewer could not read). It shows while the line is empty, until the next key.
void ShowCommandLineMessage(std::string_view codePageText);

}  // namespace shell
