// The archive drive kind: an archive file read in-process through its index (made once, when
// the archive is first reached) and streams that read entries forward in archive order. It is
// read-only: every writing call is refused with WriteProtected. Files opened by a program (the
// viewer) keep what they have read in an unnamed temporary file, so going back costs no second
// pass over a compressed archive; files opened by a copy read once from the start.
#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>

#include "pc/dos/archive_index.h"
#include "pc/dos/dos_parts.h"
#include "pc/dos/paths.h"
#include "pc/dos/volume.h"

namespace pc::dos {
namespace {

constexpr size_t kIdleStreams = 2;

class ArchiveVolume;

// An unnamed temporary file where a file opened for random reading keeps what it has read, made
// only where the disk has room for all of the file's `size` bytes and some to spare, so keeping
// never fills the disk; -1 without one (going back then reads the entry again).
int MakeSpool(uint64_t size) {
  constexpr uint64_t kSpare = 64ull << 20;
  const char* dirs[] = {std::getenv("TMPDIR"), "/tmp", "/var/tmp"};
  for (const char* dir : dirs) {
    if (!dir || !*dir) continue;
    const int fd = ::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) continue;
    struct statvfs disk{};
    if (fstatvfs(fd, &disk) == 0 && static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize >= size + kSpare) return fd;
    ::close(fd);
    return -1;
  }
  return size <= kSpare ? memfd_create("kl-archive-entry", MFD_CLOEXEC) : -1;
}

class ArchiveVolume final : public Volume, public std::enable_shared_from_this<ArchiveVolume> {
 public:
  ArchiveVolume(std::shared_ptr<const ArchiveSource> source, ArchiveIndex index, uint64_t device,
                uint64_t generation)
      : source_(std::move(source)), index_(std::move(index)), device_(device), generation_(generation) {}

  Result<VolumeEntry> EntryOf(VolumeNode node) override {
    if (node >= index_.Nodes.size()) return {{}, Error::FileNotFound};
    VolumeEntry e;
    e.Node = node;
    e.HostName = index_.Nodes[node].Name;
    const int64_t followed = index_.Follow(static_cast<uint32_t>(node));
    const ArchiveNode& own = index_.Nodes[node];
    e.Link = own.Kind == ArchiveKind::Link;
    if (followed < 0) {
      // A link to nothing, or out of the archive: shown as an empty file, never followed.
      e.Kind = EntryKind::Other;
      e.MTime = own.MTime;
      e.Mode = own.Mode;
      return {e, Error::None};
    }
    const ArchiveNode& n = index_.Nodes[static_cast<size_t>(followed)];
    const bool link = own.Kind == ArchiveKind::Link;
    e.Kind = n.Kind == ArchiveKind::Directory ? (link ? EntryKind::LinkedDirectory : EntryKind::Directory)
             : n.Kind == ArchiveKind::File    ? EntryKind::File
                                              : EntryKind::Other;
    e.Size = n.Kind == ArchiveKind::File ? n.Size : 0;
    e.MTime = n.MTime;
    e.Mode = n.Mode;
    return {e, Error::None};
  }

  Result<std::vector<VolumeEntry>> List(VolumeNode dir) override {
    const int64_t d = Directory(dir);
    if (d < 0) return {{}, Error::PathNotFound};
    std::vector<VolumeEntry> out;
    const auto& children = index_.Nodes[static_cast<size_t>(d)].Children;
    out.reserve(children.size());
    for (const uint32_t child : children) out.push_back(EntryOf(child).Value);
    return {std::move(out), Error::None};
  }

  Result<VolumeNode> Child(VolumeNode dir, std::string_view hostName) override {
    const int64_t d = Directory(dir);
    if (d < 0) return {0, Error::PathNotFound};
    const int64_t child = index_.Child(static_cast<uint32_t>(d), hostName);
    if (child < 0) return {0, Error::FileNotFound};
    return {static_cast<VolumeNode>(child), Error::None};
  }

  VolumeNode Parent(VolumeNode node) override {
    return node < index_.Nodes.size() ? index_.Nodes[node].Parent : kVolumeRoot;
  }

  Result<std::unique_ptr<VolumeFile>> Open(VolumeNode file, bool sequential) override;

