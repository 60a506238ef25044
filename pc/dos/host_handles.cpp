// The host drive's side of the handles: host files opened and created by path (only regular
// files and character devices), and reads, writes, seeks, times and identity on descriptors.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "pc/dos/host_files.h"
#include "pc/dos/host_volume.h"

namespace pc::dos::host {
namespace {

// Only regular files and character devices are opened: a fifo or socket would hang or fail a
// program that takes it for a file.
bool OpenableType(mode_t mode) { return S_ISREG(mode) || S_ISCHR(mode); }

}  // namespace

Result<bool> CheckOpenable(const std::string& path, uint8_t mode, bool create, bool exclusive) {
  struct stat st{};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists) {
    if (exclusive) return {true, Error::FileExists};
    if (!OpenableType(st.st_mode)) return {true, Error::AccessDenied};
    if (mode != kOpenRead && IsReadOnly(st, path.c_str())) return {true, Error::AccessDenied};
  } else if (!create) {
    return {false, Error::FileNotFound};  // gone since the listing, or a link to nothing
  }
  return {exists, Error::None};
}

Result<int> OpenFile(const std::string& path, uint8_t mode, bool create, bool exclusive, bool exists,
                     uint8_t attr, bool& created) {
  created = false;
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  flags |= mode == kOpenRead ? O_RDONLY : mode == kOpenWrite ? O_WRONLY : O_RDWR;
  // A file that was not there a moment ago is made with O_EXCL: one that appeared meanwhile (or
  // a link pointing elsewhere) is not truncated unchecked.
  if (create) flags |= O_CREAT | O_TRUNC | (exclusive || !exists ? O_EXCL : 0);
  const mode_t perms = (attr & kReadOnly) ? 0444 : 0666;
  const int fd = ::open(path.c_str(), flags, perms);
  if (fd < 0) {
    if (errno == EEXIST) return {0, exclusive ? Error::FileExists : Error::AccessDenied};
    return {0, ErrorOf(errno, Error::FileNotFound)};
  }
  created = create && !exists;
  struct stat opened{};
  if (::fstat(fd, &opened) != 0 || !OpenableType(opened.st_mode)) {
    ::close(fd);
    return {0, Error::AccessDenied};
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (create && exists && (attr & kReadOnly)) ::fchmod(fd, opened.st_mode & ~0222);
  return {fd, Error::None};
}

Result<uint16_t> ReadDescriptor(int fd, void* buffer, uint16_t count, bool whatItHas) {
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd, out + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (done > 0) break;
      return {0, errno == EISDIR ? Error::AccessDenied : Error::ReadFault};
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
    if (whatItHas) break;
  }
  return {static_cast<uint16_t>(done), Error::None};
}

Result<uint16_t> WriteDescriptor(int fd, const void* buffer, uint16_t count) {
  if (count == 0) {
    // A write of nothing sets the file's end at the current position.
    const off_t pos = ::lseek(fd, 0, SEEK_CUR);
    if (pos >= 0 && ::ftruncate(fd, pos) != 0 && errno != EINVAL) return {0, ErrorOf(errno)};
    return {0, Error::None};
  }
  const auto* in = static_cast<const uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd, in + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A full disk (or a file-size limit) ends the write short, as DOS reports it.
      if (n == 0 || errno == ENOSPC || errno == EDQUOT || errno == EFBIG || done > 0) break;
      return {0, Error::WriteFault};
    }
    done += static_cast<size_t>(n);
  }
  return {static_cast<uint16_t>(done), Error::None};
}

Status CloseWritten(int fd) { return ::close(fd) == 0 || errno == EINTR ? Error::None : Error::WriteFault; }

Result<uint64_t> SizeOf(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return {0, ErrorOf(errno)};
  return {static_cast<uint64_t>(st.st_size), Error::None};
}

Result<bool> IsDevice(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return {false, ErrorOf(errno)};
  return {!S_ISREG(st.st_mode), Error::None};
}

Result<uint64_t> SeekDescriptor(int fd, int64_t offset, uint8_t origin) {
  const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
  const off_t pos = ::lseek(fd, offset, whence);
  if (pos < 0) return {0, errno == ESPIPE ? Error::None : Error::InvalidFunction};
  return {static_cast<uint64_t>(pos), Error::None};
}

Result<int64_t> MTimeOf(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return {0, ErrorOf(errno)};
  return {static_cast<int64_t>(st.st_mtime), Error::None};
}

Status SetMTime(int fd, int64_t seconds) {
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
  if (::futimens(fd, times) != 0) return ErrorOf(errno);
  return Error::None;
}

Result<std::pair<uint64_t, uint64_t>> IdentityOf(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return {{}, ErrorOf(errno)};
  return {{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}, Error::None};
}

Result<std::pair<uint64_t, uint64_t>> IdentityOfPath(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return {{}, ErrorOf(errno)};
  return {{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}, Error::None};
}

}  // namespace pc::dos::host
