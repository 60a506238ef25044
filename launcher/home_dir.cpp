// Finding the home directory and giving host directories a DOS path.
#include "launcher/home_dir.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "pc/dos/dos.h"

namespace launcher {
namespace {

// Locates the directory holding the panel program and turns host directories into DOS paths.
// FindHomeDir tests candidates beside the executable, while DosDirectoryReaching asks the existing
// drives first and maps a new letter only when needed.
bool HoldsPanelProgram(const std::string& dir) {
  struct stat st {};
  return stat((dir + "/KLPANEL.EXE").c_str(), &st) == 0;
}

std::string Canonical(const std::string& path) {
  char resolved[PATH_MAX];
  // A path that can't be resolved, such as a missing candidate, comes back unchanged; the file
  // check in FindHomeDir then decides.
  if (realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

}  // namespace

std::string SelfExecutable() {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : self.string();
}

std::optional<std::string> FindHomeDir(std::string_view exePath) {
  std::filesystem::path dir = std::filesystem::path(exePath).parent_path();
  for (const std::filesystem::path& candidate :
       {dir / "home", dir / KL_INSTALL_HOME_FROM_BIN}) {
    std::string path = Canonical(candidate.string());
    if (HoldsPanelProgram(path)) return path;
  }
  return std::nullopt;
}

std::optional<std::string> DosDirectoryReaching(std::string_view hostDir, size_t longest) {
  std::optional<std::string> dos = pc::dos::DosPathOf(hostDir);
  // Added before the length test, so that the closing backslash counts towards longest.
  if (dos && (dos->empty() || dos->back() != '\\')) *dos += '\\';
  if (dos && dos->size() > longest) {
    // Too deep through the drives there are: a letter of its own, when one is free.
    if (char letter = pc::dos::MapFirstFreeFromZ(hostDir)) dos = std::string(1, letter) + ":\\";
  }
  if (!dos) {
    char letter = pc::dos::MapFirstFreeFromZ(hostDir);
    // Here no drive reaches the directory, so without a free letter there is nothing to fall back
    // on.
    if (letter == 0) return std::nullopt;
    dos = std::string(1, letter) + ":\\";
  }
  if (dos->empty() || dos->back() != '\\') *dos += '\\';
  if (dos->size() > 255) return std::nullopt;
  return dos;
}

}  // namespace launcher