  Result<std::string> LinkTarget(VolumeNode node) override {
    if (node >= index_.Nodes.size() || index_.Nodes[node].Kind != ArchiveKind::Link) return {{}, Error::InvalidFunction};
    return {index_.Nodes[node].LinkTarget, Error::None};
  }

  std::pair<uint64_t, uint64_t> Identity(VolumeNode node) override {
    const int64_t followed = node < index_.Nodes.size() ? index_.Follow(static_cast<uint32_t>(node)) : -1;
    return {device_, static_cast<uint64_t>(followed < 0 ? node : static_cast<uint64_t>(followed)) + 1};
  }
  uint64_t Generation() override { return generation_; }
  uint64_t TotalBytes() override { return index_.UnpackedBytes; }
  uint64_t FreeBytes() override { return 0; }
  bool ReadsInOrder() override { return true; }

  // A stream for reading header `entry`: the idle one nearest before it, else a new one.
  std::unique_ptr<ArchiveStream> TakeStream(int64_t entry) {
    std::lock_guard lock(lock_);
    size_t best = idle_.size();
    for (size_t i = 0; i < idle_.size(); ++i) {
      if (idle_[i]->Entry() < entry && (best == idle_.size() || idle_[i]->Entry() > idle_[best]->Entry()))
        best = i;
    }
    if (best == idle_.size()) return std::make_unique<ArchiveStream>(source_);
    auto stream = std::move(idle_[best]);
    idle_.erase(idle_.begin() + static_cast<long>(best));
    return stream;
  }
  void GiveBack(std::unique_ptr<ArchiveStream> stream) {
    std::lock_guard lock(lock_);
    if (idle_.size() >= kIdleStreams) idle_.erase(idle_.begin());
    idle_.push_back(std::move(stream));
  }

 private:
  // The directory a node is, links followed; -1 when it is none.
  int64_t Directory(VolumeNode node) const {
    if (node >= index_.Nodes.size()) return -1;
    const int64_t d = index_.Follow(static_cast<uint32_t>(node));
    if (d < 0 || index_.Nodes[static_cast<size_t>(d)].Kind != ArchiveKind::Directory) return -1;
    return d;
  }

  std::shared_ptr<const ArchiveSource> source_;
  ArchiveIndex index_;
  uint64_t device_ = 0;
  uint64_t generation_ = 0;
  std::mutex lock_;
  std::vector<std::unique_ptr<ArchiveStream>> idle_;
};

class ArchiveFile final : public VolumeFile {
 public:
  ArchiveFile(std::shared_ptr<ArchiveVolume> volume, const ArchiveNode& node, uint64_t id,
              std::pair<uint64_t, uint64_t> identity, bool sequential)
      : volume_(std::move(volume)), entry_(node.Entry), entryKey_(node.EntryKey), size_(node.Size), mtime_(node.MTime),
        mode_(node.Mode), identity_(identity) {
    (void)id;
    if (!sequential) spool_ = MakeSpool(size_);
  }
  ~ArchiveFile() override {
    if (stream_ && !failed_) volume_->GiveBack(std::move(stream_));
    if (spool_ >= 0) ::close(spool_);
  }

