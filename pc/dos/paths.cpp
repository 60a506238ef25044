// DOS paths over the host: parsing, normalisation and look-up component by component, the
// current directory (function 3Bh), and the two directions the launcher needs: the host path of
// a DOS path and the DOS form of a host path. ".." is applied to the DOS components before any
// look-up, so no path climbs above its drive's root; symbolic links inside are followed by the
// host as usual.
#include "pc/dos/paths.h"

#include <sys/stat.h>

#include <array>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "pc/codepage.h"
#include "pc/dos/directory_table.h"
#include "pc/dos/host_volume.h"
#include "pc/dos/dos_parts.h"
#include "pc/dos/names.h"
#include "pc/machine.h"

namespace pc::dos {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

Pins& ThePins() { return Dos().PinnedDirs; }

std::string_view CurrentDirView(uint8_t drive) {
  const auto& slot = M().Host().Drives[drive];
  return std::string_view(slot.CurrentDir, strnlen(slot.CurrentDir, sizeof slot.CurrentDir));
}

std::string CurrentDirField(uint8_t drive) { return std::string(CurrentDirView(drive)); }

// The drive's host root as DriveRoot gives it, without a copy.
std::string_view DriveRootView(uint8_t drive) {
  if (!DriveMapped(drive)) return {};
  const auto& slot = M().Host().Drives[drive];
  return std::string_view(slot.Root, strnlen(slot.Root, sizeof slot.Root));
}

// Appends a name to a host directory in place (JoinHost's result).
void AppendHost(std::string& dir, std::string_view name) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  dir += name;
}

// `out` (when given) takes the directory's stat, for the look-up that follows in it.
bool IsDirectory(const std::string& host, struct stat* out = nullptr) { return host::IsDirectory(host, out); }

std::optional<std::string> PinnedHost(uint8_t drive, struct stat* st = nullptr) {
  std::string host;
  {
    std::lock_guard lock(ThePins().Lock);
    const auto& pin = ThePins().Drives[drive];
    if (pin.Host.empty() || pin.Dos != CurrentDirView(drive) || pin.Root != DriveRootView(drive)) return std::nullopt;
    host = pin.Host;
  }
  if (!IsDirectory(host, st)) return std::nullopt;
  return host;
}

void Pin(uint8_t drive, std::string dos, std::string host) {
  std::lock_guard lock(ThePins().Lock);
  ThePins().Drives[drive] = {DriveRoot(drive), std::move(dos), std::move(host)};
}

std::vector<std::string> SplitDos(std::string_view s) {
  std::vector<std::string> out;
  size_t parts = 0;
  for (size_t k = 0; k < s.size(); ++k) parts += !IsSeparator(s[k]) && (k == 0 || IsSeparator(s[k - 1]));
  out.reserve(parts);
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsSeparator(s[i])) ++i;
    size_t end = i;
    while (end < s.size() && !IsSeparator(s[end])) ++end;
    if (end > i) out.emplace_back(s.substr(i, end - i));
    i = end;
  }
  return out;
}

// Components of an absolute host path, "." dropped; nullopt when ".." appears (the caller then
// asks the host for the real path).
std::optional<std::vector<std::string>> SplitHost(std::string_view path) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') ++i;
    const size_t end = std::min(path.find('/', i), path.size());
    const std::string_view part = path.substr(i, end - i);
    i = end;
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    out.emplace_back(part);
  }
  return out;
}

constexpr size_t kMaxReached = 256;

ReachedDirs& Reached() { return Dos().Reached; }

std::string DosKey(uint8_t drive, const std::string& root, const std::vector<std::string>& parts, size_t count) {
  size_t size = 1 + root.size();
  for (size_t i = 0; i < count; ++i) size += 1 + parts[i].size();
  std::string key;
  key.reserve(size);
  key += static_cast<char>('A' + drive);
  key += root;
  for (size_t i = 0; i < count; ++i) {
    key += '\\';
    key += parts[i];
  }
  return key;
}

