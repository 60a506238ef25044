// Start-up of the viewer binary from a plain shell.
#include "viewer/shell_start.h"

#include <unistd.h>

#include <climits>

#include "pc/codepage.h"
#include "pc/dos/dos.h"
#include "viewer/viewer.h"
#include "viewer/viewer_state.h"

namespace viewer {

std::string DosNameOfHostArgument(std::string_view argument) {
  const auto asCodePage = pc::Utf8ToCodePage(argument, 0);
  // The DOS reading wins: a name that already resolves there is never looked up as a host path.
  if (asCodePage && !asCodePage->empty() && pc::dos::GetAttributes(*asCodePage).Ok()) {
    return *asCodePage;
  }
  std::string hostPath(argument);
  // Relative names are joined to the working directory, so "a.txt" in /tmp becomes "/tmp/a.txt";
  // if getcwd fails, the name stays relative.
  if (!hostPath.empty() && hostPath[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) != nullptr) hostPath = std::string(cwd) + "/" + hostPath;
  }
  if (auto dosPath = pc::dos::DosPathOf(hostPath)) return *dosPath;
  // Reached when neither lookup succeeded; the raw bytes are the last resort, if both conversions
  // fail.
  return asCodePage ? *asCodePage : pc::Utf8ToCodePage(argument).value_or(std::string(argument));
}

void ShellViewerMain(const pc::ProgramArgs& args) {
  pc::ProgramArgs dosArgs = args;
  // Only the first argument is translated; a missing or empty one reaches ViewerMain as it is.
  if (!dosArgs.empty() && !dosArgs[0].empty()) dosArgs[0] = DosNameOfHostArgument(args[0]);
  ViewerMain(dosArgs);
}

// Reads the shared viewer state, so call it after the run.
std::string ErrorReportText() { return pc::CodePageToUtf8(Viewer().ErrorReport); }

}  // namespace viewer