  int64_t Read(void* buffer, size_t count) override {
    if (position_ >= size_ || count == 0) return 0;
    count = static_cast<size_t>(std::min<uint64_t>(count, size_ - position_));
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    if (position_ < spooled_) {
      // What was read before comes from the spool.
      const size_t n = static_cast<size_t>(std::min<uint64_t>(count, spooled_ - position_));
      const ssize_t got = pread(spool_, out, n, static_cast<off_t>(position_));
      if (got <= 0) return -1;
      position_ += static_cast<uint64_t>(got);
      done = static_cast<size_t>(got);
    }
    while (done < count) {
      if (!Reach(position_)) return done > 0 ? static_cast<int64_t>(done) : -1;
      const int64_t got = stream_->Read(out + done, count - done);
      if (got < 0) {
        failed_ = true;
        return done > 0 ? static_cast<int64_t>(done) : -1;
      }
      if (got == 0) break;
      Keep(out + done, static_cast<size_t>(got));
      position_ += static_cast<uint64_t>(got);
      done += static_cast<size_t>(got);
      // The last bytes: the entry must end there as the library sees it (no bad checksum, no
      // data beyond), or they are a read error too.
      if (position_ == size_ && !stream_->EndsClean()) {
        failed_ = true;
        return -1;
      }
    }
    return static_cast<int64_t>(done);
  }
  bool Seek(uint64_t position) override {
    position_ = position;
    return true;
  }
  uint64_t Position() const override { return position_; }
  uint64_t HoleAhead() override {
    if (position_ >= size_ || position_ < spooled_ || !Reach(position_)) return 0;
    const int64_t hole = stream_->HoleAhead();
    if (hole < 0) failed_ = true;
    return hole > 0 ? std::min<uint64_t>(static_cast<uint64_t>(hole), size_ - position_) : 0;
  }
  uint64_t DataAhead() override {
    if (position_ >= size_ || position_ < spooled_ || !Reach(position_)) return UINT64_MAX;
    const uint64_t data = stream_->DataAhead();
    return data == 0 ? UINT64_MAX : data;  // nothing known: no limit (a read error shows in the read)
  }
  uint64_t Size() const override { return size_; }
  int64_t MTime() const override { return mtime_; }
  uint32_t Mode() const override { return mode_; }
  std::pair<uint64_t, uint64_t> Identity() const override { return identity_; }

 private:
  // The stream at `target` of the entry: forward by reading on (kept in the spool) and passing
  // over holes, back by reading the entry again.
  bool Reach(uint64_t target) {
    if (failed_) {  // tried again from the entry's start on a fresh stream
      stream_.reset();
      failed_ = false;
    }
    if (!stream_ || stream_->Entry() != entry_ || stream_->Position() > target) {
      if (!stream_) stream_ = volume_->TakeStream(entry_);
      if (!stream_->Seek(entry_, size_, entryKey_)) {
        failed_ = true;
        return false;
      }
    }
    std::array<char, 65536> skip;
    while (stream_->Position() < target) {
      const int64_t hole = stream_->HoleAhead();
      if (hole < 0) {
        failed_ = true;
        return false;
      }
      if (hole > 0) {
        const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(hole), target - stream_->Position());
        // The spool grows by the hole without writing it.
        if (spool_ >= 0 && stream_->Position() == spooled_ && ftruncate(spool_, static_cast<off_t>(spooled_ + n)) == 0)
          spooled_ += n;
        stream_->SkipHole(n);
        continue;
      }
      const size_t n = static_cast<size_t>(std::min<uint64_t>(skip.size(), target - stream_->Position()));
      const int64_t got = stream_->Read(skip.data(), n);
      if (got <= 0) {
        failed_ = got < 0;
        return false;
      }
      Keep(skip.data(), static_cast<size_t>(got));
    }
    return true;
  }
  // Appends what the stream gave at the spool's end to the spool.
  void Keep(const void* data, size_t n) {
    if (spool_ < 0 || n == 0 || stream_->Position() - n != spooled_) return;
    if (pwrite(spool_, data, n, static_cast<off_t>(spooled_)) == static_cast<ssize_t>(n)) spooled_ += n;
  }

  std::shared_ptr<ArchiveVolume> volume_;
  int64_t entry_ = -1;
  uint64_t entryKey_ = 0;
  uint64_t size_ = 0;
  int64_t mtime_ = 0;
  uint32_t mode_ = 0;
  std::pair<uint64_t, uint64_t> identity_;
  std::unique_ptr<ArchiveStream> stream_;
  uint64_t position_ = 0;
  int spool_ = -1;
  uint64_t spooled_ = 0;
  bool failed_ = false;
};

Result<std::unique_ptr<VolumeFile>> ArchiveVolume::Open(VolumeNode file, bool sequential) {
  if (file >= index_.Nodes.size()) return {nullptr, Error::FileNotFound};
  const int64_t followed = index_.Follow(static_cast<uint32_t>(file));
  if (followed < 0) return {nullptr, Error::FileNotFound};
  const ArchiveNode& n = index_.Nodes[static_cast<size_t>(followed)];
  if (n.Kind != ArchiveKind::File) return {nullptr, Error::AccessDenied};
  return {std::make_unique<ArchiveFile>(shared_from_this(), n, static_cast<uint64_t>(followed),
                                        Identity(file), sequential),
          Error::None};
}

