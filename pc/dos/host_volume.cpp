// The host-directory drive's status calls: of host paths, of open descriptors, of names in an
// open directory.
#include "pc/dos/host_volume.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

namespace pc::dos::host {

bool Stat(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }
bool LinkStat(const std::string& path, struct stat& st) { return ::lstat(path.c_str(), &st) == 0; }

bool Exists(const std::string& path) {
  struct stat st{};
  return LinkStat(path, st);
}

bool ExistsFollowed(const std::string& path) {
  struct stat st{};
  return Stat(path, st);
}

bool IsRegularFile(const std::string& path) {
  struct stat st{};
  return Stat(path, st) && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::string& path, struct stat* out) {
  struct stat st{};
  if (!Stat(path, st) || !S_ISDIR(st.st_mode)) return false;
  if (out) *out = st;
  return true;
}

bool StatOpen(int fd, struct stat& st) { return ::fstat(fd, &st) == 0; }

bool StatAt(int dirFd, const std::string& name, struct stat& st) { return ::fstatat(dirFd, name.c_str(), &st, 0) == 0; }

bool StatEntryAt(int dirFd, const std::string& name, struct stat& st) {
  return ::fstatat(dirFd, name.c_str(), &st, 0) == 0 ||
         ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool CanEnter(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

std::optional<std::string> RealPath(const std::string& path) {
  char buf[PATH_MAX];
  if (!::realpath(path.c_str(), buf)) return std::nullopt;
  return std::string(buf);
}

}  // namespace pc::dos::host
