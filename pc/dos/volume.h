// The drive interface: a tree of entries that DOS reaches by a drive letter or through a path
// (an archive entered like a directory), for every drive kind other than the host's own
// directories. DOS keeps everything that is DOS (8.3 names and the session's aliases, paths,
// handles, find, attribute masks); a volume answers in its own host names and node numbers
// (0 is the root), and its errors are DOS errors. A read-only kind leaves the writing calls to
// the defaults, which refuse with WriteProtected.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/dos/dos.h"

namespace pc::dos {

using VolumeNode = uint64_t;
inline constexpr VolumeNode kVolumeRoot = 0;

// One entry as a volume sees it, links followed inside the volume.
struct VolumeEntry {
  VolumeNode Node = 0;
  std::string HostName;  // the entry's own name (UTF-8 where the volume knows it)
  EntryKind Kind = EntryKind::File;  // what it is, or leads to when it is a link
  bool Link = false;     // a symbolic link of the volume's own
  uint64_t Size = 0;     // a file's bytes
  int64_t MTime = 0;     // host seconds
  uint32_t Mode = 0644;  // permission bits
};

// An open file of a volume: a position, reads and (for a writable kind) writes from there.
class VolumeFile {
 public:
  virtual ~VolumeFile() = default;
  // Up to count bytes from the position on (fewer at the end); -1 on a read error.
  virtual int64_t Read(void* buffer, size_t count) = 0;
  virtual int64_t Write(const void*, size_t) { return -1; }
  // Moves the position (past the end is allowed: reads there give nothing). False on an error.
  virtual bool Seek(uint64_t position) = 0;
  virtual uint64_t Position() const = 0;
  // Bytes from the position on that are a hole of a sparse file (they read as zeros and hold no
  // data), so that a copy passes over them; 0 where data comes next or the kind cannot tell.
  virtual uint64_t HoleAhead() { return 0; }
  // Bytes of data from the position on before the next such hole (UINT64_MAX where the file
  // has no holes or the kind cannot tell), so that a copy's read stops there.
  virtual uint64_t DataAhead() { return UINT64_MAX; }
  virtual uint64_t Size() const = 0;
  virtual int64_t MTime() const = 0;
  virtual uint32_t Mode() const = 0;
  virtual std::pair<uint64_t, uint64_t> Identity() const = 0;  // as a device and inode
};

class Volume {
 public:
  virtual ~Volume() = default;
  // The entry of a node (links followed); FileNotFound for one that leads nowhere.
  virtual Result<VolumeEntry> EntryOf(VolumeNode node) = 0;
  // The entries of a directory node in the volume's own order.
  virtual Result<std::vector<VolumeEntry>> List(VolumeNode dir) = 0;
  // A directory's entry by its host name, links followed; FileNotFound when there is none.
  virtual Result<VolumeNode> Child(VolumeNode dir, std::string_view hostName) = 0;
  virtual VolumeNode Parent(VolumeNode node) = 0;
  // The target text of a link node, as the volume holds it.
  virtual Result<std::string> LinkTarget(VolumeNode) { return {{}, Error::InvalidFunction}; }
  // A file node opened for reading. sequential: read once from the start (a copy), so no
  // going back need be kept.
  virtual Result<std::unique_ptr<VolumeFile>> Open(VolumeNode file, bool sequential) = 0;
  // A node as a device and inode: the identity of a directory for the alias registry, of a file
  // for the copy's same-file checks. Never equal to a host file's.
  virtual std::pair<uint64_t, uint64_t> Identity(VolumeNode node) = 0;
  // Moves on when the volume's content is another one (an archive rewritten): DOS names given
  // at another generation start afresh.
  virtual uint64_t Generation() = 0;
  virtual uint64_t TotalBytes() = 0;
  virtual uint64_t FreeBytes() = 0;
  // True when its entries are best read in the order List gives (an archive read in one pass):
  // tree walks then take a directory's entries in that order.
  virtual bool ReadsInOrder() { return false; }

  // Writing. The defaults refuse: a read-only kind needs none of them.
  virtual bool ReadOnly() { return true; }
  virtual Result<std::unique_ptr<VolumeFile>> Create(VolumeNode, std::string_view, uint32_t) {
    return {nullptr, Error::WriteProtected};
  }
  virtual Status MakeDirectory(VolumeNode, std::string_view) { return Error::WriteProtected; }
  virtual Status MakeLink(VolumeNode, std::string_view, std::string_view) { return Error::WriteProtected; }
  virtual Status Remove(VolumeNode, std::string_view) { return Error::WriteProtected; }
  virtual Status RemoveDirectory(VolumeNode, std::string_view) { return Error::WriteProtected; }
  virtual Status Rename(VolumeNode, std::string_view, VolumeNode, std::string_view) {
    return Error::WriteProtected;
  }
  virtual Status SetMode(VolumeNode, uint32_t) { return Error::WriteProtected; }
};

// ---- where volumes come from ----
// A volume behind a drive letter in this process (a test's in-memory drive). The letter shows
// as mapped to every program of the machine; only this process reaches the volume.
bool MountVolume(char letter, std::shared_ptr<Volume> volume, std::string_view label = {});
// The volume of a drive mounted with MountVolume, or of a drive mapped to an archive file, or
// of a host file that is an archive (its index made on the first call, then kept while the file
// is unchanged); null with the reason otherwise: InvalidFunction (no archive), ReadFault (a
// damaged one), GeneralFailure (the indexing was stopped).
Result<std::shared_ptr<Volume>> MountedVolume(uint8_t drive);
Result<std::shared_ptr<Volume>> ArchiveVolumeAt(const std::string& hostPath);
// An archive that is a file of a volume (an archive inside an archive), entered the same way;
// hostPath: the host form of its path (the outer archive's path, the names inside after it).
// Kept while the outer volume's generation stays.
Result<std::shared_ptr<Volume>> ArchiveVolumeIn(const std::shared_ptr<Volume>& outer, VolumeNode file,
                                                const std::string& hostPath);
// The archive drive kind over a host file, and over a file of a volume (archive_volume.cpp).
Result<std::shared_ptr<Volume>> OpenArchiveVolume(const std::string& hostPath);
Result<std::shared_ptr<Volume>> OpenArchiveVolumeIn(const std::shared_ptr<Volume>& outer, VolumeNode file,
                                                    const std::string& hostPath);
// Whether a file of a volume looks like an archive, by its name only: its first bytes may lie
// far into a compressed archive, and a look at them costs a pass up to there (Enter on any file
// inside would pay it). Entering one of another name (Ctrl-PgDn) tells it by its content.
bool LooksLikeArchiveIn(Volume& volume, VolumeNode file);
// Forgets this process's volumes (a fresh process for a test).
void ForgetVolumes();

// The DOS names of a volume directory: the session's aliases, the directory known to the
// registry by the volume's identity of it.
struct DirectoryTable;
std::shared_ptr<const DirectoryTable> VolumeTable(Volume& volume, VolumeNode dir);

}  // namespace pc::dos