// The session's private TEMP on the host, where the programs of a session keep the indexes they
// made for one another; empty when there is none that only this user can reach.
std::string IndexCacheDir() {
  const auto temp = GetEnv("TEMP");
  if (!temp) return {};
  const auto host = HostPath(*temp);
  if (!host.Ok()) return {};
  struct stat st{};
  if (stat(host.Value.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0)
    return {};
  return host.Value;
}

// What names one state of one archive file: its path, device, inode, size and time.
std::string IndexKey(const std::string& hostPath, const struct stat& st) {
  return hostPath + '\0' + std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino) + ':' +
         std::to_string(st.st_size) + ':' + std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec);
}

std::string IndexFile(const std::string& dir, const std::string& key) {
  char name[40];
  snprintf(name, sizeof name, "/archive-%016zx.idx", std::hash<std::string>{}(key));
  return dir + name;
}

// The index another program of the session made of this state of the archive.
std::optional<ArchiveIndex> LoadIndex(const std::string& dir, const std::string& key) {
  if (dir.empty()) return std::nullopt;
  const int fd = ::open(IndexFile(dir, key).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buf[65536];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<size_t>(n));
  ::close(fd);
  if (bytes.size() < key.size() + 1 || bytes.compare(0, key.size() + 1, key + '\n') != 0) return std::nullopt;
  return ParseArchiveIndex(std::string_view(bytes).substr(key.size() + 1));
}

// Leaves the index for the session's other programs: written whole under a temporary name,
// then named.
void SaveIndex(const std::string& dir, const std::string& key, const ArchiveIndex& index) {
  if (dir.empty()) return;
  const std::string path = IndexFile(dir, key);
  const std::string temp = path + "." + std::to_string(getpid());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  const std::string bytes = key + '\n' + SerializeArchiveIndex(index);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  if (done != bytes.size() || rename(temp.c_str(), path.c_str()) != 0) unlink(temp.c_str());
}

// The progress hook of this process's indexing.
ArchiveProgress& ProgressHook() { return Dos().ArchiveProgressHook; }

}  // namespace

void SetArchiveProgress(std::function<bool(uint64_t, uint64_t)> progress) { ProgressHook() = std::move(progress); }

namespace {

// A device number no host file system has (the top bit set), one per archive.
uint64_t ArchiveDevice(uint64_t a, uint64_t b) { return (uint64_t{1} << 63) | ((a * 0x9E3779B97F4A7C15ull) ^ b) >> 1; }

// The archive volume over a source: its index taken from the session's TEMP where another
// program of the session left it under `key`, else made (and left there). mtime: of the
// directories the archive has no entry of; stopped: whether a failed indexing was stopped by
// the source itself (Esc while an archive inside an archive was read ahead).
Result<std::shared_ptr<Volume>> IndexedVolume(std::shared_ptr<const ArchiveSource> source, const std::string& key,
                                              int64_t mtime, uint64_t device, uint64_t generation,
                                              const std::function<bool()>& stopped = {}) {
  const std::string cacheDir = IndexCacheDir();
  BuiltIndex built;
  if (auto cached = LoadIndex(cacheDir, key)) {
    built.Index = std::move(*cached);
  } else {
    built = BuildArchiveIndex(source, ProgressHook());
    if (built.Err != ArchiveError::None && stopped && stopped()) built.Err = ArchiveError::Cancelled;
    if (built.Err == ArchiveError::None) SaveIndex(cacheDir, key, built.Index);
  }
  switch (built.Err) {
    case ArchiveError::None:
      break;
    case ArchiveError::Damaged:
      return {nullptr, Error::ReadFault};
    case ArchiveError::Cancelled:
      return {nullptr, Error::GeneralFailure};
    default:
      return {nullptr, Error::InvalidFunction};
  }
  for (ArchiveNode& n : built.Index.Nodes)
    if (n.Kind == ArchiveKind::Directory && n.MTime == 0) n.MTime = mtime;
  return {std::make_shared<ArchiveVolume>(std::move(source), std::move(built.Index), device, generation), Error::None};
}

// The bytes of a file of a volume as the source of an archive inside it: read through the file
// opened for random reading, whose spool keeps what was read, so the inner formats that seek
// (zip, 7z, iso: their directory at the end) read it back without another pass over the outer
// archive. A read far ahead goes forward in steps, asking the progress hook between them, so Esc
// stops it.
class EntrySource final : public ArchiveSource {
 public:
  explicit EntrySource(std::unique_ptr<VolumeFile> file) : file_(std::move(file)), size_(file_->Size()) {}
  uint64_t Size() const override { return size_; }
  int64_t ReadAt(uint64_t offset, void* buffer, size_t count) const override {
    constexpr size_t kStep = 1 << 20;
    std::lock_guard lock(lock_);
    while (offset > reached_ + kStep && reached_ < size_) {
      if (const ArchiveProgress& hook = ProgressHook(); hook && !hook(reached_, size_)) {
        stopped_ = true;
        return -1;
      }
      step_.resize(kStep);
      if (!file_->Seek(reached_)) return -1;
      const int64_t n = file_->Read(step_.data(), kStep);
      if (n <= 0) return n < 0 ? -1 : 0;
      reached_ += static_cast<uint64_t>(n);
    }
    if (!file_->Seek(offset)) return -1;
    const int64_t n = file_->Read(buffer, count);
    if (n > 0) reached_ = std::max(reached_, offset + static_cast<uint64_t>(n));
    return n;
  }
  bool Stopped() const {
    std::lock_guard lock(lock_);
    return stopped_;
  }

