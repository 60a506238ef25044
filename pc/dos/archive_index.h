// An archive's entries as a tree, made in one pass over the archive through libarchive (zip,
// tar and compressed tars, 7z, iso, cpio, ar/deb, rar, cab, lha), and the reading of entries'
// data in archive order. Nothing here knows DOS: names are the archive's own (UTF-8 where the
// archive says so), sizes 64-bit, times host seconds. A name that climbs out of the archive
// ("../x") is left out; a leading "/" is dropped, so every entry lies inside the tree.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pc::dos {

// Where an archive's bytes come from: a host file opened once (so the archive read is the one
// that was opened, even when the file is replaced meanwhile) or bytes in memory.
class ArchiveSource {
 public:
  virtual ~ArchiveSource() = default;
  virtual uint64_t Size() const = 0;
  // Up to `count` bytes at `offset`; fewer at the end; -1 on a read error.
  virtual int64_t ReadAt(uint64_t offset, void* buffer, size_t count) const = 0;
};
// Takes the descriptor (closed with the source).
std::shared_ptr<const ArchiveSource> ArchiveFileSource(int fd);
std::shared_ptr<const ArchiveSource> ArchiveBytesSource(std::span<const uint8_t> bytes);

enum class ArchiveKind : uint8_t { File, Directory, Link, Other };

struct ArchiveNode {
  std::string Name;                 // the last component of the entry's name; "" for the root
  ArchiveKind Kind = ArchiveKind::Directory;
  uint32_t Parent = 0;
  uint64_t Size = 0;                // a file's bytes
  int64_t MTime = 0;                // host seconds
  uint32_t Mode = 0;                // permission bits (07777)
  int64_t Entry = -1;               // the header whose data this node has (-1: none)
  uint64_t EntryKey = 0;            // ArchiveEntryKey of that header, to know it again
  uint64_t Order = UINT64_MAX;      // the first header of its data (a directory: of anything below it)
  std::string LinkTarget;           // of a symbolic link, as stored
  std::vector<uint32_t> Children;   // in archive order
};

// A header as a number (FNV-1a of its name, type and the size it gives, -1 for none), so that a
// stream can tell it met the header the index names: a damaged archive may lead a stream that
// read an entry's data to another next header than one that skipped it, also one of the same
// name (a link where the index has a file).
uint64_t ArchiveEntryKey(std::string_view headerName, uint32_t type, int64_t size);

struct ArchiveIndex {
  std::vector<ArchiveNode> Nodes;   // [0] is the root
  uint64_t UnpackedBytes = 0;       // the files' bytes together
  uint64_t Headers = 0;             // entries read from the archive
  uint64_t LeftOut = 0;             // names that climb out of the archive
  // A child of a directory node by its name; -1 when there is none.
  int64_t Child(uint32_t dir, std::string_view name) const;
  // The node a link leads to inside the archive (links followed, at most 40 of them); -1 when
  // it leads nowhere or out of the archive (an absolute target, ".." above the root).
  int64_t Follow(uint32_t node) const;

  std::unordered_map<std::string, uint32_t> ByParentAndName;  // "<parent>/<name>"
};

// The index as bytes, for the session's other programs (the viewer, the panel program after a
// command), and back; nullopt for bytes that are no whole, consistent index.
std::string SerializeArchiveIndex(const ArchiveIndex& index);
std::optional<ArchiveIndex> ParseArchiveIndex(std::string_view bytes);

enum class ArchiveError : uint8_t {
  None,
  NoLibrary,     // libarchive is not installed
  NotArchive,    // no format recognised
  Damaged,       // a format recognised, then a fatal error (truncated, corrupt)
  Cancelled,     // the progress callback said stop
};
struct BuiltIndex {
  ArchiveIndex Index;
  ArchiveError Err = ArchiveError::None;
  std::string Message;  // libarchive's words for a damaged archive
};
// bytesRead, totalBytes -> false stops the indexing (Cancelled). Called as the archive is read.
using ArchiveProgress = std::function<bool(uint64_t, uint64_t)>;
BuiltIndex BuildArchiveIndex(std::shared_ptr<const ArchiveSource> source, const ArchiveProgress& progress = {});

struct ArchiveReader;  // one libarchive reader over a source

// Reading entries' data: one pass in archive order, forward from entry to entry; a header behind
// the current one opens the archive again. Holes of sparse entries read as zeros. Data that the
// library finds damaged (a bad checksum, sizes that disagree), or that ends before the entry's
// size where the entry keeps no holes, is a read error: the size is never made up with zeros.
class ArchiveStream {
 public:
  explicit ArchiveStream(std::shared_ptr<const ArchiveSource> source);
  ~ArchiveStream();
  ArchiveStream(const ArchiveStream&) = delete;
  ArchiveStream& operator=(const ArchiveStream&) = delete;

  // Moves to the start of header `entry`'s data, whose size is `size`. False on a read error.
  bool Seek(int64_t entry, uint64_t size, uint64_t entryKey = 0);
  int64_t Entry() const { return entry_; }
  // Bytes of the entry read so far.
  uint64_t Position() const { return position_; }
  // Up to count bytes from the position on; 0 at the entry's end; -1 on an error.
  int64_t Read(void* buffer, size_t count);
  // Bytes from the position on that hold no data (a hole of a sparse entry), up to its next data
  // or its end; 0 where data comes next; -1 on a read error.
  int64_t HoleAhead();
  // Bytes of data from the position on before the next hole of a sparse entry (at least those
  // of the library's current block); UINT64_MAX for an entry that keeps no holes.
  uint64_t DataAhead();
  // Whether the entry's data, read to its size, ends there with nothing the library finds wrong
  // at its end (a checksum, data beyond the size): reads on to the library's end of the entry.
  bool EndsClean();
  // Moves the position on over `count` bytes of a hole (at most HoleAhead()).
  void SkipHole(uint64_t count);
  std::string Error() const;

 private:
  bool Reopen();
  bool NextBlock();
  std::shared_ptr<const ArchiveSource> source_;
  std::unique_ptr<ArchiveReader> reader_;
  int64_t entry_ = -1;       // the header read last (-1: none yet)
  uint64_t size_ = 0;
  uint64_t position_ = 0;
  const uint8_t* block_ = nullptr;  // the data block being read, from blockOffset_
  size_t blockLeft_ = 0;
  uint64_t blockOffset_ = 0;
  bool atEnd_ = false;
  bool unsized_ = false;  // the current entry's header gave no size
  bool sparse_ = false;   // the current entry keeps holes (its data may end before its size)
  bool failed_ = false;
};

// Whether a host name looks like an archive by its extension (.zip .jar .tar .tgz .tar.gz
// .tar.bz2 .tar.xz .tar.zst .7z .iso .cpio .deb, and a few more): the first guess before the
// content is tried.
bool LooksLikeArchiveName(std::string_view hostName);
// Whether the first bytes of a file (64 KiB, say) are an archive libarchive knows (cut short
// there, so perhaps one that reads as damaged).
bool HeadLooksLikeArchive(std::span<const uint8_t> head);

}  // namespace pc::dos
