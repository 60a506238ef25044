// Changes to directory entries: delete (41h), rename (56h), attributes (43h), make and remove
// directory (39h, 3Ah). Each keeps the DOS rules: a read-only file is not deleted, rename stays
// on one drive and never replaces an entry, a directory goes only when empty and not current.
#include <errno.h>
#include <sys/stat.h>

#include <cstdint>

#include "pc/dos/directory_table.h"
#include "pc/dos/dos.h"
#include "pc/dos/host_files.h"
#include "pc/dos/host_volume.h"
#include "pc/dos/paths.h"
#include "pc/dos/volume_calls.h"

namespace pc::dos {
namespace {


std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }


// The host directories that are some drive's current directory.
bool IsSomeCurrentDirectory(const struct stat& target) {
  for (uint8_t d = 0; d < kDriveCount; ++d) {
    if (!DriveMapped(d)) continue;
    const auto r = Resolve(DosForm(d, CurrentComponents(d)), LastComponent::MustExist);
    struct stat st{};
    if (r.Ok() && host::Stat(r.Value.Host, st) && st.st_dev == target.st_dev &&
        st.st_ino == target.st_ino) {
      return true;
    }
  }
  return false;
}

}  // namespace

Status Delete(std::string_view dosPath) {
  Activity();
  const auto r = Resolve(dosPath, LastComponent::MustExist);
  if (!r.Ok()) return r.Err;
  if (r.Value.Vol) return VolumeDelete(r.Value);
  const std::string& path = r.Value.Host;
  struct stat st{};
  if (r.Value.Dos.empty()) return Error::FileNotFound;
  if (const Error err = host::StatEntry(path, st); err != Error::None) return err;
  // A directory (also through a link) is for rmdir; a link to a file goes as the link, and the
  // file it points to is never touched. Read-only is what the attributes show.
  if (S_ISDIR(st.st_mode)) return Error::AccessDenied;
  if (!host::IsLink(path) && IsReadOnly(st, path.c_str())) return Error::AccessDenied;
  const DirectoryTable* before = TableOf(HostParent(path)).get();
  if (const Status removed = host::Remove(path); removed != Error::None) return removed;
  NoteRemoved(HostParent(path), before, BaseName(path));
  return Error::None;
}

Status Rename(std::string_view from, std::string_view to) {
  Activity();
  const auto src = Resolve(from, LastComponent::MustExist);
  if (!src.Ok()) return src.Err;
  const auto toParsed = ParseDosPath(to);
  if (!toParsed.Ok()) return Error::PathNotFound;
  if (toParsed.Value.Drive != src.Value.Drive) return Error::NotSameDevice;
  const auto dst = Resolve(to, LastComponent::MayBeNew);
  if ((src.Value.Vol || (dst.Ok() && dst.Value.Vol)) && dst.Err != Error::PathNotFound) {
    if (!src.Value.Vol) return Error::WriteProtected;  // into an archive
    return VolumeRename(src.Value, dst.Value);
  }
  if (!dst.Ok()) return dst.Err == Error::FileNotFound ? Error::AccessDenied : dst.Err;
  if (src.Value.Dos.empty() || dst.Value.Dos.empty() || dst.Value.Exists) return Error::AccessDenied;
  const std::string& a = src.Value.Host;
  const std::string& b = dst.Value.Host;
  const DirectoryTable* fromBefore = TableOf(HostParent(a)).get();
  const DirectoryTable* toBefore = HostParent(a) == HostParent(b) ? nullptr : TableOf(HostParent(b)).get();
  if (const Status moved = host::Rename(a, b); moved != Error::None) return moved;
  if (toBefore) {
    NoteRemoved(HostParent(a), fromBefore, BaseName(a));
    NoteCreated(HostParent(b), toBefore, BaseName(b));
  } else {
    NoteRenamed(HostParent(a), fromBefore, BaseName(a), BaseName(b));
  }
  InvalidateTable(a);  // a directory moved: its listing is cached under its new path next time
  ForgetReachedDirectories();
  return Error::None;
}

