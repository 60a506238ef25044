// Where this process's volumes come from: drives mounted with MountVolume, drives mapped to an
// archive file, and archives a path goes through, each kept while its file is unchanged (an
// archive is indexed once, not per call); and the DOS names of a volume's directories, given
// through the session's alias registry like those of host directories.
#include <sys/stat.h>

#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

#include "pc/codepage.h"
#include "pc/dos/archive_index.h"
#include "pc/dos/directory_table.h"
#include "pc/dos/dos_parts.h"
#include "pc/dos/host_volume.h"
#include "pc/dos/names.h"
#include "pc/dos/paths.h"
#include "pc/dos/volume.h"
#include "pc/machine.h"

namespace pc::dos {
namespace {

constexpr size_t kKeptArchives = 8;
constexpr size_t kKeptTables = 256;
constexpr const char kMountedRoot[] = ":volume";

Volumes& TheVolumes() { return Dos().VolumeTables; }

}  // namespace

bool MountVolume(char letter, std::shared_ptr<Volume> volume, std::string_view label) {
  const char upper = static_cast<char>(CodePageUpper(static_cast<uint8_t>(letter)));
  if (upper < 'A' || upper > 'Z' || !volume) return false;
  const auto drive = static_cast<uint8_t>(upper - 'A');
  {
    std::lock_guard lock(TheVolumes().Lock);
    TheVolumes().Mounted[drive] = std::move(volume);
  }
  DriveSlot& slot = M().Host().Drives[drive];
  slot = DriveSlot{};
  slot.Mapped = 1;
  std::memcpy(slot.Root, kMountedRoot, sizeof kMountedRoot);
  const std::string cp = Utf8ToCodePage(label, '_').value_or("").substr(0, 11);
  std::memcpy(slot.Label, cp.data(), cp.size());
  return true;
}

Result<std::shared_ptr<Volume>> MountedVolume(uint8_t drive) {
  if (!DriveMapped(drive)) return {nullptr, Error::InvalidDrive};
  {
    std::lock_guard lock(TheVolumes().Lock);
    if (const auto& v = TheVolumes().Mounted[drive]; v && DriveRoot(drive) == kMountedRoot) return {v, Error::None};
  }
  const std::string root = DriveRoot(drive);
  if (root.empty() || root[0] != '/' || !host::IsRegularFile(root))
    return {nullptr, Error::InvalidFunction};
  return ArchiveVolumeAt(root);
}

Result<std::shared_ptr<Volume>> ArchiveVolumeAt(const std::string& hostPath) {
  struct stat st{};
  if (!host::Stat(hostPath, st)) return {nullptr, Error::FileNotFound};
  if (!S_ISREG(st.st_mode)) return {nullptr, Error::InvalidFunction};
  const uint64_t mtimeNs = static_cast<uint64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  auto& v = TheVolumes();
  {
    std::lock_guard lock(v.Lock);
    if (const auto it = v.Archives.find(hostPath); it != v.Archives.end()) {
      const KnownArchive& k = it->second;
      if (k.Dev == st.st_dev && k.Ino == st.st_ino && k.Size == static_cast<uint64_t>(st.st_size) &&
          k.MtimeNs == mtimeNs)
        return {k.Vol, k.Err};
    }
  }
  // Indexing may take long: no lock held meanwhile.
  auto opened = OpenArchiveVolume(hostPath);
  std::lock_guard lock(v.Lock);
  if (opened.Err != Error::GeneralFailure) {  // a stopped indexing is tried again next time
    if (v.Archives.size() >= kKeptArchives) v.Archives.clear();
    v.Archives[hostPath] = KnownArchive{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                                        static_cast<uint64_t>(st.st_size), mtimeNs, opened.Value, opened.Err};
  }
  return opened;
}

Result<std::shared_ptr<Volume>> ArchiveVolumeIn(const std::shared_ptr<Volume>& outer, VolumeNode file,
                                                const std::string& hostPath) {
  const auto [dev, ino] = outer->Identity(file);
  const std::array<uint64_t, 3> key{dev, ino, outer->Generation()};
  auto& v = TheVolumes();
  {
    std::lock_guard lock(v.Lock);
    if (const auto it = v.Nested.find(key); it != v.Nested.end()) return {it->second.Vol, it->second.Err};
  }
  auto opened = OpenArchiveVolumeIn(outer, file, hostPath);
  std::lock_guard lock(v.Lock);
  if (opened.Err != Error::GeneralFailure) {
    if (v.Nested.size() >= kKeptArchives) v.Nested.clear();
    v.Nested[key] = KnownArchive{dev, ino, 0, 0, opened.Value, opened.Err};
  }
  return opened;
}

bool LooksLikeArchive(std::string_view dosPath) {
  Activity();
  const auto r = Resolve(dosPath, LastComponent::MustExist);
  if (!r.Ok() || r.Value.Dos.empty()) return false;
  if (r.Value.Vol) return LooksLikeArchiveIn(*r.Value.Vol, r.Value.Node);
  return LooksLikeArchiveFile(r.Value.Host);
}

bool LooksLikeArchiveFile(const std::string& hostPath) {
  if (!host::IsRegularFile(hostPath)) return false;
  if (LooksLikeArchiveName(hostPath.substr(hostPath.rfind('/') + 1))) return true;
  // Else its first bytes: an archive libarchive knows (cut short there, so perhaps "damaged").
  std::vector<uint8_t> head = host::ReadHead(hostPath, 64 * 1024);
  if (head.empty()) return false;
  return HeadLooksLikeArchive(head);
}

bool IsWriteProtected(std::string_view dosPath) {
  Activity();
  const auto r = Resolve(dosPath, LastComponent::Directory);
  return r.Ok() && r.Value.Vol && r.Value.Vol->ReadOnly();
}

Status OpenArchive(std::string_view dosPath) {
  Activity();
  const auto r = Resolve(dosPath, LastComponent::Directory);
  if (r.Ok()) return r.Value.Vol ? Error::None : Error::InvalidFunction;
  return r.Err == Error::ReadFault || r.Err == Error::GeneralFailure ? r.Err : Error::InvalidFunction;
}

void ForgetVolumes() {
  std::lock_guard lock(TheVolumes().Lock);
  TheVolumes().Archives.clear();
  TheVolumes().Nested.clear();
  TheVolumes().Tables.clear();
  for (auto& m : TheVolumes().Mounted) m.reset();
}

std::shared_ptr<const DirectoryTable> VolumeTable(Volume& volume, VolumeNode dir) {
  const auto [dev, ino] = volume.Identity(dir);
  const std::array<uint64_t, 3> key{dev, ino, volume.Generation()};
  auto& v = TheVolumes();
  // A writable kind's directories change under their identity: listed and named each time (the
  // registry keeps every alias given, so names do not move).
  if (!volume.ReadOnly()) {
    auto listed = volume.List(dir);
    if (!listed.Ok()) return nullptr;
    std::vector<std::string> names;
    for (VolumeEntry& e : listed.Value) names.push_back(std::move(e.HostName));
    return NamedTable(dev, ino, volume.Generation(), std::move(names));
  }
  {
    std::lock_guard lock(v.Lock);
    if (const auto it = v.Tables.find(key); it != v.Tables.end()) {
      if (!IsCurrent(*it->second)) {
        // Another program gave names here since: named again, for searches still walking
        // the old table a new one.
        auto renamed = std::make_shared<DirectoryTable>(*it->second);
        NameAgain(*renamed);
        it->second = renamed;
      }
      return it->second;
    }
  }
  auto listed = volume.List(dir);
  if (!listed.Ok()) return nullptr;
  std::vector<std::string> names;
  names.reserve(listed.Value.size());
  for (VolumeEntry& e : listed.Value) names.push_back(std::move(e.HostName));
  auto table = NamedTable(dev, ino, volume.Generation(), std::move(names));
  std::lock_guard lock(v.Lock);
  if (v.Tables.size() >= kKeptTables) v.Tables.clear();
  v.Tables[key] = table;
  return table;
}

}  // namespace pc::dos
