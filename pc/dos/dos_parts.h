// What DOS keeps for the program running in this process, as one record held by the program's
// (pc::Program().Dos): the handle table and the copy's pending files, the views of the alias
// registry and the listing store, the cache of directory listings, the pinned and lately reached
// directories, the mounted volumes and known archives, and what was learnt of each host file
// system, and libarchive once loaded. The record is made before main, ahead of any thread, and lives as long as the process;
// the copy-ahead workers use it from their own threads, so each table keeps its own lock. A
// program's start keeps it; ResetProcessState gives a fresh DOS for the process.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pc/dos/archive_index.h"
#include "pc/dos/archive_library.h"
#include "pc/dos/directory_table.h"
#include "pc/dos/dos.h"
#include "pc/dos/host_files.h"
#include "pc/dos/rclone_control.h"
#include "pc/dos/volume.h"
#include "pc/memory_map.h"

namespace pc {
class Machine;
}

namespace pc::dos {

class VolumeFile;

struct HandleSlot {
  bool Open = false;
  bool Owned = false;  // the descriptor is ours to close (not a standard stream)
  int Fd = -1;
  uint8_t Mode = kOpenRead;
  bool Reserved = false;  // taken by an open in progress
  std::shared_ptr<VolumeFile> File;  // a volume's file (no descriptor then)
};

// The handles (handles.cpp), made with only the standard streams open.
struct HandleTable {
  HandleTable();
  std::mutex Lock;
  std::array<HandleSlot, kMaxHandles> Slots{};
};

// This process's view of a region of the current machine's shared memory.
struct MachineMemoryView {
  std::mutex Lock;
  const Machine* Owner = nullptr;
  int Fd = -1;
  int64_t Boot = 0;
  uint8_t* Base = nullptr;
};

// The view of the alias registry (alias_registry.cpp).
struct RegistryMapping : MachineMemoryView {
  bool Anonymous = false;
  std::atomic<uint64_t> Generation{1};
};

// The view of the listing store (listing_store.cpp).
using ListingStoreMapping = MachineMemoryView;

struct CachedTable {
  dev_t Dev = 0;
  ino_t Ino = 0;
  timespec Mtime{};
  timespec Ctime{};
  off_t Size = 0;
  bool Racy = false;  // listed so soon after a change that a further change may share its time
  std::shared_ptr<const DirectoryTable> Table;
};

// The listings read so far, by host directory (directory_table.cpp).
struct TableCache {
  std::mutex Lock;
  std::unordered_map<std::string, CachedTable> Tables;
};

// The file systems that refused a rename that replaces nothing (host_tree.cpp).
struct NoReplaceRefusals {
  std::mutex Lock;
  std::unordered_set<uint64_t> Devices;
};

// Whether a file system's times prove a directory unchanged, by device (host_volume.cpp).
struct TimeProofs {
  std::mutex Lock;
  std::unordered_map<dev_t, bool> Known;
};

// The remote control's last list of finished transfers, with the size its engine's log had just
// before it was asked: every line up to there is in it (rclone_control.cpp).
struct LastAnswer {
  std::mutex Lock;
  std::string Url;
  off_t LogSize = -1;
  JsonValue Answer;
};

// The host directory each drive's current directory stood for when this process entered or
// first resolved it. Aliases can move while a program stays in a directory (a sibling with the
// same first characters appears); the pinned host directory keeps "the current directory" the
// one the user entered, and its DOS form is brought up to date from it.
struct PinnedDirectory {
  std::string Root;  // the drive's root when pinned
  std::string Dos;   // the drive's CurrentDir when pinned
  std::string Host;
};
struct Pins {
  std::mutex Lock;
  std::array<PinnedDirectory, kDriveCount> Drives;
};

// Directories this process reached lately, both ways: the DOS path as typed (drive, root,
// components) and the host path, each to the other side and the directory's identity. An alias
// keeps its meaning for the session, so a directory reached once is reached again the same way
// while that host path holds the same directory (device and inode); the cache spares only the
// look-ups on the way. Paths as typed are not folded: two host names that differ in case only
// are two entries.
struct ReachedDir {
  std::string Host;
  std::vector<std::string> Dos;
  dev_t Dev = 0;
  ino_t Ino = 0;
};
struct ReachedDirs {
  std::mutex Lock;
  std::unordered_map<std::string, ReachedDir> ByDos, ByHost;
};

struct KnownArchive {
  uint64_t Dev = 0, Ino = 0, Size = 0, MtimeNs = 0;
  std::shared_ptr<Volume> Vol;
  Error Err = Error::None;
};

struct Volumes {
  std::mutex Lock;
  std::array<std::shared_ptr<Volume>, kDriveCount> Mounted;
  std::unordered_map<std::string, KnownArchive> Archives;
  // Archives inside archives, by the outer volume's (device, inode, generation) of the file.
  std::map<std::array<uint64_t, 3>, KnownArchive> Nested;
  // (device, inode, generation) of a volume directory -> its DOS names
  std::map<std::array<uint64_t, 3>, std::shared_ptr<DirectoryTable>> Tables;
};

// The copy's pending files: the handle's temporary name and its directory, when the host could
// not make a file without a name (or while it is being given its name over an old one).
struct Pending {
  int DirFd = -1;        // a descriptor of the target directory, for a named temporary file
  std::string TempName;  // empty: the file has no name yet
};

struct PendingTable {
  std::mutex Lock;
  std::unordered_map<uint16_t, Pending> ByHandle;
};

// Who asks and whether the file system is mounted read-only, by device (host_tree.cpp).
struct Viewers {
  std::mutex Lock;
  std::unordered_map<dev_t, Viewer> Known;
};

// libarchive's calls, looked up once when the first archive is opened (archive_library.cpp).
struct LoadedArchiveLibrary {
  std::once_flag Once;
  ArchiveLibrary Calls;
  const ArchiveLibrary* Loaded = nullptr;  // null: not loaded, or some call is missing
};

struct DosParts {
  HandleTable Handles;
  RegistryMapping Registry;
  ListingStoreMapping ListingStore;
  TableCache Tables;
  NoReplaceRefusals Refusals;
  TimeProofs Proofs;
  LastAnswer RcloneAnswer;
  Pins PinnedDirs;
  ReachedDirs Reached;
  Volumes VolumeTables;
  PendingTable Pendings;
  std::atomic<bool> NamedPending{false};  // some pending file has a temporary name
  std::atomic<uint32_t> TempNames{0};     // temporary names given so far
  Viewers ViewersByDevice;
  ArchiveProgress ArchiveProgressHook;    // the progress hook of this process's indexing
  LoadedArchiveLibrary Libarchive;
};

// The running program's DOS record.
DosParts& Dos();

}  // namespace pc::dos