 private:
  mutable std::mutex lock_;
  std::unique_ptr<VolumeFile> file_;
  uint64_t size_ = 0;
  mutable uint64_t reached_ = 0;  // what was read of the file so far (kept in its spool)
  mutable bool stopped_ = false;
  mutable std::vector<char> step_;
};

// Whether the first bytes of an open volume file look like an archive libarchive knows.
bool HeadIsArchive(VolumeFile& file) {
  std::vector<uint8_t> head(64 * 1024);
  if (!file.Seek(0)) return false;
  const int64_t n = file.Read(head.data(), head.size());
  file.Seek(0);
  if (n <= 0) return false;
  head.resize(static_cast<size_t>(n));
  return HeadLooksLikeArchive(head);
}

}  // namespace

Result<std::shared_ptr<Volume>> OpenArchiveVolume(const std::string& hostPath) {
  const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return {nullptr, errno == ENOENT ? Error::FileNotFound : Error::AccessDenied};
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return {nullptr, Error::InvalidFunction};
  }
  // Made once per session for each state of the archive: the programs after this one (the
  // viewer, the panel program after a command) take it from TEMP.
  const uint64_t generation = static_cast<uint64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  return IndexedVolume(ArchiveFileSource(fd), IndexKey(hostPath, st), st.st_mtim.tv_sec,
                       ArchiveDevice(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)), generation);
}

bool LooksLikeArchiveIn(Volume& volume, VolumeNode file) {
  const auto entry = volume.EntryOf(file);
  return entry.Ok() && entry.Value.Kind == EntryKind::File && LooksLikeArchiveName(entry.Value.HostName);
}

Result<std::shared_ptr<Volume>> OpenArchiveVolumeIn(const std::shared_ptr<Volume>& outer, VolumeNode file,
                                                    const std::string& hostPath) {
  const auto entry = outer->EntryOf(file);
  if (!entry.Ok() || entry.Value.Kind != EntryKind::File) return {nullptr, Error::InvalidFunction};
  auto opened = outer->Open(file, false);
  if (!opened.Ok()) return {nullptr, Error::InvalidFunction};
  // A plain file is told by its first bytes: an archive's look-up (a zip's directory at the
  // end) would read all of it through the outer archive.
  if (!LooksLikeArchiveName(entry.Value.HostName) && !HeadIsArchive(*opened.Value)) return {nullptr, Error::InvalidFunction};
  const auto source = std::make_shared<EntrySource>(std::move(opened.Value));
  const auto [dev, ino] = outer->Identity(file);
  const std::string key = hostPath + '\0' + "in " + std::to_string(dev) + ':' + std::to_string(ino) + ':' +
                          std::to_string(outer->Generation()) + ':' + std::to_string(entry.Value.Size) + ':' +
                          std::to_string(entry.Value.MTime);
  return IndexedVolume(source, key, entry.Value.MTime, ArchiveDevice(dev, ino), outer->Generation(),
                       [&] { return source->Stopped(); });
}

}  // namespace pc::dos