std::optional<ReachedDir> ReachedBy(std::unordered_map<std::string, ReachedDir> ReachedDirs::*map,
                                    const std::string& key, struct stat* out = nullptr) {
  ReachedDir dir;
  {
    std::lock_guard lock(Reached().Lock);
    const auto& m = Reached().*map;
    const auto it = m.find(key);
    if (it == m.end()) return std::nullopt;
    dir = it->second;
  }
  struct stat st{};
  if (!host::IsDirectory(dir.Host, &st) || st.st_dev != dir.Dev || st.st_ino != dir.Ino) {
    return std::nullopt;
  }
  if (out) *out = st;
  return dir;
}

void Remember(std::unordered_map<std::string, ReachedDir> ReachedDirs::*map, std::string key, ReachedDir dir) {
  std::lock_guard lock(Reached().Lock);
  auto& m = Reached().*map;
  if (m.size() >= kMaxReached) m.clear();
  m[std::move(key)] = std::move(dir);
}

// The entry a component names in hostDir (a DOS name, or a host name when byHostName), with the
// directory's table; Vanished: a registered alias whose host name is gone. `known`: hostDir's
// stat when the caller has just taken it.
NameLookup Lookup(const std::string& hostDir, std::string_view component,
                  std::shared_ptr<const DirectoryTable>& table, bool byHostName, NameEntry& entry,
                  const struct stat* known = nullptr) {
  table = TableOf(hostDir, known);
  if (!table) return NameLookup::Missing;
  if (!byHostName) return LookupName(*table, component, entry);
  const NameEntry* e = table->FindHost(component);
  if (!e || e->DosName.empty()) return NameLookup::Missing;
  entry = *e;
  return NameLookup::Found;
}

// The DOS form of host components below a drive root, when every one is listed.
std::optional<std::string> DosFormBelow(uint8_t drive, const std::string& root,
                                        const std::vector<std::string>& below) {
  std::string host = root;
  std::vector<std::string> dos;
  size_t first = 0;
  std::string parentKey;
  struct stat hostSt{};  // host's stat, when the reached directory's check has just taken it
  bool hostStKnown = false;
  if (below.size() >= 2) {
    parentKey = DosKey(drive, root, below, below.size() - 1);
    if (auto reached = ReachedBy(&ReachedDirs::ByHost, parentKey, &hostSt)) {
      host = std::move(reached->Host);
      dos = std::move(reached->Dos);
      first = below.size() - 1;
      hostStKnown = true;
    }
  }
  std::shared_ptr<const DirectoryTable> table;
  NameEntry e;
  for (size_t i = first; i < below.size(); ++i) {
    if (Lookup(host, below[i], table, true, e, hostStKnown ? &hostSt : nullptr) != NameLookup::Found) {
      return std::nullopt;
    }
    hostStKnown = false;
    if (i + 1 == below.size() && first == 0 && !parentKey.empty()) {
      Remember(&ReachedDirs::ByHost, parentKey, ReachedDir{host, dos, table->Dev, table->Ino});
    }
    dos.push_back(e.DosName);
    AppendHost(host, e.HostName);
  }
  std::string form = DosForm(drive, dos);
  if (form.size() > kMaxDosPath) return std::nullopt;
  return form;
}

std::optional<std::string> DosPathOfComponents(const std::vector<std::string>& parts) {
  int best = -1;
  size_t bestDepth = 0;
  std::vector<std::string> bestRoot;
  for (uint8_t d = 0; d < kDriveCount; ++d) {
    if (!DriveMapped(d)) continue;
    const auto rootParts = SplitHost(DriveRoot(d));
    if (!rootParts || rootParts->size() > parts.size()) continue;
    if (!std::equal(rootParts->begin(), rootParts->end(), parts.begin())) continue;
    if (best < 0 || rootParts->size() > bestDepth) {
      best = d;
      bestDepth = rootParts->size();
    }
  }
  if (best < 0) return std::nullopt;
  const std::vector<std::string> below(parts.begin() + static_cast<long>(bestDepth), parts.end());
  return DosFormBelow(static_cast<uint8_t>(best), DriveRoot(static_cast<uint8_t>(best)), below);
}

