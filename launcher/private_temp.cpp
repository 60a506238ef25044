// Making and removing the private TEMP directory.
#include "launcher/private_temp.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

namespace launcher {
namespace {

constexpr const char* kMarkerName = "kl.pid";

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  remove(path);  // what cannot be removed stays; the walk goes on with the rest
  return 0;
}

// Removes a directory and what it holds: children first, links removed rather than followed, and
// never across a mount point, so a remote drive still mounted inside (or a dead mount that
// cannot be entered) keeps its files and the directory holding it stays behind instead.
void RemoveTreeOnItsFileSystem(const std::string& path) {
  nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
}

// A base directory is used only when it is a directory we can write into.
bool UsableBase(const char* dir) {
  if (!dir || dir[0] != '/') return false;
  struct stat st {};
  return stat(dir, &st) == 0 && S_ISDIR(st.st_mode) && access(dir, W_OK | X_OK) == 0;
}

}  // namespace

PrivateTemp::~PrivateTemp() { Remove(); }

std::string PrivateTemp::ProcessIdentity(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  // The command name in parentheses may hold blanks: fields count from after its ')'.
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i)
    if (i == 22) return std::to_string(pid) + " " + field;
  return {};
}

int PrivateTemp::RemoveStale(const std::string& base) {
  DIR* dir = opendir(base.c_str());
  if (dir == nullptr) return 0;
  const uid_t me = getuid();
  std::vector<std::string> stale;
  while (dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name.size() != 8 || !name.starts_with("kl")) continue;
    const std::string path = base + "/" + std::string(name);
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != me ||
        (st.st_mode & 07777) != 0700)
      continue;
    const std::string marker = path + "/" + kMarkerName;
    if (lstat(marker.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me) continue;
    std::ifstream in(marker);
    int pid = 0;
    std::string start;
    if (!(in >> pid >> start) || pid <= 0) continue;
    if (ProcessIdentity(pid) == std::to_string(pid) + " " + start) continue;  // still running
    stale.push_back(path);
  }
  closedir(dir);
  for (const std::string& path : stale) RemoveTreeOnItsFileSystem(path);
  return static_cast<int>(stale.size());
}

bool PrivateTemp::Create() {
  Remove();
  std::vector<const char*> bases = {getenv("XDG_RUNTIME_DIR"), getenv("TMPDIR"), "/tmp"};
  for (const char* base : bases) {
    if (!UsableBase(base)) continue;
    std::string root = base;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    RemoveStale(root);
    // Eight characters: the name stays a plain 8.3 DOS name.
    std::string pattern = (root == "/" ? "" : root) + "/klXXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) continue;  // mkdtemp makes it with mode 0700
    path_ = buffer.data();
    // Who owns it, so a later start can tell that this session has ended.
    std::ofstream(path_ + "/" + kMarkerName) << ProcessIdentity(getpid()) << "\n";
    return true;
  }
  return false;
}

void PrivateTemp::Remove() {
  if (path_.empty()) return;
  RemoveTreeOnItsFileSystem(path_);
  path_.clear();
}

}  // namespace launcher
