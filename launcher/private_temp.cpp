// Making and removing the private TEMP directory.
#include "launcher/private_temp.h"

#include <dirent.h>
#include <fcntl.h>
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

// Which mount an entry belongs to, without following a link or entering a mount point (a mount
// point's entry reports the mounted file system). Bind mounts of the same file system share its
// device number, so the mount id is what tells them apart; the device serves where the kernel
// gives no id.
bool MountOf(int dirFd, const char* name, uint64_t& mount, mode_t& type) {
  struct statx sx {};
  if (statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_MNT_ID, &sx) != 0)
    return false;
  type = sx.stx_mode & S_IFMT;
  mount = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id
                                       : (uint64_t{sx.stx_dev_major} << 32 | sx.stx_dev_minor);
  return true;
}

// Removes what an open directory holds, staying on its mount.
void RemoveChildren(int dirFd, uint64_t mount) {
  const int listFd = dup(dirFd);
  if (listFd < 0) return;
  DIR* dir = fdopendir(listFd);
  if (!dir) {
    close(listFd);
    return;
  }
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(dir);
  for (const std::string& name : names) {
    uint64_t entryMount = 0;
    mode_t type = 0;
    // A dead mount that cannot even be looked at is a mount point too: left alone.
    if (!MountOf(dirFd, name.c_str(), entryMount, type)) continue;
    if (type != S_IFDIR) {
      unlinkat(dirFd, name.c_str(), 0);
      continue;
    }
    if (entryMount != mount) continue;  // a mount point: its files are not ours to remove
    const int child = openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0) continue;
    RemoveChildren(child, mount);
    close(child);
    unlinkat(dirFd, name.c_str(), AT_REMOVEDIR);  // fails, and stays, when a mount is left in it
  }
}

// Removes a directory and what it holds: links removed rather than followed, and never across a
// mount point, so a remote drive still mounted inside (or a dead mount that cannot be entered)
// keeps its files, and the directories holding it stay behind instead.
void RemoveTreeOnItsFileSystem(const std::string& path) {
  uint64_t mount = 0;
  mode_t type = 0;
  if (!MountOf(AT_FDCWD, path.c_str(), mount, type) || type != S_IFDIR) return;
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  RemoveChildren(fd, mount);
  close(fd);
  rmdir(path.c_str());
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
