// The panel program's side of its contract with the launcher: the three command-line parameters,
// the LauncherBlock (exit request at 0, command at 2, home directory at 94; the layout kl shares is
// pc/launcher_block_layout.h), the hand-off of a command (RunCommand) and Alt-F5 (RunSysInfo).
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/program.h"

namespace shell {

// A parameter as a decimal number: leading blanks skipped, anything else not a number gives 0.
int64_t ParseParameter(std::string_view text);
// False with fewer than three parameters (nothing is read then). Also false for a block at
// segment 0, which would lie over the interrupt vectors.
bool ReadLaunchParameters(const pc::ProgramArgs& args);
// Bytes of the LauncherBlock.
uint8_t* LauncherBlockAt(uint16_t offset);
// Writes the exit request byte (pc::kLauncherRunCommand or pc::kLauncherQuit).
void SetExitRequest(uint8_t request);
// HomeDir from the block's offset 94.
void ReadHomeDir();

// The longest command the block carries.
inline constexpr size_t kMaxCommandLength = 255;
// The report when a composed command is longer (a command cut short would run something else).
inline constexpr char kCommandTooLong[] = "Príkaz je dlhší ako 255 znakov, nespustí sa";

// True when the command fits the block; otherwise false, with kCommandTooLong shown on the
// command-line row. Callers ask before they change the screen for the hand-off.
bool CommandFits(std::string_view command);
// Saves the state, hands the command to the launcher, gives the user's screen back, ends (0).
// A command that does not fit is never cut: RunCommand then returns, having said so. With
// reportFailure the launcher is asked for the report of a failure, which the next start shows.
void RunCommand(std::string_view command, bool reportFailure = false);
// At a start after a hand-off: the launcher's report of the command's failure, if one was asked
// for, goes to the command-line row (CmdMessage); the request is cleared.
void TakeCommandReport();
// Alt-F5: the system-information program of the home directory.
void RunSysInfo();

}  // namespace shell