std::optional<std::vector<std::string>> RealParts(std::string_view hostPath) {
  const auto real = host::RealPath(std::string(hostPath));
  if (!real) return std::nullopt;
  return SplitHost(*real);
}

// The archive a file on the way is, entered like a directory (r.Host names the file; r.Vol and
// r.Node, when set, the file in a volume: an archive inside an archive). InvalidFunction: no
// archive (the caller's own error stands then).
Error EnterArchive(ResolvedPath& r) {
  auto volume = r.Vol ? ArchiveVolumeIn(r.Vol, r.Node, r.Host) : ArchiveVolumeAt(r.Host);
  if (!volume.Ok()) return volume.Err == Error::FileNotFound ? Error::InvalidFunction : volume.Err;
  r.Vol = std::move(volume.Value);
  r.Node = kVolumeRoot;
  return Error::None;
}

// One component of a path inside a volume: the entry it names in r.Node (a directory of r.Vol),
// as Resolve takes host components. `done`: a new last component was placed (nothing follows).
Error StepInVolume(ResolvedPath& r, std::string_view component, bool isLast, LastComponent last, bool& done) {
  auto table = VolumeTable(*r.Vol, r.Node);
  if (!table) {
    // A file on the way: an archive inside the archive goes on inside.
    if (const Error err = EnterArchive(r); err != Error::None) return err == Error::InvalidFunction ? Error::PathNotFound : err;
    table = VolumeTable(*r.Vol, r.Node);
    if (!table) return Error::PathNotFound;
  }
  NameEntry e;
  const NameLookup found = LookupName(*table, component, e);
  if (found == NameLookup::Found) {
    const auto child = r.Vol->Child(r.Node, e.HostName);
    if (!child.Ok()) return isLast && last != LastComponent::MayBeNew ? Error::FileNotFound : Error::PathNotFound;
    r.Node = child.Value;
    r.Dos.push_back(e.DosName);
    AppendHost(r.Host, e.HostName);
    return Error::None;
  }
  if (!isLast) return Error::PathNotFound;
  if (last != LastComponent::MayBeNew) return Error::FileNotFound;
  std::string dosName = e.DosName, hostName = e.HostName;
  if (found != NameLookup::Vanished) {
    dosName = FoldName(component);
    if (!IsValidDosName(dosName)) return Error::PathNotFound;
    hostName = NewHostName(dosName);
    if (table->FindHost(hostName)) return Error::AccessDenied;  // a case twin shown by its alias
  }
  r.Dos.push_back(std::move(dosName));
  AppendHost(r.Host, hostName);
  r.NewName = std::move(hostName);
  done = true;
  return Error::None;
}

bool IsVolumeDirectory(const ResolvedPath& r) {
  const auto status = r.Vol->EntryOf(r.Node);
  return status.Ok() && (status.Value.Kind == EntryKind::Directory || status.Value.Kind == EntryKind::LinkedDirectory);
}

}  // namespace

bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

Result<ParsedPath> ParseDosPath(std::string_view dosPath) {
  // DOS strings end at the first NUL.
  if (const size_t nul = dosPath.find('\0'); nul != std::string_view::npos) dosPath = dosPath.substr(0, nul);
  ParsedPath parsed;
  if (dosPath.size() > kMaxDosPath) return {parsed, Error::PathNotFound};
  parsed.Drive = DefaultDrive();
  if (dosPath.size() >= 2 && dosPath[1] == ':') {
    const auto letter = CodePageUpper(static_cast<uint8_t>(dosPath[0]));
    if (letter < 'A' || letter > 'Z') return {parsed, Error::PathNotFound};
    parsed.Drive = static_cast<uint8_t>(letter - 'A');
    dosPath.remove_prefix(2);
  }
  if (!DriveMapped(parsed.Drive)) return {parsed, Error::PathNotFound};
  parsed.Absolute = !dosPath.empty() && IsSeparator(dosPath[0]);
  parsed.Components = SplitDos(dosPath);
  return {std::move(parsed), Error::None};
}

