// The host-directory drive's calls on entries by host path: status, links, removing, renaming
// (a move across host file systems inside one drive is a copy, holes kept, and a link moves as
// the link), making and removing directories, the read-only bit.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>

#include "pc/dos/host_copy.h"
#include "pc/dos/host_files.h"
#include "pc/dos/host_volume.h"
#include "pc/dos/rclone_control.h"

namespace pc::dos::host {
namespace {

// Moves a regular file to another host file system (rename(2) cannot): copy (holes kept), keep
// mode and times, then remove the source. The target must not exist; a copy that fails or falls
// short of the source leaves no target.
Error MoveFileAcross(const std::string& from, const std::string& to) {
  const int64_t since = UploadClock();
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return ErrorOf(errno);
  struct stat st{};
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return Error::NotSameDevice;
  }
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
  if (out < 0) {
    const int err = errno;
    ::close(in);
    return ErrorOf(err);
  }
  const auto moved = MoveBytes(in, out, UINT64_MAX);
  Error result = moved.Err;
  // A source that ended early (a network drive whose connection dropped) is not moved.
  struct stat now{};
  if (result == Error::None &&
      (moved.Value < static_cast<uint64_t>(st.st_size) || fstat(in, &now) != 0 ||
       static_cast<uint64_t>(now.st_size) > moved.Value))
    result = Error::ReadFault;
  const timespec times[2] = {st.st_atim, st.st_mtim};
  futimens(out, times);
  fchmod(out, st.st_mode & 07777);  // the whole mode, whatever the umask
  if (::close(out) != 0 && result == Error::None) result = Error::WriteFault;
  ::close(in);
  // A target drive that sends closed files to its server afterwards (rclone) holds the file
  // only once the server has it: the source goes only then.
  if (result == Error::None) result = AwaitUpload(to, since);
  if (result != Error::None) {
    ::unlink(to.c_str());
    return result;
  }
  if (::unlink(from.c_str()) != 0) {
    const int err = errno;
    ::unlink(to.c_str());
    return ErrorOf(err);
  }
  return Error::None;
}

// Moves a symbolic link to another host file system: the same link made there (never followed,
// dangling or not), then the old one removed.
Error MoveLinkAcross(const std::string& from, const std::string& to) {
  std::string text(PATH_MAX, '\0');
  const ssize_t n = readlink(from.c_str(), text.data(), text.size());
  if (n < 0) return ErrorOf(errno);
  text.resize(static_cast<size_t>(n));
  if (symlink(text.c_str(), to.c_str()) != 0) return ErrorOf(errno);
  if (::unlink(from.c_str()) != 0) {
    const int err = errno;
    ::unlink(to.c_str());
    return ErrorOf(err);
  }
  return Error::None;
}

int RenameNoReplace(const std::string& from, const std::string& to) {
  const int rc = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (rc == 0 || (errno != EINVAL && errno != ENOSYS)) return rc;
  // File systems without the flag: check, then rename (the check was done by the caller too).
  struct stat st{};
  if (lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(from.c_str(), to.c_str());
}

}  // namespace

Error StatEntry(const std::string& path, struct stat& st) {
  if (::stat(path.c_str(), &st) == 0 || ::lstat(path.c_str(), &st) == 0) return Error::None;
  return ErrorOf(errno);
}

uint8_t AttributesAt(const struct stat& st, const std::string& path) {
  const std::string name = path.substr(path.rfind('/') + 1);
  return AttributesOf(st, name, AT_FDCWD, path.c_str(), ViewerForPath(path.c_str()));
}

bool IsLink(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

Status Remove(const std::string& path, Error missing) {
  if (::unlink(path.c_str()) != 0) return ErrorOf(errno, missing);
  return Error::None;
}

Status Rename(const std::string& from, const std::string& to) {
  if (RenameNoReplace(from, to) == 0) return Error::None;
  if (errno != EXDEV) return ErrorOf(errno, Error::PathNotFound);
  // One DOS drive may span host file systems; a file moves by copying, a link as a link.
  return IsLink(from) ? MoveLinkAcross(from, to) : MoveFileAcross(from, to);
}

Status SetReadOnly(const std::string& path, bool readOnly) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return ErrorOf(errno);
  const mode_t mode = readOnly ? (st.st_mode & ~S_IWUSR) : (st.st_mode | S_IWUSR);
  if ((mode & 07777) != (st.st_mode & 07777) && ::chmod(path.c_str(), mode & 07777) != 0) {
    return ErrorOf(errno);
  }
  // Clearing read-only fails when the file stays unwritable for this user (someone else's file).
  if (!readOnly && ::stat(path.c_str(), &st) == 0 && IsReadOnly(st, path.c_str())) {
    return Error::AccessDenied;
  }
  return Error::None;
}

Status MakeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) != 0) return ErrorOf(errno, Error::PathNotFound);
  return Error::None;
}

Status RemoveDirectory(const std::string& path) {
  if (::rmdir(path.c_str()) != 0) return ErrorOf(errno, Error::PathNotFound);
  return Error::None;
}

}  // namespace pc::dos::host
