// The launcher contract. The block is addressed as segment:offset in the machine's memory; the
// command field and the home-directory field overlap (a command over 91 characters runs into
// offset 94), which the launcher allows for by writing the home directory before every start.
#include "shell/launcher_link.h"

#include <algorithm>
#include <cstring>

#include "panels/program_state.h"
#include "pc/launcher_block_layout.h"
#include "pc/machine.h"
#include "screen/screen.h"
#include "panels/text.h"
#include "shell/command_line.h"
#include "shell/shell_state.h"
#include "shell/state_file.h"

namespace shell {

// Takes one optional sign and then digits only: "  -12" gives -12, while "12a", "1 " and a lone
// "-" give 0, so a caller cannot tell a bad parameter from a real zero.
int64_t ParseParameter(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  text.remove_prefix(i);
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // Eighteen digits at most keep value * 10 + digit inside int64_t, so the loop needs no overflow
  // check.
  if (text.empty() || text.size() > 18) return 0;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

bool ReadLaunchParameters(const pc::ProgramArgs& args) {
  if (args.size() < 3) return false;
  auto& sh = Shell();
  sh.LaunchMode = static_cast<uint8_t>(ParseParameter(args[0]));
  // The casts keep the low 16 bits: -1 becomes 65535, and 65536 becomes 0, which the return below
  // refuses.
  sh.LauncherSeg = static_cast<uint16_t>(ParseParameter(args[1]));
  sh.LauncherOff = static_cast<uint16_t>(ParseParameter(args[2]));
  return sh.LauncherSeg != 0;
}

uint8_t* LauncherBlockAt(uint16_t offset) {
  const auto& sh = Shell();
  // The offsets are added to the linear address, so a block reaching past the end of its segment
  // continues upward instead of wrapping to the segment's start.
  return pc::M().At(pc::Linear(sh.LauncherSeg, 0) + sh.LauncherOff + offset);
}

void SetExitRequest(uint8_t request) { *LauncherBlockAt(pc::kLauncherRequestOffset) = request; }

void ReadHomeDir() {
  auto& sh = Shell();
  // A count byte comes first and the characters follow from the next byte.
  uint8_t len = *LauncherBlockAt(pc::kLauncherHomeDirOffset);
  std::string home;
  for (int i = 0; i < len; ++i)
    home += static_cast<char>(*LauncherBlockAt(pc::kLauncherHomeDirOffset + 1 + i));
  sh.HomeDir.Set(home);
}

bool CommandFits(std::string_view command) {
  if (command.size() <= kMaxCommandLength) return true;
  ShowCommandLineMessage(panels::Cp(kCommandTooLong));
  return false;
}

void RunCommand(std::string_view command, bool reportFailure) {
  auto& sh = Shell();
  // Checked before anything is written, so a refused command leaves the saved state and the block
  // untouched.
  if (!CommandFits(command)) return;
  SaveState();
  SetExitRequest(pc::kLauncherRunCommand);
  *LauncherBlockAt(pc::kLauncherReportWantedOffset) = reportFailure ? 1 : 0;
  *LauncherBlockAt(pc::kLauncherReportOffset) = 0;
  // At most 255 after the check above, so the count fits its byte. A 91-character command fills
  // offsets 3 to 93; one more character overwrites the home directory's count byte.
  size_t n = command.size();
  *LauncherBlockAt(pc::kLauncherCommandOffset) = static_cast<uint8_t>(n);
  for (size_t i = 0; i < n; ++i)
    *LauncherBlockAt(static_cast<uint16_t>(pc::kLauncherCommandOffset + 1 + i)) =
        static_cast<uint8_t>(command[i]);
  screen::RestoreTextMode();
  screen::RestoreScreen(sh.UserScreen.data());
  pc::ExitProgram(0);
}

void TakeCommandReport() {
  auto& sh = Shell();
  if (*LauncherBlockAt(pc::kLauncherReportWantedOffset) == 1) {
    // The clamp keeps a larger count byte from reading past the report field.
    const uint8_t len =
        std::min<uint8_t>(*LauncherBlockAt(pc::kLauncherReportOffset), pc::kLauncherReportMax);
    std::string report;
    for (int i = 0; i < len; ++i)
      report += static_cast<char>(*LauncherBlockAt(pc::kLauncherReportOffset + 1 + i));
    // RunCommand zeroed the count, so if no report was written this leaves the message empty.
    sh.CmdMessage = report;
  }
  *LauncherBlockAt(pc::kLauncherReportWantedOffset) = 0;
  *LauncherBlockAt(pc::kLauncherReportOffset) = 0;
}

void RunSysInfo() {
  auto& sh = Shell();
  const std::string command = sh.HomeDir.Str() + "SYSINFO.EXE";
  // RunCommand checks again, but by then the user's screen would already have replaced the panels.
  if (!CommandFits(command)) return;
  screen::RestoreScreen(sh.UserScreen.data());
  RunCommand(command);
}

}  // namespace shell