std::vector<std::string> Normalize(std::vector<std::string> base, std::vector<std::string> typed) {
  base.reserve(base.size() + typed.size());
  for (auto& part : typed) {
    if (part == ".") continue;
    if (part == "..") {
      if (!base.empty()) base.pop_back();
      continue;
    }
    base.push_back(std::move(part));
  }
  return base;
}

std::vector<std::string> CurrentComponents(uint8_t drive) {
  if (!DriveMapped(drive)) return {};
  const auto& slot = M().Host().Drives[drive];
  return SplitDos(std::string_view(slot.CurrentDir, strnlen(slot.CurrentDir, sizeof slot.CurrentDir)));
}

std::string DosForm(uint8_t drive, const std::vector<std::string>& components) {
  std::string out = std::string(1, static_cast<char>('A' + drive)) + ":\\";
  for (size_t i = 0; i < components.size(); ++i) {
    if (i > 0) out += '\\';
    out += components[i];
  }
  return out;
}

namespace {

// A resolution under way: the path so far (r), the components still to look up (parts[i..]),
// and what the steps on the way have learnt.
struct Walk {
  ResolvedPath r;
  std::vector<std::string> current;  // the drive's current directory
  std::vector<std::string> parts;    // the whole path from the root, "." and ".." applied
  bool inCurrent = false;            // the path lies inside the current directory
  size_t first = 0;                  // the first component still to look up
  size_t fromCurrent = 0;            // where the start from the current directory left off
  // r.Host's stat where a check on the way has just taken it: the look-up in it needs no other.
  struct stat hostSt{};
  bool hostStKnown = false;
};

bool TooLong(const ResolvedPath& r) { return DosForm(r.Drive, r.Dos).size() > kMaxDosPath; }

// The drive, the components from its root, and where the look-ups start: the host directory
// the current directory stands for, or the root (a volume's, for a drive of another kind).
Error StartWalk(Walk& w, std::string_view dosPath) {
  auto parsed = ParseDosPath(dosPath);
  if (!parsed.Ok()) return parsed.Err;
  ResolvedPath& r = w.r;
  r.Drive = parsed.Value.Drive;
  r.Root = DriveRoot(r.Drive);
  w.current = CurrentComponents(r.Drive);
  w.parts = Normalize(parsed.Value.Absolute ? std::vector<std::string>{} : w.current,
                      std::move(parsed.Value.Components));
  // A path inside the current directory starts from the host directory it stands for.
  w.inCurrent = !w.current.empty() && w.parts.size() >= w.current.size() &&
                std::equal(w.current.begin(), w.current.end(), w.parts.begin(),
                           [](const std::string& a, const std::string& b) { return SameName(a, b); });
  if (w.inCurrent) {
    if (auto pinned = PinnedHost(r.Drive, &w.hostSt)) {
      r.Host = std::move(*pinned);
      r.Dos.reserve(w.parts.size());
      r.Dos.assign(w.current.begin(), w.current.end());
      w.first = w.current.size();
      w.hostStKnown = true;
    }
  }
  if (w.first == 0) {
    r.Host = r.Root;
    // A drive of another kind, or mapped to an archive file.
    if (auto volume = MountedVolume(r.Drive); volume.Ok()) {
      r.Vol = std::move(volume.Value);
    } else if (volume.Err == Error::ReadFault || volume.Err == Error::GeneralFailure) {
      return volume.Err;
    }
  }
  w.fromCurrent = w.first;
  return Error::None;
}

// A directory on the way reached lately, the whole path or its parent, saves the look-ups.
void SkipReached(Walk& w) {
  for (size_t k = w.parts.size(); k > w.first && k + 2 > w.parts.size(); --k) {
    struct stat reachedSt{};
    if (auto reached = ReachedBy(&ReachedDirs::ByDos, DosKey(w.r.Drive, w.r.Root, w.parts, k), &reachedSt)) {
      w.r.Host = std::move(reached->Host);
      w.r.Dos = std::move(reached->Dos);
      w.first = k;
      w.hostSt = reachedSt;
      w.hostStKnown = true;
      break;
    }
  }
}

// A last component that names nothing in the host directory r.Host: the entry it would make.
// The alias of a name that is gone still means that name: a file made under it gets it back.
Error PlaceNewOnHost(ResolvedPath& r, std::string_view component, NameLookup found, const NameEntry& e) {
  if (found == NameLookup::Vanished) {
    r.Dos.push_back(e.DosName);
    AppendHost(r.Host, e.HostName);
    return TooLong(r) ? Error::PathNotFound : Error::None;
  }
  const std::string name = FoldName(component);
  if (!IsValidDosName(name)) return Error::PathNotFound;
  // The host form may already be taken by an entry DOS shows under an alias (a case twin):
  // that entry is not this new name, and must not be overwritten in its place.
  std::string newHost = JoinHost(r.Host, NewHostName(name));
  if (host::Exists(newHost)) return Error::AccessDenied;
  r.Dos.push_back(name);
  r.Host = std::move(newHost);
  return TooLong(r) ? Error::PathNotFound : Error::None;
}

// One component w.parts[i] looked up in the host directory r.Host. `again`: it went into an
// archive on the way, and the same component is to be looked up in it; `done`: a new last
// component was placed (nothing follows).
Error StepOnHost(Walk& w, size_t i, LastComponent last, std::shared_ptr<const DirectoryTable>& table,
                 bool& again, bool& done) {
  ResolvedPath& r = w.r;
  const bool isLast = i + 1 == w.parts.size();
  NameEntry e;
  const NameLookup found = Lookup(r.Host, w.parts[i], table, false, e, w.hostStKnown ? &w.hostSt : nullptr);
  w.hostStKnown = false;
  if (!table && i > 0) {
    // No directory: a file on the way, which goes on inside when it is an archive.
    if (const Error err = EnterArchive(r); err != Error::InvalidFunction) {
      again = err == Error::None;
      return err;
    }
  }
  if (isLast && i > w.fromCurrent && i > w.first && table) {
    Remember(&ReachedDirs::ByDos, DosKey(r.Drive, r.Root, w.parts, i), ReachedDir{r.Host, r.Dos, table->Dev, table->Ino});
  }
  if (found == NameLookup::Found) {
    r.Dos.push_back(e.DosName);
    AppendHost(r.Host, e.HostName);
    if (w.inCurrent && i + 1 == w.current.size() && IsDirectory(r.Host, &w.hostSt)) {
      Pin(r.Drive, CurrentDirField(r.Drive), r.Host);
      w.hostStKnown = true;
    }
    return Error::None;
  }
  if (!table || !isLast) return Error::PathNotFound;
  if (last == LastComponent::MustExist) return Error::FileNotFound;
  done = true;
  return PlaceNewOnHost(r, w.parts[i], found, e);
}

// Every component looked up, from w.first on. `done`: a new last component was placed.
Error WalkComponents(Walk& w, LastComponent last, bool& done) {
  ResolvedPath& r = w.r;
  r.Dos.reserve(w.parts.size());
  std::shared_ptr<const DirectoryTable> table;
  for (size_t i = w.first; i < w.parts.size(); ++i) {
    const bool isLast = i + 1 == w.parts.size();
    if (HasWildcard(w.parts[i])) return isLast ? Error::FileNotFound : Error::PathNotFound;
    if (r.Vol) {
      if (const Error err = StepInVolume(r, w.parts[i], isLast, last, done); err != Error::None) return err;
      if (TooLong(r)) return Error::PathNotFound;
      if (done) return Error::None;
      continue;
    }
    bool again = false;
    if (const Error err = StepOnHost(w, i, last, table, again, done); err != Error::None || done) return err;
    if (again) --i;
  }
  return Error::None;
}

// The whole path looked up: whether it names an entry, and as a directory an archive it names.
Error FinishWalk(Walk& w, LastComponent last) {
  ResolvedPath& r = w.r;
  if (TooLong(r)) return Error::PathNotFound;
  if (r.Vol) {
    r.Exists = true;
    if (last == LastComponent::Directory && !IsVolumeDirectory(r)) {
      // An archive inside the archive named by the last component, entered like a directory.
      const Error err = r.Dos.empty() ? Error::InvalidFunction : EnterArchive(r);
      return err == Error::InvalidFunction ? Error::PathNotFound : err;
    }
    return Error::None;
  }
  r.Exists = w.parts.empty() ? host::ExistsFollowed(r.Host) : true;
  if (!r.Exists && last != LastComponent::MayBeNew) return Error::PathNotFound;
  if (last == LastComponent::Directory && !w.parts.empty() && host::IsRegularFile(r.Host)) {
    // An archive named by the last component, entered like a directory.
    const Error err = EnterArchive(r);
    return err == Error::InvalidFunction ? Error::PathNotFound : err;
  }
  return Error::None;
}

}  // namespace

