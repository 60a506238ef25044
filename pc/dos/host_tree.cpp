// The host-directory drive's side of the tree walks: directories by descriptor (openat,
// fstatat, unlinkat, mkdirat, any depth), mount points told by their mount id, links read and
// made as links, and the copy's pending files, written without a name (or under a hidden
// temporary name, locked while written) and named only when whole.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "pc/dos/dos.h"
#include "pc/dos/dos_parts.h"
#include "pc/dos/handles.h"
#include "pc/dos/host_files.h"
#include "pc/dos/host_volume.h"
#include "pc/dos/tree_walk.h"

namespace pc::dos {
namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr std::string_view kTempPrefix = ".~kl-copy-";
constexpr std::string_view kTempSuffix = ".part";

EntryKind KindOfFollowed(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return EntryKind::File;
  if (S_ISDIR(st.st_mode)) return EntryKind::Directory;
  return EntryKind::Other;
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// The host names of one directory, "." and ".." and the copy's temporary files left out, each
// with the type the host gave (DT_UNKNOWN where it gives none).
Error ReadNames(int fd, std::vector<std::pair<std::string, unsigned char>>& out) {
  if (lseek(fd, 0, SEEK_SET) < 0) return ErrorOf(errno, Error::PathNotFound);
  alignas(8) std::array<char, 32768> buffer;
  for (;;) {
    const ssize_t n = getdents64(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ErrorOf(errno, Error::PathNotFound);
    if (n == 0) return Error::None;
    for (ssize_t at = 0; at < n;) {
      const auto* d = reinterpret_cast<const dirent64*>(buffer.data() + at);
      at += d->d_reclen;
      const std::string_view name = d->d_name;
      if (name == "." || name == ".." || IsCopyTemporaryName(name)) continue;
      out.emplace_back(std::string(name), d->d_type);
    }
  }
}

PendingTable& Pendings() { return Dos().Pendings; }

std::atomic<bool>& NamedPending() { return Dos().NamedPending; }

// A temporary name no other file of the directory has: this process, and a number.
std::string TempName() {
  return std::string(kTempPrefix) + std::to_string(getpid()) + "-" + std::to_string(++Dos().TempNames) +
         std::string(kTempSuffix);
}

// Gives the open file without a name the name `name` in dirFd (no existing entry is replaced).
int LinkUnnamed(int fd, int dirFd, const char* name) {
  char proc[64];
  snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  if (linkat(AT_FDCWD, proc, dirFd, name, AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT && errno != ENOTDIR) return -1;
  // Without /proc: newer kernels let the file's own opener link it directly.
  return linkat(fd, "", dirFd, name, AT_EMPTY_PATH);
}

// The device of an open directory as the host last knew it (a network file system is not asked).
uint64_t DeviceOf(int fd) {
  struct statx stx{};
  if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_INO, &stx) != 0) return 0;
  return makedev(stx.stx_dev_major, stx.stx_dev_minor);
}

// The file systems that refused a rename that replaces nothing (sshfs answers EINVAL each time,
// after asking the server about the name): their copies are named by a link at once.
NoReplaceRefusals& Refusals() { return Dos().Refusals; }
bool RefusesNoReplace(uint64_t device) {
  std::lock_guard guard(Refusals().Lock);
  return device != 0 && Refusals().Devices.count(device) != 0;
}
void NoteRefusesNoReplace(uint64_t device) {
  std::lock_guard guard(Refusals().Lock);
  if (device != 0) Refusals().Devices.insert(device);
}

// Who asks and whether the file system is mounted read-only, found once per file system.
Viewer CachedViewer(int dirFd, dev_t device) {
  Viewers& viewers = Dos().ViewersByDevice;
  auto& known = viewers.Known;
  std::lock_guard guard(viewers.Lock);
  auto it = known.find(device);
  if (it != known.end() && it->second.Euid == geteuid()) return it->second;
  return known[device] = ViewerFor(dirFd);
}



// The id of the mount an open descriptor lies on; the device where the host tells no mount id
// (bind mounts then look like their source).
uint64_t MountIdOf(int fd) {
  struct statx stx{};
  if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_MNT_ID, &stx) == 0 &&
      (stx.stx_mask & STATX_MNT_ID))
    return stx.stx_mnt_id;
  // Kernels before statx knew mount ids give the descriptor's mount in /proc.
  char path[64];
  snprintf(path, sizeof path, "/proc/self/fdinfo/%d", fd);
  const int info = ::open(path, O_RDONLY | O_CLOEXEC);
  if (info >= 0) {
    std::array<char, 512> text{};
    const ssize_t n = ::read(info, text.data(), text.size() - 1);
    ::close(info);
    const char* at = n > 0 ? strstr(text.data(), "mnt_id:") : nullptr;
    if (at) return strtoull(at + 7, nullptr, 10);
  }
  struct stat st{};
  return fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_dev) : 0;
}

}  // namespace

