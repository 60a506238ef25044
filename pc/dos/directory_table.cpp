// Listing a host directory and naming its entries through the alias registry, and the
// per-process cache of those listings. The cache is a speed-up only: what an alias means is the
// registry's, so a listing read again, or patched, never gives a listed name another meaning.
#include "pc/dos/directory_table.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <mutex>

#include "pc/codepage.h"
#include "pc/dos/dos_parts.h"
#include "pc/dos/host_volume.h"
#include "pc/dos/listing_store.h"
#include "pc/dos/names.h"

namespace pc::dos {
namespace {

constexpr size_t kMaxCachedTables = 64;

// File times come from a coarse clock (a few milliseconds): a directory changed again within
// that tick keeps its time. A listing taken that close to the directory's last change is
// therefore not trusted for later look-ups.
constexpr int64_t kRacyNs = 100'000'000;

bool IsRacy(const timespec& changed) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const int64_t ageNs = (int64_t{now.tv_sec} - changed.tv_sec) * 1'000'000'000 + (now.tv_nsec - changed.tv_nsec);
  return ageNs < kRacyNs;
}


TableCache& Cache() { return Dos().Tables; }

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool HasTilde(std::string_view name) { return name.find('~') != std::string_view::npos; }

// A new alias for hostName: the lowest number never used for its stem in the directory that no
// registered alias and no entry's own 8.3 name holds. Empty when the numbers are used up or the
// registry is full.
std::string NewAlias(RegistryLock& reg, const DirectoryTable& t, const std::string& hostName) {
  const AliasParts parts = AliasPartsOf(hostName);
  const std::string stem = parts.Base + "." + parts.Ext;
  uint32_t n = std::max<uint32_t>(reg.NextNumber(t.Dir, stem), 1);
  for (; n <= kMaxAliasNumber; ++n) {
    std::string alias = MakeAlias(parts, n);
    if (reg.HostOf(t.Dir, alias)) continue;
    if (const auto it = t.DirectCount.find(alias); it != t.DirectCount.end() && it->second == 1) continue;
    if (!reg.Add(t.Dir, hostName, alias, false)) return {};
    reg.SetNextNumber(t.Dir, stem, n + 1);
    return alias;
  }
  reg.SetNextNumber(t.Dir, stem, n);
  return {};
}

// The DOS name of entry i if it needs no new alias: its registered alias, or its own 8.3 name
// when no other host name has that name and no alias holds it (one that looks like an alias is
// recorded, so no alias is ever made equal to it). False: it needs a new alias.
bool NameKnown(RegistryLock& reg, DirectoryTable& t, size_t i) {
  NameEntry& e = t.Entries[i];
  bool reserved = false;
  if (auto alias = reg.AliasOf(t.Dir, e.HostName, &reserved)) {
    e.DosName = std::move(*alias);
    e.Aliased = !reserved;
    return true;
  }
  const std::string& direct = t.Direct[i];
  if (!direct.empty() && t.DirectCount[direct] == 1 && !(HasTilde(direct) && reg.HostOf(t.Dir, direct))) {
    e.DosName = direct;
    e.Aliased = false;
    if (HasTilde(direct)) reg.Add(t.Dir, e.HostName, direct, true);
    return true;
  }
  return false;
}

// Names every entry: known names first, then new aliases in sorted host-name order, so the
// first listing of a directory in a session numbers its aliases as a fresh listing always did.
void NameAll(DirectoryTable& t) {
  RegistryLock reg;
  t.Dir = reg.DirOf(t.Dev, t.Ino, t.Birth);
  std::vector<size_t> pending;
  for (size_t i = 0; i < t.Entries.size(); ++i) {
    if (t.Entries[i].HostName.empty()) continue;
    if (!NameKnown(reg, t, i)) pending.push_back(i);
  }
  std::sort(pending.begin(), pending.end(),
            [&](size_t a, size_t b) { return t.Entries[a].HostName < t.Entries[b].HostName; });
  for (const size_t i : pending) {
    t.Entries[i].DosName = NewAlias(reg, t, t.Entries[i].HostName);
    t.Entries[i].Aliased = true;
  }
  t.ByFoldedDos.clear();
  t.ByFoldedDos.reserve(t.Entries.size());
  for (size_t i = 0; i < t.Entries.size(); ++i) {
    if (!t.Entries[i].DosName.empty()) t.ByFoldedDos.emplace(t.Entries[i].DosName, i);
  }
  t.Version = RegistryVersion(t.Dir);
  t.Generation = RegistryGeneration();
}

void AddEntry(DirectoryTable& t, std::string hostName) {
  std::string direct = DirectDosName(hostName);
  if (!direct.empty()) ++t.DirectCount[direct];
  t.ByHost.emplace(hostName, t.Entries.size());
  t.Entries.push_back(NameEntry{std::move(hostName), {}, false});
  t.Direct.push_back(std::move(direct));
}

std::shared_ptr<DirectoryTable> ReadTable(const std::string& hostDir, const struct stat& st) {
  auto table = std::make_shared<DirectoryTable>();
  table->HostDir = hostDir;
  table->Dev = st.st_dev;
  table->Ino = st.st_ino;
  const bool listed = host::ListNames(hostDir, [&](std::string_view name) {
    if (name == "." || name == ".." || IsCopyTemporaryName(name)) return;  // a copy being written
    AddEntry(*table, std::string(name));
  });
  if (!listed) return nullptr;
  // The birth time tells a new directory on a reused inode from the one listed before.
  table->Birth = host::BirthTime(hostDir, static_cast<uint64_t>(st.st_ino));
  NameAll(*table);
  return table;
}

bool Current(const DirectoryTable& t) {
  return t.Generation == RegistryGeneration() && t.Version == RegistryVersion(t.Dir);
}

}  // namespace

