// The LauncherBlock's layout: the memory block in the DOS arena through which the panel program
// asks kl to run a command or to end. It is the one contract between kl (launcher/launcher_block.h)
// and the panel program (shell/launcher_link.h), so both read these values from here. The program
// finds the block through its parameters 2 and 3 (segment and offset).
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

// Byte 0, the exit request the panel program leaves when it ends with code 0.
inline constexpr uint16_t kLauncherRequestOffset = 0;
inline constexpr uint8_t kLauncherRunCommand = 1;  // run the command at offset 2, then start again
inline constexpr uint8_t kLauncherQuit = 2;        // end kl
// Length-prefixed strings. The command field may run over the home-directory field (a command
// over 91 characters reaches offset 94), so kl writes the home directory again before every start.
inline constexpr uint16_t kLauncherCommandOffset = 2;
inline constexpr uint16_t kLauncherHomeDirOffset = 94;
// Past the two fields: the panel program sets byte 350 to 1 when it wants to hear how its command
// (the viewer) failed; kl then writes the last line the command left on the screen, when it
// failed, as a string of up to 80 characters at 351, and an empty one when it did not.
inline constexpr uint16_t kLauncherReportWantedOffset = 350;
inline constexpr uint16_t kLauncherReportOffset = 351;
inline constexpr size_t kLauncherReportMax = 80;
inline constexpr uint32_t kLauncherBlockBytes = 512;  // every field above (the report ends at 431)

// kl starts the next panel program ahead, while the panels wait for the user: that program finds
// in this variable the descriptor of a pipe on which it waits, before it begins, for "G" and the
// host directory to begin in. A pipe closed without it means it is not needed: it ends at once.
inline constexpr const char* kStartSignalVariable = "KL_START_SIGNAL_FD";

}  // namespace pc
