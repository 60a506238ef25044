// The program's state, owned here. The shell's own state: what only the shell writes (the keys it
// read, the launcher's parameters, the home directory, the user screen, the command line,
// History); Shell() reaches it. The panels' state (panels::ProgramState: the two sides, the
// hidden panels, the dialog variables, the fixed heap); Panels() reaches it. Both are the shell's
// part of the program's record (pc/program_parts.h); ResetShell() gives fresh ones of both (tests
// run many in-process). The layers below never reach for
// either: the shell hands them the panels' state, or the part of it they need.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "pc/memory_map.h"
#include "pc/pstring.h"

namespace panels {
struct ProgramState;
}

namespace shell {

inline constexpr int kHistorySize = 17;

struct ShellState {
  uint8_t LaunchMode = 0;     // start mode from parameter 1 (low 8 bits)
  uint16_t LauncherSeg = 0;   // LauncherBlock address from parameters 2 and 3
  uint16_t LauncherOff = 0;
  pc::PString<255> HomeDir;   // ends in a backslash
  std::array<uint8_t, pc::kScreenBufferBytes> UserScreen{};  // the screen the commands write on
  pc::PString<255> CmdLine;
  uint8_t CmdLen = 0;         // kept equal to CmdLine.Len
  uint8_t CmdScroll = 1;      // index (1-based) of the first command-line character shown
  // Where the line stopped holding what was typed: its length when a key was refused (a
  // character beyond the code page, one past 255, a paste cut short); -1 while it holds it all.
  // Enter runs no line so marked.
  int CmdRefusedAt = -1;
  std::array<pc::PString<255>, kHistorySize> History;  // whole commands; [0] is the oldest
  uint8_t HistCount = 0;
  uint8_t HistPos = 1;
  pc::PString<255> SpareMask;  // the state file's third mask slot, kept as read
  std::string CmdMessage;  // a report on the command-line row until the next key (see RedrawCommandLine)
};

ShellState& Shell();
// The panels' state of this program, which the shell hands to the panels, the file commands and
// the CD panel.
panels::ProgramState& Panels();
// The toolkit takes dialog records from the panels' fixed heap.
void TakeDialogsFromPanelHeap();
// A fresh panels' state, the toolkit's too, with dialog records taken from the panels' fixed heap.
void ResetPanels();
// A fresh program: the panels' state (ResetPanels) and the shell's at their initial values.
void ResetShell();

}  // namespace shell