std::shared_ptr<DirectoryTable> NamedTable(uint64_t dev, uint64_t ino, uint64_t birth,
                                           std::vector<std::string> hostNames) {
  auto table = std::make_shared<DirectoryTable>();
  table->Dev = dev;
  table->Ino = ino;
  table->Birth = birth;
  table->Entries.reserve(hostNames.size());
  for (std::string& name : hostNames) AddEntry(*table, std::move(name));
  NameAll(*table);
  return table;
}

bool IsCurrent(const DirectoryTable& table) { return Current(table); }
void NameAgain(DirectoryTable& table) { NameAll(table); }

const NameEntry* DirectoryTable::Find(std::string_view component) const {
  if (const auto it = ByFoldedDos.find(FoldName(component)); it != ByFoldedDos.end()) {
    return &Entries[it->second];
  }
  return FindHost(CodePageToUtf8(component));
}

const NameEntry* DirectoryTable::FindHost(std::string_view hostName) const {
  const auto it = ByHost.find(hostName);
  return it == ByHost.end() ? nullptr : &Entries[it->second];
}

NameLookup LookupName(const DirectoryTable& table, std::string_view component, NameEntry& entry) {
  const std::string folded = FoldName(component);
  // Only a name with a tilde can be an alias; others need not ask the registry.
  if (HasTilde(folded) && table.Dir != 0) {
    std::optional<std::string> host;
    {
      RegistryLock reg;
      host = reg.HostOf(table.Dir, folded);
    }
    if (host) {
      if (const NameEntry* e = table.FindHost(*host)) {
        entry = *e;
        return NameLookup::Found;
      }
      entry = NameEntry{std::move(*host), folded, true};
      if (table.HostDir.empty()) return NameLookup::Vanished;  // a volume's listing is all it has
      // Made by another process since this listing: still the name's own file.
      return host::Exists(JoinHost(table.HostDir, entry.HostName)) ? NameLookup::Found : NameLookup::Vanished;
    }
  }
  const NameEntry* e = table.Find(component);
  if (!e || e->DosName.empty()) return NameLookup::Missing;
  entry = *e;
  return NameLookup::Found;
}

std::shared_ptr<const DirectoryTable> TableOf(const std::string& hostDir, const struct stat* known) {
  struct stat st{};
  if (known) st = *known;
  else if (!host::Stat(hostDir, st)) return nullptr;
  if (!S_ISDIR(st.st_mode)) return nullptr;
  auto& cache = Cache();
  {
    std::lock_guard lock(cache.Lock);
    const auto it = cache.Tables.find(hostDir);
    if (it != cache.Tables.end()) {
      auto& c = it->second;
      if (!c.Racy && c.Dev == st.st_dev && c.Ino == st.st_ino && SameTime(c.Mtime, st.st_mtim) &&
          SameTime(c.Ctime, st.st_ctim) && c.Size == st.st_size) {
        if (Current(*c.Table)) return c.Table;
        // Another program gave names here since: the same listing, named again.
        auto renamed = std::make_shared<DirectoryTable>(*c.Table);
        NameAll(*renamed);
        c.Table = renamed;
        return renamed;
      }
    }
  }
  const bool racy =
      IsRacy(st.st_mtim) || IsRacy(st.st_ctim) || !host::TimesProveChanges(hostDir, st.st_dev);
  // An earlier program of the session may have left the listing of the unchanged directory.
  std::shared_ptr<DirectoryTable> table = racy ? nullptr : StoredListing(hostDir, st);
  if (table && !Current(*table)) {  // names given since: named again
    NameAll(*table);
    StoreListing(*table, st);
  }
  if (!table) {
    table = ReadTable(hostDir, st);
    if (!table) return nullptr;
    if (!racy) StoreListing(*table, st);
  }
  std::lock_guard lock(cache.Lock);
  if (cache.Tables.size() >= kMaxCachedTables) cache.Tables.clear();
  cache.Tables[hostDir] = CachedTable{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim, st.st_size, racy, table};
  return table;
}

