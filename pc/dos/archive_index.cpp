// Building an archive's index and reading its entries, over libarchive. The archive is read
// through callbacks on an ArchiveSource (pread on the host file, or memory), with a seek
// callback, so the formats that keep a directory (zip, 7z, iso) read it rather than scan.
#include "pc/dos/archive_index.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "pc/dos/archive_library.h"

namespace pc::dos {
namespace {

class FileSource final : public ArchiveSource {
 public:
  explicit FileSource(int fd) : fd_(fd) {
    struct stat st{};
    if (fstat(fd_, &st) == 0) size_ = static_cast<uint64_t>(st.st_size);
  }
  ~FileSource() override { ::close(fd_); }
  uint64_t Size() const override { return size_; }
  int64_t ReadAt(uint64_t offset, void* buffer, size_t count) const override {
    for (;;) {
      const ssize_t n = pread(fd_, buffer, count, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
};

class BytesSource final : public ArchiveSource {
 public:
  explicit BytesSource(std::span<const uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}
  uint64_t Size() const override { return bytes_.size(); }
  int64_t ReadAt(uint64_t offset, void* buffer, size_t count) const override {
    if (offset >= bytes_.size()) return 0;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count, bytes_.size() - offset));
    std::memcpy(buffer, bytes_.data() + offset, n);
    return static_cast<int64_t>(n);
  }

 private:
  std::vector<uint8_t> bytes_;
};

constexpr size_t kReadBlock = 256 * 1024;

}  // namespace

std::shared_ptr<const ArchiveSource> ArchiveFileSource(int fd) { return std::make_shared<FileSource>(fd); }
std::shared_ptr<const ArchiveSource> ArchiveBytesSource(std::span<const uint8_t> bytes) {
  return std::make_shared<BytesSource>(bytes);
}

// One libarchive reader over a source, with the callbacks' state.
struct ArchiveReader {
  const ArchiveLibrary* Lib = nullptr;
  struct archive* A = nullptr;
  const ArchiveSource* Source = nullptr;
  uint64_t Offset = 0;
  std::vector<uint8_t> Buffer = std::vector<uint8_t>(kReadBlock);
  const ArchiveProgress* Progress = nullptr;
  bool Cancelled = false;

  ~ArchiveReader() {
    if (A) Lib->archive_read_free(A);
  }

  static la_ssize_t ReadCallback(struct archive*, void* data, const void** out) {
    auto* r = static_cast<ArchiveReader*>(data);
    if (r->Progress && *r->Progress && !(*r->Progress)(r->Offset, r->Source->Size())) {
      r->Cancelled = true;
      return -1;
    }
    const int64_t n = r->Source->ReadAt(r->Offset, r->Buffer.data(), r->Buffer.size());
    if (n < 0) return -1;
    r->Offset += static_cast<uint64_t>(n);
    *out = r->Buffer.data();
    return static_cast<la_ssize_t>(n);
  }
  static la_int64_t SkipCallback(struct archive*, void* data, la_int64_t request) {
    auto* r = static_cast<ArchiveReader*>(data);
    const uint64_t left = r->Source->Size() > r->Offset ? r->Source->Size() - r->Offset : 0;
    const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(std::max<la_int64_t>(request, 0)), left);
    r->Offset += n;
    return static_cast<la_int64_t>(n);
  }
  static la_int64_t SeekCallback(struct archive*, void* data, la_int64_t offset, int whence) {
    auto* r = static_cast<ArchiveReader*>(data);
    const int64_t base = whence == SEEK_SET   ? 0
                         : whence == SEEK_CUR ? static_cast<int64_t>(r->Offset)
                                              : static_cast<int64_t>(r->Source->Size());
    const int64_t to = base + offset;
    if (to < 0) return ARCHIVE_FATAL;
    r->Offset = static_cast<uint64_t>(to);
    return to;
  }