Result<uint8_t> GetAttributes(std::string_view dosPath) {
  Activity();
  const auto r = Resolve(dosPath, LastComponent::MustExist);
  if (!r.Ok()) return {0, r.Err};
  if (r.Value.Vol) return VolumeGetAttributes(r.Value);
  struct stat st{};
  if (const Error err = host::StatEntry(r.Value.Host, st); err != Error::None) return {0, err};
  if (r.Value.Dos.empty()) return {kDirectory, Error::None};
  return {host::AttributesAt(st, r.Value.Host), Error::None};
}

Status SetAttributes(std::string_view dosPath, uint8_t attr) {
  Activity();
  const auto r = Resolve(dosPath, LastComponent::MustExist);
  if (!r.Ok()) return r.Err;
  if (r.Value.Vol) return VolumeSetAttributes(r.Value, attr);
  if (attr & (kVolumeLabel | kDirectory)) return Error::AccessDenied;
  // Only read-only has a host form: the owner's write bit. Hidden, system and archive are
  // accepted as they come.
  return host::SetReadOnly(r.Value.Host, (attr & kReadOnly) != 0);
}

Status MakeDirectory(std::string_view dosPath) {
  Activity();
  const auto r = Resolve(dosPath, LastComponent::MayBeNew);
  if (!r.Ok()) return r.Err;
  if (r.Value.Vol) return VolumeMakeDirectory(r.Value);
  if (r.Value.Exists || r.Value.Dos.empty()) return Error::AccessDenied;
  const std::string parent = HostParent(r.Value.Host);
  const DirectoryTable* before = TableOf(parent).get();
  if (const Status made = host::MakeDirectory(r.Value.Host); made != Error::None) return made;
  NoteCreated(parent, before, BaseName(r.Value.Host));
  return Error::None;
}

Status MakeDirectoryIn(std::string_view dosDir, std::string_view hostName) {
  Activity();
  if (!IsPlainHostName(hostName)) return Error::AccessDenied;
  auto dir = Resolve(dosDir, LastComponent::Directory);
  if (!dir.Ok()) return Error::PathNotFound;
  if (dir.Value.Vol) {
    dir.Value.Exists = dir.Value.Vol->Child(dir.Value.Node, hostName).Ok();
    dir.Value.Dos.push_back(std::string(hostName));
    dir.Value.NewName = std::string(hostName);
    return VolumeMakeDirectory(dir.Value);
  }
  const std::string path = JoinHost(dir.Value.Host, hostName);
  const DirectoryTable* before = TableOf(dir.Value.Host).get();
  if (const Status made = host::MakeDirectory(path); made != Error::None) return made;
  NoteCreated(dir.Value.Host, before, std::string(hostName));
  return Error::None;
}

Status RemoveDirectory(std::string_view dosPath) {
  Activity();
  const auto r = Resolve(dosPath, LastComponent::MustExist);
  if (!r.Ok()) return Error::PathNotFound;
  if (r.Value.Vol) return VolumeRemoveDirectory(r.Value);
  const std::string& path = r.Value.Host;
  if (r.Value.Dos.empty()) return Error::AccessDenied;  // a drive's root
  struct stat st{};
  if (!host::Stat(path, st)) return ErrorOf(errno, Error::PathNotFound);
  if (!S_ISDIR(st.st_mode)) return Error::PathNotFound;
  if (host::IsLink(path)) {
    // A link to a directory is removed as the link; what it points to stays.
    const DirectoryTable* before = TableOf(HostParent(path)).get();
    if (const Status removed = host::Remove(path, Error::PathNotFound); removed != Error::None) return removed;
    NoteRemoved(HostParent(path), before, BaseName(path));
    return Error::None;
  }
  if (IsSomeCurrentDirectory(st)) return Error::CurrentDirectory;
  const DirectoryTable* before = TableOf(HostParent(path)).get();
  if (const Status removed = host::RemoveDirectory(path); removed != Error::None) return removed;
  NoteRemoved(HostParent(path), before, BaseName(path));
  NoteDirectoryRemoved(path, st.st_dev, st.st_ino);
  ForgetReachedDirectories();
  return Error::None;
}

Result<bool> IsLink(std::string_view dosPath) {
  Activity();
  const auto r = Resolve(dosPath, LastComponent::MustExist);
  if (!r.Ok()) return {false, r.Err};
  if (r.Value.Vol) return VolumeIsLink(r.Value);
  return {host::IsLink(r.Value.Host), Error::None};
}

}  // namespace pc::dos
