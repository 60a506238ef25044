// Tree walks through directory handles: listing, opening, removing and making entries relative to
// an open directory, so copy, delete and the size scan reach any depth (a DOS path ends at 255
// characters, a current directory at 78). A directory of a volume goes to volume_calls.cpp, a
// host directory to the host drive (host_tree.cpp); the names DOS shows come from here.
#include <algorithm>
#include <optional>

#include "pc/dos/directory_table.h"
#include "pc/dos/dos.h"
#include "pc/dos/host_files.h"
#include "pc/dos/host_volume.h"
#include "pc/dos/paths.h"
#include "pc/dos/tree_walk.h"
#include "pc/dos/volume_calls.h"

namespace pc::dos {

// Ownership of the descriptor moves here: the one held before is closed first, or it would leak,
// and the source gives its own up.
TreeDir& TreeDir::operator=(TreeDir&& other) noexcept {
  // Assigning an object to itself must do nothing; otherwise the descriptor would be closed and
  // then lost as -1.
  if (this != &other) {
    if (fd_ >= 0) host::CloseDescriptor(fd_);
    fd_ = other.fd_;
    // Without this the source's destructor would close the number this object now uses. -1 means
    // no descriptor, and both the destructor and this operator skip negative values.
    other.fd_ = -1;
    volume_ = std::move(other.volume_);
    node_ = other.node_;
  }
  return *this;
}

TreeDir::~TreeDir() {
  if (fd_ >= 0) host::CloseDescriptor(fd_);
}

namespace {

// The names DOS shows for the entries: the session's aliases, as every listing of the directory
// shows them. A directory past the host's path limit (which no DOS path reaches either) gets the
// alias numbering of its listing alone.
void NameEntries(const TreeDir& dir, std::vector<TreeEntry>& entries) {
  // Falls through to the numbering below when the open directory has no path or its path has no
  // table.
  if (const auto path = host::PathOfOpen(dir.Fd())) {
    if (const auto table = TableOf(*path)) {
      // Stays true for an empty listing, which then returns without numbering anything.
      bool all = true;
      for (TreeEntry& e : entries) {
        const NameEntry* named = table->FindHost(e.HostName);
        // An entry the table lacks, or holds with an empty name, clears the flag; names found so
        // far are kept.
        if (named && !named->DosName.empty()) e.DosName = named->DosName;
        else all = false;
      }
      if (all) return;
    }
  }
  // All host names go in, even those already named, so that index i means the same entry in both
  // lists.
  std::vector<std::string> hostNames;
  hostNames.reserve(entries.size());
  for (const TreeEntry& e : entries) hostNames.push_back(e.HostName);
  const std::vector<NameEntry> shown = DosNamesOf(hostNames);
  // Fills gaps only: with three entries of which the second has no name, shown[1] is used and the
  // other two keep the table's aliases. The second bound guards against a shorter answer.
  for (size_t i = 0; i < entries.size() && i < shown.size(); ++i)
    if (entries[i].DosName.empty()) entries[i].DosName = shown[i].DosName;
}

}  // namespace

Result<TreeDir> OpenTreeDir(std::string_view dosPath) {
  Activity();
  // A host TreeDir keeps its descriptor open for as long as it lives, so a walk holding one per
  // level needs many at once.
  host::RaiseDescriptorLimit();
  auto r = Resolve(dosPath, LastComponent::Directory);
  // The path was to name a directory, so a missing last component is reported as a missing path.
  if (!r.Ok()) return {TreeDir(), r.Err == Error::FileNotFound ? Error::PathNotFound : r.Err};
  // Must come before the host open: a directory inside a volume is held as volume and node.
  if (r.Value.Vol) return {TreeDir(std::move(r.Value.Vol), r.Value.Node), Error::None};
  const auto fd = host::OpenDirectory(r.Value.Host);
  if (!fd.Ok()) return {TreeDir(), fd.Err};
  // From here the TreeDir owns the descriptor and closes it when destroyed.
  return {TreeDir(fd.Value), Error::None};
}

Result<TreeDir> OpenTreeSubdir(const TreeDir& dir, std::string_view hostName, bool followLinks) {
  Activity();
  // Tested before the choice between volume and host, so neither is handed a name that fails it.
  // The other calls taking a name keep this order too.
  if (!IsPlainHostName(hostName)) return {TreeDir(), Error::PathNotFound};
  if (dir.InVolume()) return VolumeOpenSubdir(dir, hostName, followLinks);
  return host::OpenTreeSubdir(dir, hostName, followLinks);
}

// The volume call does its own naming and gets no sizes flag; a host listing is named afterwards,
// only when it succeeded and names were asked for.
Result<std::vector<TreeEntry>> ListTreeDir(const TreeDir& dir, bool sizes, bool dosNames) {
  Activity();
  if (dir.InVolume()) return VolumeListDir(dir, dosNames);
  auto entries = host::ListDir(dir, sizes);
  if (entries.Ok() && dosNames) NameEntries(dir, entries.Value);
  return entries;
}

bool ReadsInListedOrder(const TreeDir& dir) { return dir.InVolume() && dir.InVolume()->ReadsInOrder(); }

// Any directory in a volume answers false, and its descriptor is not asked for.
bool OnNetworkFileSystem(const TreeDir& dir) {
  return !dir.InVolume() && host::OnNetworkFileSystem(dir.Fd());
}

Result<OpenedFile> OpenFileAt(const TreeDir& dir, std::string_view hostName) {
  Activity();
  if (!IsPlainHostName(hostName)) return {{}, Error::FileNotFound};
  if (dir.InVolume()) return VolumeOpenFileAt(dir, hostName);
  return host::OpenFileAt(dir, hostName);
}

// One side in a volume is enough to answer SameMount; the host compares only two host directories.
MountPlace MountPlaceOf(const TreeDir& dir, const TreeDir& sub) {
  Activity();
  if (dir.InVolume() || sub.InVolume()) return MountPlace::SameMount;  // a volume has no mounts
  return host::MountPlaceOf(dir, sub);
}

// Gives the device and inode pair in the form LiesWithin takes.
Result<std::pair<uint64_t, uint64_t>> DirectoryIdentity(const TreeDir& dir) {
  Activity();
  if (dir.InVolume()) return {dir.InVolume()->Identity(dir.Node()), Error::None};
  return host::DirectoryIdentity(dir);
}

bool LiesWithin(const TreeDir& dir, uint64_t device, uint64_t inode) {
  Activity();
  if (dir.InVolume()) return VolumeLiesWithin(dir, device, inode);
  return host::LiesWithin(dir, device, inode);
}

Result<EntryStatus> StatusAt(const TreeDir& dir, std::string_view hostName, bool followLinks) {
  Activity();
  if (!IsPlainHostName(hostName)) return {{}, Error::FileNotFound};
  if (dir.InVolume()) return VolumeStatusAt(dir, hostName, followLinks);
  return host::StatusAt(dir, hostName, followLinks);
}

Result<std::string> ReadLinkAt(const TreeDir& dir, std::string_view hostName) {
  Activity();
  if (!IsPlainHostName(hostName)) return {{}, Error::FileNotFound};
  if (dir.InVolume()) return VolumeReadLinkAt(dir, hostName);
  return host::ReadLinkAt(dir, hostName);
}

Status MakeLinkAt(const TreeDir& dir, std::string_view hostName, std::string_view linkTarget,
                  bool replace) {
  Activity();
  // A host link target is a C string, so one holding a NUL would be cut there: "a", NUL, "b" would
  // link to "a".
  if (!IsPlainHostName(hostName) || linkTarget.empty() ||
      linkTarget.find('\0') != std::string_view::npos)
    return Error::AccessDenied;
  if (dir.InVolume()) return VolumeMakeLinkAt(dir, hostName, linkTarget);
  return host::MakeLinkAt(dir, hostName, linkTarget, replace);
}

Status DeleteAt(const TreeDir& dir, std::string_view hostName) {
  Activity();
  if (!IsPlainHostName(hostName)) return Error::FileNotFound;
  if (dir.InVolume()) return VolumeDeleteAt(dir, hostName);
  return host::DeleteAt(dir, hostName);
}

// A refused name gives PathNotFound here and in MakeDirectoryAt, where DeleteAt gives
// FileNotFound.
Status RemoveDirectoryAt(const TreeDir& dir, std::string_view hostName) {
  Activity();
  if (!IsPlainHostName(hostName)) return Error::PathNotFound;
  if (dir.InVolume()) return VolumeRemoveDirectoryAt(dir, hostName);
  return host::RemoveDirectoryAt(dir, hostName);
}

Status MakeDirectoryAt(const TreeDir& dir, std::string_view hostName) {
  Activity();
  if (!IsPlainHostName(hostName)) return Error::PathNotFound;
  if (dir.InVolume()) return VolumeMakeDirectoryAt(dir, hostName);
  return host::MakeDirectoryAt(dir, hostName);
}

// First step of writing a file: the handle returned goes either to CommitPendingAt, which gives
// the file its name, or to DiscardPending.
Result<uint16_t> CreatePendingAt(const TreeDir& dir, uint32_t fileMode) {
  Activity();
  if (dir.InVolume()) return VolumeCreatePendingAt(dir);
  return host::CreatePendingAt(dir, fileMode);
}

Status CommitPendingAt(uint16_t handle, const TreeDir& dir, std::string_view hostName, bool replace) {
  Activity();
  if (!IsPlainHostName(hostName)) return Error::AccessDenied;
  // Answers with the error that creating a pending file in this volume gives, so both steps report
  // alike.
  if (dir.InVolume()) return VolumeCreatePendingAt(dir).Err;
  return host::CommitPendingAt(handle, dir, hostName, replace);
}

Result<StagingDir> MakeStagingDirAt(const TreeDir& dir) {
  Activity();
  // Refused for every volume, whatever its ReadOnly says.
  if (dir.InVolume()) return {StagingDir{}, Error::WriteProtected};
  return host::MakeStagingDirAt(dir);
}

// Takes no directory and so goes straight to the host.
void DiscardPending(uint16_t handle) {
  Activity();
  host::DiscardPending(handle);
}

void CleanStaleCopies(const TreeDir& dir) {
  Activity();
  if (dir.InVolume()) return;  // a volume has no copies of ours in it
  host::CleanStaleCopies(dir);
}

}  // namespace pc::dos