  // Opens the archive; false when libarchive refuses it (no format it knows, or a read error).
  bool Open() {
    A = Lib->archive_read_new();
    if (!A) return false;
    Lib->archive_read_support_filter_all(A);
    Lib->archive_read_support_format_tar(A);
    Lib->archive_read_support_format_cpio(A);
    Lib->archive_read_support_format_zip(A);
    Lib->archive_read_support_format_7zip(A);
    Lib->archive_read_support_format_iso9660(A);
    Lib->archive_read_support_format_ar(A);
    Lib->archive_read_support_format_rar(A);
    Lib->archive_read_support_format_rar5(A);
    Lib->archive_read_support_format_cab(A);
    Lib->archive_read_support_format_lha(A);
    Lib->archive_read_set_callback_data(A, this);
    Lib->archive_read_set_read_callback(A, &ReadCallback);
    Lib->archive_read_set_skip_callback(A, &SkipCallback);
    Lib->archive_read_set_seek_callback(A, &SeekCallback);
    return Lib->archive_read_open1(A) == ARCHIVE_OK;
  }
  std::string Error() const {
    const char* e = A ? Lib->archive_error_string(A) : nullptr;
    return e ? e : "";
  }
  // Bytes that fail for another reason than holding no archive format libarchive knows (a
  // truncated or corrupt compression, a damaged header) are a damaged archive. A compressed
  // file that holds no archive (text.gz) is no archive.
  bool Recognised() const {
    return A && (Lib->archive_format(A) != 0 || Error() != "Unrecognized archive format");
  }
};

namespace {

std::string Key(uint32_t parent, std::string_view name) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, parent).ptr;
  std::string key(digits, end);
  key += '/';
  key += name;
  return key;
}

// The components of an entry's name inside the archive: a leading "/" and "." parts dropped;
// false when a ".." would climb (such an entry is left out, as bsdtar leaves it out).
bool SplitEntryName(std::string_view name, std::vector<std::string_view>& parts) {
  parts.clear();
  size_t i = 0;
  while (i < name.size()) {
    while (i < name.size() && name[i] == '/') ++i;
    const size_t end = std::min(name.find('/', i), name.size());
    const std::string_view part = name.substr(i, end - i);
    i = end;
    if (part.empty() || part == ".") continue;
    if (part == "..") return false;
    parts.push_back(part);
  }
  return true;
}

class IndexBuilder {
 public:
  explicit IndexBuilder(ArchiveIndex& index) : index_(index) {
    index_.Nodes.emplace_back();  // the root
  }

  // The directory node at the end of parts (made as needed); a file in the way becomes one.
  uint32_t DirectoryOf(const std::vector<std::string_view>& parts, size_t count, uint64_t header) {
    uint32_t dir = 0;
    for (size_t i = 0; i < count; ++i) {
      const int64_t found = index_.Child(dir, parts[i]);
      uint32_t node = 0;
      if (found < 0) {
        node = NewNode(dir, parts[i], header);
      } else {
        node = static_cast<uint32_t>(found);
        if (index_.Nodes[node].Kind != ArchiveKind::Directory) Become(node, ArchiveKind::Directory);
      }
      dir = node;
    }
    return dir;
  }

  // The node an entry's header stands for, made or taken over (a later entry of the same name
  // replaces an earlier one, as extracting the archive would).
  uint32_t NodeFor(const std::vector<std::string_view>& parts, uint64_t header) {
    if (parts.empty()) return 0;
    const uint32_t dir = DirectoryOf(parts, parts.size() - 1, header);
    const int64_t found = index_.Child(dir, parts.back());
    if (found >= 0) return static_cast<uint32_t>(found);
    return NewNode(dir, parts.back(), header);
  }

  void Become(uint32_t node, ArchiveKind kind) {
    ArchiveNode& n = index_.Nodes[node];
    if (n.Kind == ArchiveKind::File) index_.UnpackedBytes -= n.Size;
    n.Kind = kind;
    n.Size = 0;
    n.Entry = -1;
    n.LinkTarget.clear();
  }

  // Children in the order their data comes in the archive: a directory by the first header of
  // what lies below it (archivers often write a level's directory entries before the contents
  // of any), an empty one by its own. A child's index is above its parent's, so children are
  // done first.
  void Finish() {
    for (size_t i = index_.Nodes.size(); i-- > 0;) {
      ArchiveNode& n = index_.Nodes[i];
      if (n.Kind != ArchiveKind::Directory || n.Children.empty()) continue;
      uint64_t first = UINT64_MAX;
      for (const uint32_t child : n.Children) first = std::min(first, index_.Nodes[child].Order);
      n.Order = first;
    }
    for (ArchiveNode& n : index_.Nodes) {
      std::stable_sort(n.Children.begin(), n.Children.end(),
                       [&](uint32_t a, uint32_t b) { return index_.Nodes[a].Order < index_.Nodes[b].Order; });
    }
  }

