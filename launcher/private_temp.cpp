// Making and removing the private TEMP directory.
#include "launcher/private_temp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace launcher {
namespace {

// A base directory is used only when it is a directory we can write into.
bool UsableBase(const char* dir) {
  if (!dir || dir[0] != '/') return false;
  struct stat st {};
  return stat(dir, &st) == 0 && S_ISDIR(st.st_mode) && access(dir, W_OK | X_OK) == 0;
}

}  // namespace

PrivateTemp::~PrivateTemp() { Remove(); }

bool PrivateTemp::Create() {
  Remove();
  std::vector<const char*> bases = {getenv("XDG_RUNTIME_DIR"), getenv("TMPDIR"), "/tmp"};
  for (const char* base : bases) {
    if (!UsableBase(base)) continue;
    std::string root = base;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    // Eight characters: the name stays a plain 8.3 DOS name.
    std::string pattern = (root == "/" ? "" : root) + "/klXXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) continue;  // mkdtemp makes it with mode 0700
    path_ = buffer.data();
    return true;
  }
  return false;
}

void PrivateTemp::Remove() {
  if (path_.empty()) return;
  std::error_code ignored;
  // remove_all does not follow symbolic links; it removes the links themselves.
  std::filesystem::remove_all(path_, ignored);
  path_.clear();
}

}  // namespace launcher