namespace {

// The cached entry of hostDir when it still holds `before` (nothing else changed it since), with
// the directory's stat after this process's change; null when it cannot be patched.
CachedTable* Patchable(TableCache& cache, const std::string& hostDir, const DirectoryTable* before,
                       struct stat& st) {
  const auto it = cache.Tables.find(hostDir);
  if (it == cache.Tables.end()) return nullptr;
  if (!before || it->second.Table.get() != before || !host::Stat(hostDir, st) ||
      st.st_ino != before->Ino || st.st_dev != before->Dev) {
    cache.Tables.erase(it);
    return nullptr;
  }
  return &it->second;
}

// A table this cache entry alone holds can change in place; one a search still walks is copied.
std::shared_ptr<DirectoryTable> Writable(CachedTable& c) {
  if (c.Table.use_count() == 1) return std::const_pointer_cast<DirectoryTable>(c.Table);
  return std::make_shared<DirectoryTable>(*c.Table);
}

void Store(CachedTable& c, const struct stat& st, std::shared_ptr<DirectoryTable> table) {
  c = CachedTable{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim, st.st_size, false, std::move(table)};
}

void Remove(DirectoryTable& t, const std::string& hostName) {
  const auto found = t.ByHost.find(hostName);
  if (found == t.ByHost.end()) return;
  const size_t i = found->second;
  t.ByHost.erase(found);
  NameEntry& e = t.Entries[i];
  if (const auto it = t.ByFoldedDos.find(e.DosName); it != t.ByFoldedDos.end() && it->second == i) {
    t.ByFoldedDos.erase(it);
  }
  if (!t.Direct[i].empty() && --t.DirectCount[t.Direct[i]] == 0) t.DirectCount.erase(t.Direct[i]);
  // Kept as a gap, so the other indexes stay. A twin left alone keeps its registered alias.
  e = NameEntry{};
  t.Direct[i].clear();
}

// Adds and names one entry. A new twin of an entry that had its own 8.3 name takes that name
// from it: the whole listing is named again then.
void Add(DirectoryTable& t, const std::string& hostName) {
  if (t.ByHost.count(hostName)) return;
  AddEntry(t, hostName);
  const size_t i = t.Entries.size() - 1;
  const std::string& direct = t.Direct[i];
  if (!direct.empty() && t.DirectCount[direct] > 1) {
    NameAll(t);
    return;
  }
  RegistryLock reg;
  const bool wasCurrent = t.Generation == RegistryGeneration() && t.Version == RegistryVersion(t.Dir);
  NameEntry& e = t.Entries[i];
  if (!NameKnown(reg, t, i)) {
    e.DosName = NewAlias(reg, t, e.HostName);
    e.Aliased = true;
  }
  if (!e.DosName.empty()) t.ByFoldedDos.emplace(e.DosName, i);
  // The names this process gave are in the table; others given meanwhile are named next time.
  if (wasCurrent) t.Version = RegistryVersion(t.Dir);
}

template <class Change>
void Patch(const std::string& hostDir, const DirectoryTable* before, Change change) {
  auto& cache = Cache();
  std::lock_guard lock(cache.Lock);
  struct stat st{};
  CachedTable* c = Patchable(cache, hostDir, before, st);
  if (!c) return;
  auto table = Writable(*c);
  change(*table);
  Store(*c, st, std::move(table));
}

}  // namespace

void NoteCreated(const std::string& hostDir, const DirectoryTable* before, const std::string& hostName) {
  Patch(hostDir, before, [&](DirectoryTable& t) { Add(t, hostName); });
}

void NoteRemoved(const std::string& hostDir, const DirectoryTable* before, const std::string& hostName) {
  Patch(hostDir, before, [&](DirectoryTable& t) { Remove(t, hostName); });
}

void NoteRenamed(const std::string& hostDir, const DirectoryTable* before, const std::string& from,
                 const std::string& to) {
  Patch(hostDir, before, [&](DirectoryTable& t) {
    Remove(t, from);
    Add(t, to);
  });
}

void NoteDirectoryRemoved(const std::string& hostDir, uint64_t dev, uint64_t ino) {
  InvalidateTable(hostDir);
  RegistryLock reg;
  reg.Retire(dev, ino);
}

void InvalidateTable(const std::string& hostDir) {
  auto& cache = Cache();
  std::lock_guard lock(cache.Lock);
  cache.Tables.erase(hostDir);
}

void ClearTables() {
  auto& cache = Cache();
  std::lock_guard lock(cache.Lock);
  cache.Tables.clear();
}

std::string JoinHost(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string HostParent(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

}  // namespace pc::dos