 private:
  uint32_t NewNode(uint32_t parent, std::string_view name, uint64_t header) {
    const auto id = static_cast<uint32_t>(index_.Nodes.size());
    ArchiveNode n;
    n.Name = std::string(name);
    n.Parent = parent;
    n.Order = header;
    n.Mode = 0755;
    index_.Nodes.push_back(std::move(n));
    index_.Nodes[parent].Children.push_back(id);
    index_.ByParentAndName.emplace(Key(parent, name), id);
    return id;
  }

  ArchiveIndex& index_;
};

}  // namespace

int64_t ArchiveIndex::Child(uint32_t dir, std::string_view name) const {
  const auto it = ByParentAndName.find(Key(dir, name));
  return it == ByParentAndName.end() ? int64_t{-1} : int64_t{it->second};
}

int64_t ArchiveIndex::Follow(uint32_t node) const {
  std::vector<std::string_view> parts;
  for (int hops = 0; hops < 40; ++hops) {
    if (node >= Nodes.size()) return -1;
    const ArchiveNode& n = Nodes[node];
    if (n.Kind != ArchiveKind::Link) return node;
    const std::string_view target = n.LinkTarget;
    if (target.empty() || target[0] == '/') return -1;
    // From the link's directory, component by component; ".." above the root leads out.
    uint32_t at = n.Parent;
    size_t i = 0;
    while (i < target.size()) {
      while (i < target.size() && target[i] == '/') ++i;
      const size_t end = std::min(target.find('/', i), target.size());
      const std::string_view part = target.substr(i, end - i);
      i = end;
      if (part.empty() || part == ".") continue;
      if (part == "..") {
        if (at == 0) return -1;
        at = Nodes[at].Parent;
        continue;
      }
      // A link on the way is followed before going on below it.
      const int64_t dir = Follow(at);
      if (dir < 0 || Nodes[static_cast<size_t>(dir)].Kind != ArchiveKind::Directory) return -1;
      const int64_t child = Child(static_cast<uint32_t>(dir), part);
      if (child < 0) return -1;
      at = static_cast<uint32_t>(child);
    }
    node = at;
  }
  return -1;
}

uint64_t ArchiveEntryKey(std::string_view headerName, uint32_t type, int64_t size) {
  uint64_t h = 14695981039346656037ULL;
  const auto add = [&h](unsigned char c) { h = (h ^ c) * 1099511628211ULL; };
  for (const unsigned char c : headerName) add(c);
  add(0);
  for (int i = 0; i < 4; ++i) add(static_cast<unsigned char>(type >> (8 * i)));
  for (int i = 0; i < 8; ++i) add(static_cast<unsigned char>(static_cast<uint64_t>(size) >> (8 * i)));
  return h | 1;  // never 0, which means "not checked"
}

namespace {
// The key of the header just read, as both the index and the streams take it (before any data).
uint64_t HeaderKey(const ArchiveLibrary& lib, struct archive_entry* entry) {
  const char* utf8 = lib.archive_entry_pathname_utf8(entry);
  const char* raw = utf8 ? utf8 : lib.archive_entry_pathname(entry);
  return ArchiveEntryKey(raw ? raw : "", static_cast<uint32_t>(lib.archive_entry_filetype(entry)),
                         lib.archive_entry_size_is_set(entry) ? lib.archive_entry_size(entry) : -1);
}
}  // namespace