void UseNamedPendingFiles(bool named) { NamedPending() = named; }

bool IsCopyTemporaryName(std::string_view name) {
  if (name.size() <= kTempPrefix.size() + kTempSuffix.size() || name.substr(0, kTempPrefix.size()) != kTempPrefix ||
      name.substr(name.size() - kTempSuffix.size()) != kTempSuffix)
    return false;
  const std::string_view middle =
      name.substr(kTempPrefix.size(), name.size() - kTempPrefix.size() - kTempSuffix.size());
  const size_t dash = middle.find('-');
  return dash != std::string_view::npos && AllDigits(middle.substr(0, dash)) &&
         AllDigits(middle.substr(dash + 1));
}

namespace host {

void CloseDescriptor(int fd) { ::close(fd); }

void RaiseDescriptorLimit() {
  // A walk holds one descriptor per level (two in a copy): deep trees need more than the usual
  // soft limit of open files, and the hard limit allows it.
  static const bool raised = [] {
    struct rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return false;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? 65536 : std::min<rlim_t>(limit.rlim_max, 65536);
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
  }();
  (void)raised;
}

Result<int> OpenDirectory(const std::string& path) {
  const int fd = ::open(path.c_str(), kDirFlags);
  if (fd < 0) return {-1, ErrorOf(errno, Error::PathNotFound)};
  return {fd, Error::None};
}

// The host path of an open directory, when the host can still reach it by one (it is no deeper
// than the host's own path limit and has not moved).
std::optional<std::string> PathOfOpen(int fd) {
  char proc[64];
  snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  std::string path(PATH_MAX, '\0');
  const ssize_t n = readlink(proc, path.data(), path.size());
  if (n <= 0 || static_cast<size_t>(n) >= path.size() || path[0] != '/') return std::nullopt;
  path.resize(static_cast<size_t>(n));
  struct stat byPath{}, byFd{};
  if (stat(path.c_str(), &byPath) != 0 || fstat(fd, &byFd) != 0 || byPath.st_dev != byFd.st_dev ||
      byPath.st_ino != byFd.st_ino)
    return std::nullopt;
  return path;
}

Result<std::vector<TreeEntry>> ListDir(const TreeDir& dir, bool sizes) {
  std::vector<std::pair<std::string, unsigned char>> names;
  if (const Error e = ReadNames(dir.Fd(), names); e != Error::None) return {{}, e};
  std::vector<TreeEntry> entries(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    TreeEntry& e = entries[i];
    e.HostName = std::move(names[i].first);
    const unsigned char type = names[i].second;
    const bool needStatus = type == DT_LNK || type == DT_UNKNOWN || (type == DT_REG && sizes);
    if (!needStatus) {
      e.Kind = type == DT_DIR ? EntryKind::Directory : type == DT_REG ? EntryKind::File : EntryKind::Other;
      continue;
    }
    struct stat st{};
    bool link = type == DT_LNK;
    if (type == DT_UNKNOWN) {
      if (fstatat(dir.Fd(), e.HostName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        e.Kind = EntryKind::Other;
        continue;
      }
      link = S_ISLNK(st.st_mode);
    }
    e.Link = link;
    if ((link || type != DT_UNKNOWN) && fstatat(dir.Fd(), e.HostName.c_str(), &st, 0) != 0) {
      e.Kind = EntryKind::Other;  // a link to nothing
      continue;
    }
    e.Kind = KindOfFollowed(st);
    if (link && e.Kind == EntryKind::Directory) e.Kind = EntryKind::LinkedDirectory;
    if (e.Kind == EntryKind::File) e.Size = static_cast<uint64_t>(st.st_size);
  }
  return {std::move(entries), Error::None};
}

Result<TreeDir> OpenTreeSubdir(const TreeDir& dir, std::string_view hostName, bool followLinks) {
  const std::string name(hostName);
  const int fd = openat(dir.Fd(), name.c_str(), kDirFlags | (followLinks ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    const int err = errno;
    struct stat st{};
    // Not followed: a link (O_DIRECTORY makes it ENOTDIR rather than ELOOP) is refused as such.
    if (!followLinks && fstatat(dir.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
      return {TreeDir(), Error::AccessDenied};
    return {TreeDir(), ErrorOf(err, Error::PathNotFound)};
  }
  return {TreeDir(fd), Error::None};
}


Result<OpenedFile> OpenFileAt(const TreeDir& dir, std::string_view hostName) {
  const std::string name(hostName);
  // Non-blocking, so a fifo does not hang the open; it is refused below like any non-file.
  const int fd = openat(dir.Fd(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return {{}, ErrorOf(errno)};
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return {{}, Error::AccessDenied};
  }
  // A large file is read once from start to end: the kernel may read further ahead.
  if (st.st_size > (1 << 20)) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  OpenedFile file;
  file.Size = static_cast<uint64_t>(st.st_size);
  file.Mode = st.st_mode & 0777;
  file.Device = static_cast<uint64_t>(st.st_dev);
  file.Inode = static_cast<uint64_t>(st.st_ino);
  auto handle = InstallDescriptor(fd, kOpenRead);
  if (!handle.Ok()) return {{}, handle.Err};
  file.Handle = handle.Value;
  return {file, Error::None};
}


MountPlace MountPlaceOf(const TreeDir& dir, const TreeDir& sub) {
  if (MountIdOf(dir.Fd()) == MountIdOf(sub.Fd())) return MountPlace::SameMount;
  struct stat st{};
  if (fstat(sub.Fd(), &st) == 0 &&
      host::LiesWithin(dir, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)))
    return MountPlace::OwnAncestor;
  return MountPlace::OtherMount;
}


Result<std::pair<uint64_t, uint64_t>> DirectoryIdentity(const TreeDir& dir) {
  struct stat st{};
  if (fstat(dir.Fd(), &st) != 0) return {{}, ErrorOf(errno)};
  return {{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}, Error::None};
}


bool LiesWithin(const TreeDir& dir, uint64_t device, uint64_t inode) {
  struct stat st{};
  if (fstat(dir.Fd(), &st) != 0) return false;
  int fd = -1;  // the parent being looked at; dir's own descriptor stays with dir
  for (int depth = 0; depth < 100000; ++depth) {
    if (static_cast<uint64_t>(st.st_dev) == device && static_cast<uint64_t>(st.st_ino) == inode) {
      if (fd >= 0) ::close(fd);
      return true;
    }
    const int parent = openat(fd >= 0 ? fd : dir.Fd(), "..", kDirFlags);
    if (fd >= 0) ::close(fd);
    fd = parent;
    struct stat up{};
    if (fd < 0 || fstat(fd, &up) != 0) break;
    if (up.st_dev == st.st_dev && up.st_ino == st.st_ino) break;  // the root
    st = up;
  }
  if (fd >= 0) ::close(fd);
  return false;
}


Result<EntryStatus> StatusAt(const TreeDir& dir, std::string_view hostName, bool followLinks) {
  const std::string name(hostName);
  struct stat st{};
  if (fstatat(dir.Fd(), name.c_str(), &st, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
    struct stat link{};
    // A link to nothing is an entry all the same: a copy must not take its name unasked.
    if (errno == ENOENT && fstatat(dir.Fd(), name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0)
      return {{EntryKind::Other, true, 0, 0, false}, Error::None};
    return {{}, ErrorOf(errno)};
  }
  if (S_ISLNK(st.st_mode))
    return {{EntryKind::Other, true, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), false},
            Error::None};
  EntryStatus s;
  s.Kind = KindOfFollowed(st);
  s.Device = static_cast<uint64_t>(st.st_dev);
  s.Inode = static_cast<uint64_t>(st.st_ino);
  s.ReadOnly = IsReadOnly(st, dir.Fd(), name.c_str(), CachedViewer(dir.Fd(), st.st_dev));
  return {s, Error::None};
}


Result<std::string> ReadLinkAt(const TreeDir& dir, std::string_view hostName) {
  const std::string name(hostName);
  std::string text(256, '\0');
  for (;;) {
    const ssize_t n = readlinkat(dir.Fd(), name.c_str(), text.data(), text.size());
    if (n < 0) return {{}, ErrorOf(errno)};
    if (static_cast<size_t>(n) < text.size()) {
      text.resize(static_cast<size_t>(n));
      return {std::move(text), Error::None};
    }
    text.resize(text.size() * 2);  // it may have been cut: ask again with more room
  }
}


Status MakeLinkAt(const TreeDir& dir, std::string_view hostName, std::string_view linkTarget,
                  bool replace) {
  const std::string name(hostName), text(linkTarget);
  if (!replace) {
    if (symlinkat(text.c_str(), dir.Fd(), name.c_str()) == 0) return Error::None;
    return errno == EEXIST ? Error::FileExists : ErrorOf(errno);
  }
  // Under a temporary name first, then over the old entry in one step.
  std::string temp;
  int rc = -1;
  for (int tries = 0; tries < 100; ++tries) {
    temp = TempName();
    rc = symlinkat(text.c_str(), dir.Fd(), temp.c_str());
    if (rc == 0 || errno != EEXIST) break;
  }
  if (rc != 0) return ErrorOf(errno);
  if (renameat(dir.Fd(), temp.c_str(), dir.Fd(), name.c_str()) != 0) {
    const int err = errno;
    unlinkat(dir.Fd(), temp.c_str(), 0);
    return ErrorOf(err);
  }
  return Error::None;
}


Status DeleteAt(const TreeDir& dir, std::string_view hostName) {
  const std::string name(hostName);
  if (unlinkat(dir.Fd(), name.c_str(), 0) != 0) return ErrorOf(errno);
  return Error::None;
}


Status RemoveDirectoryAt(const TreeDir& dir, std::string_view hostName) {
  const std::string name(hostName);
  if (unlinkat(dir.Fd(), name.c_str(), AT_REMOVEDIR) != 0) return ErrorOf(errno, Error::PathNotFound);
  return Error::None;
}


Status MakeDirectoryAt(const TreeDir& dir, std::string_view hostName) {
  const std::string name(hostName);
  if (mkdirat(dir.Fd(), name.c_str(), 0777) != 0) return ErrorOf(errno, Error::PathNotFound);
  return Error::None;
}


Result<uint16_t> CreatePendingAt(const TreeDir& dir, uint32_t fileMode) {
  const mode_t mode = fileMode & 0777;  // the host takes the umask off
  Pending pending;
  int fd = -1;
  errno = EOPNOTSUPP;
  if (!NamedPending()) fd = openat(dir.Fd(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT)) {
    // The host cannot make a file without a name here: a hidden temporary name, locked while it
    // is written, so a later copy can tell one left by a crash from one still being written.
    for (int tries = 0; tries < 100; ++tries) {
      pending.TempName = TempName();
      fd = openat(dir.Fd(), pending.TempName.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, mode);
      if (fd >= 0 || errno != EEXIST) break;
    }
    if (fd >= 0) {
      flock(fd, LOCK_EX | LOCK_NB);
      pending.DirFd = fcntl(dir.Fd(), F_DUPFD_CLOEXEC, 0);
    }
  }
  if (fd < 0) return {0, ErrorOf(errno, Error::PathNotFound)};
  auto handle = InstallDescriptor(fd, kOpenWrite);
  if (!handle.Ok()) {
    if (!pending.TempName.empty()) unlinkat(pending.DirFd, pending.TempName.c_str(), 0);
    if (pending.DirFd >= 0) ::close(pending.DirFd);
    return handle;
  }
  std::lock_guard lock(Pendings().Lock);
  Pending& slot = Pendings().ByHandle[handle.Value];
  // One left by a handle closed without being named or thrown away (the file stays as a stale
  // temporary for the next cleaning): its directory descriptor goes.
  if (slot.DirFd >= 0) ::close(slot.DirFd);
  slot = std::move(pending);
  return handle;
}


namespace {

// Gives the copy's file without a name its name in dirFd.
Status NameUnnamed(int fd, int dirFd, const std::string& name, bool replace) {
  if (!replace) {
    if (LinkUnnamed(fd, dirFd, name.c_str()) == 0) return Error::None;
    return errno == EEXIST ? Error::FileExists : ErrorOf(errno);
  }
  // A name of its own first, then that name over the old file in one step: the old content
  // stays whole until the new one replaces it. Locked, so no other copy takes it for stale.
  flock(fd, LOCK_EX | LOCK_NB);
  std::string temp;
  int rc = -1;
  for (int tries = 0; tries < 100; ++tries) {
    temp = TempName();
    rc = LinkUnnamed(fd, dirFd, temp.c_str());
    if (rc == 0 || errno != EEXIST) break;
  }
  if (rc == 0) {
    rc = renameat(dirFd, temp.c_str(), dirFd, name.c_str());
    if (rc != 0) {
      const int err = errno;
      unlinkat(dirFd, temp.c_str(), 0);
      errno = err;
    }
  }
  return rc == 0 ? Error::None : ErrorOf(errno);
}

// Gives the copy's file under a hidden temporary name its name in dirFd.
Status NameTemporary(const Pending& pending, int dirFd, const std::string& name, bool replace) {
  if (replace) {
    if (renameat(pending.DirFd, pending.TempName.c_str(), dirFd, name.c_str()) == 0) return Error::None;
    return ErrorOf(errno);
  }
  const uint64_t device = DeviceOf(dirFd);
  int rc = -1;
  errno = EINVAL;
  if (!RefusesNoReplace(device))
    rc = renameat2(pending.DirFd, pending.TempName.c_str(), dirFd, name.c_str(), RENAME_NOREPLACE);
  if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
    NoteRefusesNoReplace(device);
    rc = linkat(pending.DirFd, pending.TempName.c_str(), dirFd, name.c_str(), 0);
    if (rc == 0) unlinkat(pending.DirFd, pending.TempName.c_str(), 0);
  }
  // File systems with neither (an rclone remote answers a link with EIO): a plain rename once
  // the name is seen free; a real failure of the file system fails the rename too.
  if (rc != 0 && (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL ||
                  errno == EIO)) {
    struct stat st {};
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return Error::FileExists;
    rc = renameat(pending.DirFd, pending.TempName.c_str(), dirFd, name.c_str());
  }
  if (rc != 0 && errno == EEXIST) return Error::FileExists;
  return rc == 0 ? Error::None : ErrorOf(errno);
}

}  // namespace

Status CommitPendingAt(uint16_t handle, const TreeDir& dir, std::string_view hostName, bool replace) {
  const int fd = DescriptorOf(handle);
  Pending pending;
  {
    std::lock_guard lock(Pendings().Lock);
    auto it = Pendings().ByHandle.find(handle);
    if (fd < 0 || it == Pendings().ByHandle.end()) return Error::InvalidHandle;
    pending = it->second;
  }
  const std::string name(hostName);
  const Status named = pending.TempName.empty() ? NameUnnamed(fd, dir.Fd(), name, replace)
                                                : NameTemporary(pending, dir.Fd(), name, replace);
  if (named != Error::None) return named;
  std::lock_guard lock(Pendings().Lock);
  Pendings().ByHandle.erase(handle);
  if (pending.DirFd >= 0) ::close(pending.DirFd);
  return Error::None;
}


void DiscardPending(uint16_t handle) {
  Pending pending;
  {
    std::lock_guard lock(Pendings().Lock);
    auto it = Pendings().ByHandle.find(handle);
    if (it != Pendings().ByHandle.end()) {
      pending = it->second;
      Pendings().ByHandle.erase(it);
    }
  }
  Close(handle);
  if (!pending.TempName.empty()) unlinkat(pending.DirFd, pending.TempName.c_str(), 0);
  if (pending.DirFd >= 0) ::close(pending.DirFd);
}


Result<StagingDir> MakeStagingDirAt(const TreeDir& dir) {
  for (int tries = 0; tries < 100; ++tries) {
    std::string name = TempName();
    if (mkdirat(dir.Fd(), name.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return {StagingDir{}, ErrorOf(errno, Error::PathNotFound)};
    }
    const int fd = openat(dir.Fd(), name.c_str(), kDirFlags | O_NOFOLLOW);
    if (fd < 0) {
      const int err = errno;
      unlinkat(dir.Fd(), name.c_str(), AT_REMOVEDIR);
      return {StagingDir{}, ErrorOf(err, Error::PathNotFound)};
    }
    // Locked while open, so no cleaning takes it for one a crash left.
    flock(fd, LOCK_EX | LOCK_NB);
    return {StagingDir{TreeDir(fd), std::move(name)}, Error::None};
  }
  return {StagingDir{}, Error::AccessDenied};
}

namespace {

// The files and links of a copy's staging directory that nobody holds any more: its own pending
// files, and what the engine hid there for files deleted while open.
void EmptyStaleStaging(int fd) {
  if (lseek(fd, 0, SEEK_SET) < 0) return;
  alignas(8) std::array<char, 32768> buffer;
  std::vector<std::string> names;
  for (;;) {
    const ssize_t n = getdents64(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* d = reinterpret_cast<const dirent64*>(buffer.data() + at);
      at += d->d_reclen;
      const std::string_view name = d->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
  }
  for (const std::string& name : names) {
    struct stat st{};
    if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
      unlinkat(fd, name.c_str(), 0);
  }
}

}  // namespace

void CleanStaleCopies(const TreeDir& dir) {
  if (lseek(dir.Fd(), 0, SEEK_SET) < 0) return;
  alignas(8) std::array<char, 32768> buffer;
  std::vector<std::string> stale;
  for (;;) {
    const ssize_t n = getdents64(dir.Fd(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* d = reinterpret_cast<const dirent64*>(buffer.data() + at);
      at += d->d_reclen;
      if (IsCopyTemporaryName(d->d_name)) stale.emplace_back(d->d_name);
    }
  }
  for (const std::string& name : stale) {
    struct stat link{};
    // A link a copy made under a temporary name before it took its place.
    if (fstatat(dir.Fd(), name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode)) {
      unlinkat(dir.Fd(), name.c_str(), 0);
      continue;
    }
    const int fd = openat(dir.Fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    struct stat st{};
    // Only a regular file nobody holds locked: its copy has ended without naming it. A staging
    // directory nobody holds goes with what it holds.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0) {
      unlinkat(dir.Fd(), name.c_str(), 0);
    } else if (S_ISDIR(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0) {
      EmptyStaleStaging(fd);
      unlinkat(dir.Fd(), name.c_str(), AT_REMOVEDIR);
    }
    ::close(fd);
  }
}

}  // namespace host
}  // namespace pc::dos
