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

std::shared_ptr<const DirectoryTable> TableOf(const std::string& hostDir, bool reload) {
  struct stat st{};
  if (stat(hostDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  auto& cache = Cache();
  {
    std::lock_guard lock(cache.Lock);
    const auto it = cache.Tables.find(hostDir);
    if (it != cache.Tables.end() && !reload) {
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