namespace {

// Reads the current entry's data to its end; the end offset, or nothing on a read error.
std::optional<uint64_t> DrainEntryData(const ArchiveLibrary& lib, struct archive* a) {
  const void* block = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  uint64_t end = 0;
  int data = ARCHIVE_OK;
  while ((data = lib.archive_read_data_block(a, &block, &size, &offset)) == ARCHIVE_OK)
    end = static_cast<uint64_t>(offset) + size;
  if (data < ARCHIVE_WARN) return std::nullopt;
  return end;
}

// One header as the index takes it: the entry, its number in the archive, its key and, for an
// entry that does not say its size, where its data (read through already) ended.
struct IndexedHeader {
  struct archive_entry* Entry = nullptr;
  uint64_t Number = 0;
  uint64_t Key = 0;
  uint64_t StreamedEnd = 0;
};

ArchiveKind KindOf(const ArchiveLibrary& lib, struct archive_entry* entry) {
  const mode_t type = lib.archive_entry_filetype(entry);
  return type == AE_IFDIR   ? ArchiveKind::Directory
         : type == AE_IFLNK ? ArchiveKind::Link
         : type == AE_IFREG ? ArchiveKind::File
                            : ArchiveKind::Other;
}

// A second name of an earlier file (a hard link): its data is that file's; one whose file is not
// in the index (or is no file) is left as something that cannot be read.
void TakeSecondName(ArchiveIndex& index, uint32_t id, const char* hardlink) {
  std::vector<std::string_view> targetParts;
  int64_t target = -1;
  if (SplitEntryName(hardlink, targetParts) && !targetParts.empty()) {
    target = 0;
    for (size_t i = 0; i < targetParts.size() && target >= 0; ++i)
      target = index.Child(static_cast<uint32_t>(target), targetParts[i]);
  }
  ArchiveNode& again = index.Nodes[id];
  if (target > 0 && index.Nodes[static_cast<size_t>(target)].Kind == ArchiveKind::File) {
    const ArchiveNode& t = index.Nodes[static_cast<size_t>(target)];
    again.Kind = ArchiveKind::File;
    again.Size = t.Size;
    again.Entry = t.Entry;
    again.EntryKey = t.EntryKey;
    index.UnpackedBytes += again.Size;
  } else {
    again.Kind = ArchiveKind::Other;
  }
}

// Puts one header's entry into the index under its name: its node, kind, mode and time, and
// what it holds (a second name's file, a link's target, a file's entry and size). `parts` is
// room for the name's components, kept from header to header.
void TakeEntry(const ArchiveLibrary& lib, IndexBuilder& builder, ArchiveIndex& index,
               const IndexedHeader& header, std::vector<std::string_view>& parts) {
  struct archive_entry* entry = header.Entry;
  const char* utf8 = lib.archive_entry_pathname_utf8(entry);
  const char* raw = utf8 ? utf8 : lib.archive_entry_pathname(entry);
  if (!raw || !SplitEntryName(raw, parts)) {
    ++index.LeftOut;
    return;
  }
  const uint32_t id = builder.NodeFor(parts, header.Number);
  if (id == 0) return;  // "./" itself: the root
  const char* hardlink = lib.archive_entry_hardlink_utf8(entry);
  if (!hardlink) hardlink = lib.archive_entry_hardlink(entry);
  const ArchiveKind kind = KindOf(lib, entry);
  // A later entry that is no directory (a hard link never is) does not replace a directory
  // holding entries, as extracting the archive cannot replace it either: the directory stays.
  const bool second = hardlink && *hardlink;
  if ((kind != ArchiveKind::Directory || second) && index.Nodes[id].Kind == ArchiveKind::Directory &&
      !index.Nodes[id].Children.empty())
    return;
  builder.Become(id, kind);
  ArchiveNode& n = index.Nodes[id];
  n.Mode = lib.archive_entry_perm(entry) & 07777;
  n.MTime = lib.archive_entry_mtime_is_set(entry) ? lib.archive_entry_mtime(entry) : 0;
  if (second) {
    TakeSecondName(index, id, hardlink);
    return;
  }
  if (kind == ArchiveKind::Link) {
    const char* target = lib.archive_entry_symlink_utf8(entry);
    if (!target) target = lib.archive_entry_symlink(entry);
    n.LinkTarget = target ? target : "";
    return;
  }
  if (kind != ArchiveKind::File) return;
  n.Entry = static_cast<int64_t>(header.Number);
  n.EntryKey = header.Key;
  if (lib.archive_entry_size_is_set(entry)) {
    n.Size = static_cast<uint64_t>(std::max<la_int64_t>(lib.archive_entry_size(entry), 0));
  } else {
    index.Nodes[id].Size = header.StreamedEnd;  // a streamed entry: its data, read above, tells
  }
  index.UnpackedBytes += index.Nodes[id].Size;
}

}  // namespace