Result<ResolvedPath> Resolve(std::string_view dosPath, LastComponent last) {
  Walk w;
  Error err = StartWalk(w, dosPath);
  if (err == Error::None) {
    SkipReached(w);
    bool done = false;
    err = WalkComponents(w, last, done);
    if (err == Error::None && !done) err = FinishWalk(w, last);
  }
  return {std::move(w.r), err};
}

void RefreshCurrentDirectory(uint8_t drive) {
  if (!DriveMapped(drive)) return;
  const auto host = PinnedHost(drive);
  if (!host) return;
  const auto root = SplitHost(DriveRoot(drive));
  const auto parts = SplitHost(*host);
  if (!root || !parts || parts->size() < root->size() || !std::equal(root->begin(), root->end(), parts->begin())) {
    return;
  }
  const std::vector<std::string> below(parts->begin() + static_cast<long>(root->size()), parts->end());
  const auto form = DosFormBelow(drive, DriveRoot(drive), below);
  if (!form || form->size() > kMaxCurrentDir) return;
  const std::string dos = form->substr(3);
  if (dos == CurrentDirField(drive)) return;
  auto& slot = M().Host().Drives[drive];
  std::memset(slot.CurrentDir, 0, sizeof slot.CurrentDir);
  std::memcpy(slot.CurrentDir, dos.data(), dos.size());
  Pin(drive, dos, *host);
}

