// Listing a host directory into its DOS names, and the per-process cache of those listings.
// Path resolution asks for a directory's table at every component, so a table is built once
// (readdir plus the alias numbering) and reused until the directory changes.
#include "pc/dos/directory_table.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <mutex>

#include "pc/codepage.h"
#include "pc/dos/names.h"

namespace pc::dos {
namespace {

constexpr size_t kMaxCachedTables = 64;

struct CachedTable {
  dev_t Dev = 0;
  ino_t Ino = 0;
  timespec Mtime{};
  timespec Ctime{};
  off_t Size = 0;
  bool Racy = false;  // listed so soon after a change that a further change may share its time
  std::shared_ptr<const DirectoryTable> Table;
};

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

constexpr size_t kMaxListings = 16;

struct TableCache {
  std::mutex Lock;
  std::unordered_map<std::string, CachedTable> Tables;
  std::unordered_map<std::string, std::shared_ptr<const DirectoryTable>> Listings;
};

TableCache& Cache() {
  static TableCache cache;
  return cache;
}

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

std::shared_ptr<const DirectoryTable> ReadTable(const std::string& hostDir) {
  DIR* dir = opendir(hostDir.c_str());
  if (!dir) return nullptr;
  std::vector<std::string> names;
  while (const dirent* d = readdir(dir)) {
    const std::string_view name = d->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  closedir(dir);
  auto table = std::make_shared<DirectoryTable>();
  table->Entries = DosNamesOf(names);
  table->ByFoldedDos.reserve(table->Entries.size());
  table->ByHost.reserve(table->Entries.size());
  for (size_t i = 0; i < table->Entries.size(); ++i) {
    const auto& e = table->Entries[i];
    if (!e.DosName.empty()) table->ByFoldedDos.emplace(e.DosName, i);
    table->ByHost.emplace(e.HostName, i);
    if (e.Aliased) {
      if (std::string direct = DirectDosName(e.HostName); !direct.empty()) table->TwinFolds.insert(std::move(direct));
      if (!e.DosName.empty()) table->AliasKeys.insert(AliasKeyOf(e.DosName));
    }
  }
  return table;
}

}  // namespace

const NameEntry* DirectoryTable::Find(std::string_view component) const {
  if (const auto it = ByFoldedDos.find(FoldName(component)); it != ByFoldedDos.end()) {
    return &Entries[it->second];
  }
  return FindHost(CodePageToUtf8(component));
}

const NameEntry* DirectoryTable::FindHost(std::string_view hostName) const {
  const auto it = ByHost.find(std::string(hostName));
  return it == ByHost.end() ? nullptr : &Entries[it->second];
}

std::shared_ptr<const DirectoryTable> TableOf(const std::string& hostDir) {
  struct stat st{};
  if (stat(hostDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  auto& cache = Cache();
  {
    std::lock_guard lock(cache.Lock);
    const auto it = cache.Tables.find(hostDir);
    if (it != cache.Tables.end()) {
      const auto& c = it->second;
      if (!c.Racy && c.Dev == st.st_dev && c.Ino == st.st_ino && SameTime(c.Mtime, st.st_mtim) &&
          SameTime(c.Ctime, st.st_ctim) && c.Size == st.st_size) {
        return c.Table;
      }
    }
  }
  const bool racy = IsRacy(st.st_mtim) || IsRacy(st.st_ctim);
  auto table = ReadTable(hostDir);
  if (!table) return nullptr;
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
  if (!before || it->second.Table.get() != before || stat(hostDir.c_str(), &st) != 0) {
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

}  // namespace

void NoteCreated(const std::string& hostDir, const DirectoryTable* before, const std::string& hostName,
                 const std::string& dosName) {
  auto& cache = Cache();
  std::lock_guard lock(cache.Lock);
  struct stat st{};
  CachedTable* c = Patchable(cache, hostDir, before, st);
  if (!c) return;
  const DirectoryTable& old = *c->Table;
  // A new direct name that no alias holds and no other host name folds to leaves every other
  // name as it was; anything else is left to a fresh listing.
  if (dosName.empty() || old.ByFoldedDos.count(dosName) || old.TwinFolds.count(dosName) || old.ByHost.count(hostName) ||
      DirectDosName(hostName) != dosName) {
    cache.Tables.erase(hostDir);
    return;
  }
  auto table = Writable(*c);
  table->Entries.push_back(NameEntry{hostName, dosName, false});
  table->ByFoldedDos.emplace(dosName, table->Entries.size() - 1);
  table->ByHost.emplace(hostName, table->Entries.size() - 1);
  Store(*c, st, std::move(table));
}

std::string AliasKeyOf(std::string_view dosName) {
  const size_t dot = dosName.find('.');
  const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : dosName.substr(dot + 1);
  return std::string(dosName.substr(0, 1)) + "|" + std::string(ext);
}

void NoteRemoved(const std::string& hostDir, const DirectoryTable* before, const std::string& hostName) {
  auto& cache = Cache();
  std::lock_guard lock(cache.Lock);
  struct stat st{};
  CachedTable* c = Patchable(cache, hostDir, before, st);
  if (!c) return;
  const auto found = c->Table->ByHost.find(hostName);
  // Only an entry with its own name, and one no alias could move into once it is free.
  const NameEntry* e = found == c->Table->ByHost.end() ? nullptr : &c->Table->Entries[found->second];
  if (!e || e->Aliased || e->DosName.empty() ||
      (e->DosName.find('~') != std::string::npos && c->Table->AliasKeys.count(AliasKeyOf(e->DosName)))) {
    cache.Tables.erase(hostDir);
    return;
  }
  auto table = Writable(*c);
  const size_t index = table->ByHost.at(hostName);
  table->ByFoldedDos.erase(table->Entries[index].DosName);
  table->ByHost.erase(hostName);
  table->Entries[index].DosName.clear();  // kept as a gap, so the other indexes stay
  Store(*c, st, std::move(table));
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
  cache.Listings.clear();
}

void RememberListing(const std::string& hostDir, std::shared_ptr<const DirectoryTable> table) {
  auto& cache = Cache();
  std::lock_guard lock(cache.Lock);
  if (cache.Listings.size() >= kMaxListings && !cache.Listings.count(hostDir)) cache.Listings.clear();
  cache.Listings[hostDir] = std::move(table);
}

std::shared_ptr<const DirectoryTable> ListingOf(const std::string& hostDir) {
  auto& cache = Cache();
  std::lock_guard lock(cache.Lock);
  const auto it = cache.Listings.find(hostDir);
  return it == cache.Listings.end() ? nullptr : it->second;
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