BuiltIndex BuildArchiveIndex(std::shared_ptr<const ArchiveSource> source, const ArchiveProgress& progress) {
  BuiltIndex built;
  ArchiveReader reader;
  reader.Lib = Libarchive();
  if (!reader.Lib) {
    built.Err = ArchiveError::NoLibrary;
    return built;
  }
  reader.Source = source.get();
  reader.Progress = &progress;
  if (!reader.Open()) {
    built.Err = reader.Cancelled     ? ArchiveError::Cancelled
                : reader.Recognised() ? ArchiveError::Damaged
                                      : ArchiveError::NotArchive;
    built.Message = reader.Error();
    return built;
  }
  const ArchiveLibrary& lib = *reader.Lib;
  IndexBuilder builder(built.Index);
  ArchiveIndex& index = built.Index;
  std::vector<std::string_view> parts;
  for (uint64_t number = 0;; ++number) {
    IndexedHeader header;
    header.Number = number;
    const int rc = lib.archive_read_next_header(reader.A, &header.Entry);
    if (rc == ARCHIVE_EOF) break;
    if (rc < ARCHIVE_WARN) {
      built.Err = reader.Cancelled                        ? ArchiveError::Cancelled
                  : number == 0 && !reader.Recognised() ? ArchiveError::NotArchive
                                                        : ArchiveError::Damaged;
      built.Message = reader.Error();
      return built;
    }
    ++index.Headers;
    header.Key = HeaderKey(lib, header.Entry);
    // An entry that does not say its size is read through here, whatever it turns out to be:
    // a damaged stream may resynchronise differently when its data is skipped instead of read,
    // and the reads later (ArchiveStream::Seek) must meet the same headers as this pass.
    if (!lib.archive_entry_size_is_set(header.Entry)) {
      const auto drained = DrainEntryData(lib, reader.A);
      if (!drained) {
        built.Err = reader.Cancelled ? ArchiveError::Cancelled : ArchiveError::Damaged;
        built.Message = reader.Error();
        return built;
      }
      header.StreamedEnd = *drained;
    }
    TakeEntry(lib, builder, index, header, parts);
  }
  builder.Finish();
  return built;
}

ArchiveStream::ArchiveStream(std::shared_ptr<const ArchiveSource> source) : source_(std::move(source)) {}
ArchiveStream::~ArchiveStream() = default;

std::string ArchiveStream::Error() const { return reader_ ? reader_->Error() : std::string(); }

bool ArchiveStream::Reopen() {
  reader_.reset();
  entry_ = -1;
  auto r = std::make_unique<ArchiveReader>();
  r->Lib = Libarchive();
  if (!r->Lib) return false;
  r->Source = source_.get();
  if (!r->Open()) return false;
  reader_ = std::move(r);
  return true;
}

bool ArchiveStream::Seek(int64_t entry, uint64_t size, uint64_t entryKey) {
  if (entry < 0) return false;
  // The current entry from its start again, or one behind: from the archive's start.
  const bool behind = entry < entry_ || (entry == entry_ && (position_ > 0 || atEnd_ || block_));
  bool fresh = false;
  if (failed_ || !reader_ || behind) {
    failed_ = false;
    if (!Reopen()) {
      failed_ = true;
      return false;
    }
    fresh = true;
  }
  for (;;) {
    uint64_t met = 0;  // the key of the header met last, 0 for none
    while (entry_ < entry) {
      // Headers are met as the index met them: an entry without a size is read to its end, not
      // skipped (see BuildArchiveIndex).
      if (entry_ >= 0 && unsized_ && !atEnd_ && !DrainEntryData(*reader_->Lib, reader_->A)) {
        failed_ = true;
        return false;
      }
      struct archive_entry* header = nullptr;
      const int rc = reader_->Lib->archive_read_next_header(reader_->A, &header);
      if (rc < ARCHIVE_WARN) {  // the end, or an error: the entry is not where the index says
        failed_ = true;
        return false;
      }
      ++entry_;
      unsized_ = !reader_->Lib->archive_entry_size_is_set(header);
      sparse_ = reader_->Lib->archive_entry_sparse_count(header) > 0;
      atEnd_ = false;
      met = HeaderKey(*reader_->Lib, header);
    }
    // Another header than the index's: this stream read data that led it elsewhere. A fresh
    // stream that skips as the index did meets the right one.
    if (entryKey == 0 || met == 0 || met == entryKey) break;
    if (fresh || !Reopen()) {
      failed_ = true;
      return false;
    }
    fresh = true;
  }
  size_ = size;
  position_ = 0;
  block_ = nullptr;
  blockLeft_ = 0;
  blockOffset_ = 0;
  atEnd_ = false;
  return true;
}