void ForgetPinnedDirectories() {
  {
    std::lock_guard lock(ThePins().Lock);
    for (auto& pin : ThePins().Drives) pin = PinnedDirectory{};
  }
  ForgetReachedDirectories();
}

void ForgetReachedDirectories() {
  std::lock_guard lock(Reached().Lock);
  Reached().ByDos.clear();
  Reached().ByHost.clear();
}

Status ChangeDirectory(std::string_view dosPath) {
  Activity();
  if (dosPath.empty() || dosPath.find('\0') == 0) return Error::PathNotFound;
  const auto r = Resolve(dosPath, LastComponent::Directory);
  if (!r.Ok()) return Error::PathNotFound;
  if (!r.Value.Vol && !host::IsDirectory(r.Value.Host)) return Error::PathNotFound;
  if (!r.Value.Vol && !host::CanEnter(r.Value.Host)) return Error::PathNotFound;
  const std::string form = DosForm(r.Value.Drive, r.Value.Dos);
  if (form.size() > kMaxCurrentDir) return Error::PathNotFound;
  auto& slot = M().Host().Drives[r.Value.Drive];
  std::memset(slot.CurrentDir, 0, sizeof slot.CurrentDir);
  std::memcpy(slot.CurrentDir, form.data() + 3, form.size() - 3);
  Pin(r.Value.Drive, form.substr(3), r.Value.Host);
  return Error::None;
}

