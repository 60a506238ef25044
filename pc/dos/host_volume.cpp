// The host-directory drive's status calls: of host paths, of open descriptors, of names in an
// open directory.
#include "pc/dos/host_volume.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <mutex>
#include <unordered_map>

#include "pc/dos/dos_parts.h"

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
  // The caller's `out` is written only on success; after a false answer it still holds its old
  // contents.
  if (!Stat(path, st) || !S_ISDIR(st.st_mode)) return false;
  if (out) *out = st;
  return true;
}

bool StatOpen(int fd, struct stat& st) { return ::fstat(fd, &st) == 0; }

bool StatAt(int dirFd, const std::string& name, struct stat& st) { return ::fstatat(dirFd, name.c_str(), &st, 0) == 0; }

bool StatEntryAt(int dirFd, const std::string& name, struct stat& st) {
  // The second call runs after any failure of the first, so a link that loops gives its own status
  // just as a dangling one does.
  return ::fstatat(dirFd, name.c_str(), &st, 0) == 0 ||
         ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool CanEnter(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

// The regular-file test is needed because X_OK also succeeds on a directory that may be searched.
bool IsExecutableFile(const std::string& path) { return IsRegularFile(path) && CanEnter(path); }

std::optional<std::string> CurrentDirectory() {
  char buf[PATH_MAX];
  // getcwd fails when the directory has been removed or its path does not fit the buffer.
  if (!::getcwd(buf, sizeof buf)) return std::nullopt;
  return std::string(buf);
}

std::optional<std::string> RealPath(const std::string& path) {
  char buf[PATH_MAX];
  if (!::realpath(path.c_str(), buf)) return std::nullopt;
  return std::string(buf);
}

namespace {

// A file system whose entries live on another machine: FUSE mounts such as sshfs and rclone,
// NFS, SMB.
bool IsNetworkFileSystem(const struct statfs& fs) {
  // Made unsigned so the two SMB magics, whose top bit is set, still match where f_type is a
  // signed 32-bit field.
  const auto type = static_cast<unsigned long>(fs.f_type);
  return type == 0x65735546UL /* FUSE */ || type == 0x6969UL /* NFS */ ||
         type == 0xFF534D42UL /* CIFS */ || type == 0xFE534D42UL /* SMB2 */;
}

}  // namespace

// Network file systems answer a stat from an attribute cache for a while, so an unchanged time
// there does not prove an unchanged directory: their listings are never reused.
bool TimesProveChanges(const std::string& hostDir, dev_t device) {
  TimeProofs& proofs = Dos().Proofs;
  auto& known = proofs.Known;
  // Held across statfs too, so callers asking about a new device at the same time make one call,
  // and the others wait for it.
  std::lock_guard guard(proofs.Lock);
  if (const auto it = known.find(device); it != known.end()) return it->second;
  struct statfs fs {};
  // A failed statfs counts as local, as in OnNetworkFileSystem, and that answer is kept like any
  // other.
  return known[device] = ::statfs(hostDir.c_str(), &fs) != 0 || !IsNetworkFileSystem(fs);
}

bool OnNetworkFileSystem(int fd) {
  struct statfs fs {};
  return fstatfs(fd, &fs) == 0 && IsNetworkFileSystem(fs);
}

bool ListNames(const std::string& path, const std::function<void(std::string_view)>& each) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return false;
  while (const dirent* d = ::readdir(dir)) each(d->d_name);
  ::closedir(dir);
  return true;
}

uint64_t BirthTime(const std::string& path, uint64_t inode) {
  struct statx sx{};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME) &&
      sx.stx_ino == inode) {
    // Widened before multiplying: 5 s and 7 ns give 5,000,000,007.
    return uint64_t(sx.stx_btime.tv_sec) * 1'000'000'000 + sx.stx_btime.tv_nsec;
  }
  return 0;
}

std::vector<uint8_t> ReadHead(const std::string& path, size_t bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return {};
  std::vector<uint8_t> head(bytes);
  // On a fifo pread fails with ESPIPE, so the result is empty.
  const ssize_t n = ::pread(fd, head.data(), head.size(), 0);
  ::close(fd);
  // Cut to what was read: a 10-byte file asked for 64 bytes gives 10, an error gives none.
  head.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return head;
}

int64_t DiskBytes(const std::string& path, bool free) {
  struct statvfs vfs{};
  if (::statvfs(path.c_str(), &vfs) != 0) return -1;
  const uint64_t blocks = free ? vfs.f_bavail : vfs.f_blocks;
  // In 64 bits, 2^52 blocks of 4096 bytes would wrap to 0; here they come out as 2^64 and are
  // capped at INT64_MAX, so a negative result can only mean failure.
  const unsigned __int128 bytes = static_cast<unsigned __int128>(blocks) * vfs.f_frsize;
  return bytes > INT64_MAX ? INT64_MAX : static_cast<int64_t>(bytes);
}

}  // namespace pc::dos::host