// The entry's next data block into block_, or atEnd_ at its end; false on a read error.
bool ArchiveStream::NextBlock() {
  const void* data = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  const int rc = reader_->Lib->archive_read_data_block(reader_->A, &data, &size, &offset);
  if (rc == ARCHIVE_EOF) {
    atEnd_ = true;
    // Data that ends short of the size is no hole unless the entry keeps holes.
    if (position_ < size_ && !sparse_) failed_ = true;
    return !failed_;
  }
  if (rc != ARCHIVE_OK) {  // a warning here is damaged data (checksum, sizes)
    failed_ = true;
    return false;
  }
  block_ = static_cast<const uint8_t*>(data);
  blockLeft_ = size;
  blockOffset_ = static_cast<uint64_t>(std::max<la_int64_t>(offset, 0));
  return true;
}

int64_t ArchiveStream::HoleAhead() {
  if (failed_ || !reader_ || entry_ < 0) return -1;
  if (blockLeft_ == 0 && !atEnd_ && !NextBlock()) return -1;
  const uint64_t holeEnd = blockLeft_ > 0 ? blockOffset_ : size_;
  return holeEnd > position_ ? static_cast<int64_t>(holeEnd - position_) : 0;
}

uint64_t ArchiveStream::DataAhead() {
  if (!sparse_) return UINT64_MAX;
  if (failed_ || !reader_ || entry_ < 0 || (blockLeft_ == 0 && !atEnd_ && !NextBlock())) return 0;
  return blockLeft_ > 0 && position_ >= blockOffset_ ? blockLeft_ : 0;
}

bool ArchiveStream::EndsClean() {
  if (failed_ || !reader_ || entry_ < 0) return false;
  while (!atEnd_) {
    if (blockLeft_ > 0) {  // data beyond the entry's size
      failed_ = true;
      return false;
    }
    if (!NextBlock()) return false;
  }
  return true;
}

void ArchiveStream::SkipHole(uint64_t count) { position_ += count; }

int64_t ArchiveStream::Read(void* buffer, size_t count) {
  if (failed_ || !reader_ || entry_ < 0) return -1;
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    if (blockLeft_ == 0 && !atEnd_) {
      if (!NextBlock()) return done > 0 ? static_cast<int64_t>(done) : -1;
      continue;
    }
    if (blockLeft_ > 0 && position_ >= blockOffset_) {
      const size_t n = std::min(blockLeft_, count - done);
      std::memcpy(out + done, block_, n);
      block_ += n;
      blockLeft_ -= n;
      blockOffset_ += n;
      position_ += n;
      done += n;
      continue;
    }
    // A hole before the next block, or after the last one up to the entry's size.
    const uint64_t holeEnd = blockLeft_ > 0 ? blockOffset_ : std::max(size_, position_);
    if (holeEnd <= position_) break;  // the entry's end
    const size_t n = static_cast<size_t>(std::min<uint64_t>(holeEnd - position_, count - done));
    std::memset(out + done, 0, n);
    position_ += n;
    done += n;
  }
  return static_cast<int64_t>(done);
}

namespace {

constexpr uint64_t kIndexMagic = 0x33584449584C4BULL;  // "KLXIDX3" (entry keys of name, type, size)

void PutNumber(std::string& out, uint64_t v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }
void PutText(std::string& out, std::string_view s) {
  PutNumber(out, s.size());
  out.append(s);
}

// Reads what PutNumber and PutText wrote; fails (and stays failed) past the end.
struct IndexReader {
  std::string_view Bytes;
  bool Failed = false;
  uint64_t Number() {
    uint64_t v = 0;
    if (Bytes.size() < sizeof v) {
      Failed = true;
      return 0;
    }
    std::memcpy(&v, Bytes.data(), sizeof v);
    Bytes.remove_prefix(sizeof v);
    return v;
  }
  std::string Text() {
    const uint64_t n = Number();
    if (Failed || n > Bytes.size()) {
      Failed = true;
      return {};
    }
    std::string s(Bytes.substr(0, n));
    Bytes.remove_prefix(n);
    return s;
  }
};

}  // namespace