Result<std::string> HostPath(std::string_view dosPath) {
  Activity();
  auto r = Resolve(dosPath, LastComponent::MayBeNew);
  if (!r.Ok()) return {{}, r.Err};
  return {std::move(r.Value.Host), Error::None};
}

std::optional<std::string> HostNameFor(std::string_view dosPath) {
  Activity();
  auto r = Resolve(dosPath, LastComponent::MayBeNew);
  if (!r.Ok()) return std::nullopt;
  const size_t slash = r.Value.Host.rfind('/');
  return slash == std::string::npos ? r.Value.Host : r.Value.Host.substr(slash + 1);
}

std::optional<std::string> CanonicalDosPath(std::string_view dosPath) {
  Activity();
  auto r = Resolve(dosPath, LastComponent::MayBeNew);
  if (!r.Ok()) return std::nullopt;
  return DosPathOf(r.Value.Host);
}

std::optional<std::string> DosPathIn(std::string_view dosDir, std::string_view hostName) {
  Activity();
  auto r = Resolve(dosDir, LastComponent::MayBeNew);
  if (!r.Ok()) return std::nullopt;
  return DosPathOf(JoinHost(r.Value.Host, hostName));
}

bool IsHostExecutable(std::string_view dosPath) {
  Activity();
  const auto r = Resolve(dosPath, LastComponent::MayBeNew);
  return r.Ok() && !r.Value.Vol && host::IsExecutableFile(r.Value.Host);
}

std::optional<std::string> ExistingHostPath(std::string_view dosPath) {
  Activity();
  auto r = Resolve(dosPath, LastComponent::MustExist);
  if (!r.Ok() || !r.Value.Exists || r.Value.Vol) return std::nullopt;  // a volume's entry is no host file
  if (!host::Exists(r.Value.Host)) return std::nullopt;
  return std::move(r.Value.Host);
}

bool PathExists(std::string_view dosPath) {
  Activity();
  const auto r = Resolve(dosPath, LastComponent::MustExist);
  if (!r.Ok() || !r.Value.Exists) return false;
  return r.Value.Vol || host::Exists(r.Value.Host);
}

std::string HostDirectoryOf(std::string_view dosPath) {
  Activity();
  // As a directory: an archive's root is the archive file itself.
  const auto r = Resolve(dosPath, LastComponent::Directory);
  if (!r.Ok()) return {};
  if (!r.Value.Vol) return r.Value.Host;
  // Inside an archive: the host directory that holds the archive file (the first regular file
  // of the path, from its end; the names after it are the archive's own).
  for (std::string path = r.Value.Host; path.size() > 1 && path[0] == '/'; path = HostParent(path)) {
    struct stat st{};
    if (host::Stat(path, st)) return S_ISREG(st.st_mode) ? HostParent(path) : std::string();
  }
  return {};
}

std::optional<std::string> HostNameOf(std::string_view dosPath) {
  Activity();
  auto r = Resolve(dosPath, LastComponent::MustExist);
  if (!r.Ok() || !r.Value.Exists || r.Value.Dos.empty()) return std::nullopt;
  if (!r.Value.Vol && !host::Exists(r.Value.Host)) return std::nullopt;
  return r.Value.Host.substr(r.Value.Host.rfind('/') + 1);
}

std::optional<std::string> DosPathOf(std::string_view hostPath) {
  Activity();
  if (hostPath.empty() || hostPath[0] != '/') return std::nullopt;
  if (!host::Exists(std::string(hostPath))) return std::nullopt;
  auto parts = SplitHost(hostPath);
  if (parts) {
    if (auto dos = DosPathOfComponents(*parts)) return dos;
  }
  // Through the real path: a ".." inside, or a root reached only through a symbolic link.
  if (const auto real = RealParts(hostPath); real && real != parts) return DosPathOfComponents(*real);
  return std::nullopt;
}

}  // namespace pc::dos