std::string SerializeArchiveIndex(const ArchiveIndex& index) {
  std::string out;
  PutNumber(out, kIndexMagic);
  PutNumber(out, index.Nodes.size());
  PutNumber(out, index.UnpackedBytes);
  PutNumber(out, index.Headers);
  PutNumber(out, index.LeftOut);
  for (const ArchiveNode& n : index.Nodes) {
    PutText(out, n.Name);
    PutNumber(out, static_cast<uint64_t>(n.Kind));
    PutNumber(out, n.Parent);
    PutNumber(out, n.Size);
    PutNumber(out, static_cast<uint64_t>(n.MTime));
    PutNumber(out, n.Mode);
    PutNumber(out, static_cast<uint64_t>(n.Entry));
    PutNumber(out, n.EntryKey);
    PutNumber(out, n.Order);
    PutText(out, n.LinkTarget);
    PutNumber(out, n.Children.size());
    for (const uint32_t c : n.Children) PutNumber(out, c);
  }
  return out;
}

std::optional<ArchiveIndex> ParseArchiveIndex(std::string_view bytes) {
  IndexReader in{bytes};
  if (in.Number() != kIndexMagic) return std::nullopt;
  const uint64_t count = in.Number();
  ArchiveIndex index;
  index.UnpackedBytes = in.Number();
  index.Headers = in.Number();
  index.LeftOut = in.Number();
  // Every node takes more than 80 bytes: a count beyond what the bytes hold is a damaged file.
  if (in.Failed || count == 0 || count > bytes.size() / 80) return std::nullopt;
  index.Nodes.resize(count);
  for (uint64_t i = 0; i < count && !in.Failed; ++i) {
    ArchiveNode& n = index.Nodes[i];
    n.Name = in.Text();
    const uint64_t kind = in.Number();
    n.Parent = static_cast<uint32_t>(in.Number());
    n.Size = in.Number();
    n.MTime = static_cast<int64_t>(in.Number());
    n.Mode = static_cast<uint32_t>(in.Number() & 07777);
    n.Entry = static_cast<int64_t>(in.Number());
    n.EntryKey = in.Number();
    n.Order = in.Number();
    n.LinkTarget = in.Text();
    const uint64_t children = in.Number();
    if (kind > static_cast<uint64_t>(ArchiveKind::Other) || n.Parent >= count || children > count) return std::nullopt;
    n.Kind = static_cast<ArchiveKind>(kind);
    n.Children.reserve(children);
    for (uint64_t c = 0; c < children && !in.Failed; ++c) {
      const uint64_t child = in.Number();
      // A child is a later node whose parent this one is: the tree has no loops.
      if (child <= i || child >= count) return std::nullopt;
      n.Children.push_back(static_cast<uint32_t>(child));
    }
  }
  if (in.Failed || !in.Bytes.empty()) return std::nullopt;
  for (uint32_t i = 0; i < count; ++i)
    for (const uint32_t c : index.Nodes[i].Children) {
      if (index.Nodes[c].Parent != i) return std::nullopt;
      index.ByParentAndName.emplace(Key(i, index.Nodes[c].Name), c);
    }
  return index;
}

bool HeadLooksLikeArchive(std::span<const uint8_t> head) {
  const ArchiveError err = BuildArchiveIndex(ArchiveBytesSource(head)).Err;
  return err == ArchiveError::None || err == ArchiveError::Damaged;
}

bool LooksLikeArchiveName(std::string_view hostName) {
  std::string lower(hostName);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  static constexpr std::string_view kEndings[] = {
      ".zip", ".jar", ".war", ".apk", ".tar", ".tgz", ".tbz", ".tbz2", ".txz", ".tzst", ".taz",
      ".tar.gz", ".tar.bz2", ".tar.xz", ".tar.zst", ".tar.lz4", ".tar.lzma", ".tar.z", ".7z",
      ".iso", ".cpio", ".deb", ".ar", ".rar", ".cab", ".lzh", ".lha", ".rpm", ".xpi", ".epub"};
  for (const std::string_view end : kEndings)
    if (lower.size() > end.size() && lower.compare(lower.size() - end.size(), end.size(), end) == 0) return true;
  return false;
}

}  // namespace pc::dos
