// The DOS names of one host directory, listed once and kept while the directory is unchanged:
// lookup of a typed component (DOS name, alias, or the host name itself) and the DOS name of a
// host name. Tables are cached per process by host path and dropped when the directory's
// identity or change time moves, and at once after this process changes the directory.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pc/dos/dos.h"

namespace pc::dos {

struct DirectoryTable {
  std::vector<NameEntry> Entries;  // host directory order ("." and ".." left out)
  std::unordered_map<std::string, size_t> ByFoldedDos;   // folded DOS name -> entry
  std::unordered_map<std::string, size_t> ByHost;        // host name -> entry
  std::unordered_set<std::string> TwinFolds;             // 8.3 names two host names share
  std::unordered_set<std::string> AliasKeys;             // first character and extension of aliases

  // The entry a typed component (code page) names: its DOS name or alias, case-insensitively,
  // else a host name spelt exactly. Names are not cut to 8.3 as old DOS did: "A.TXT.BAK" typed
  // into a command must not reach A.TXT.
  const NameEntry* Find(std::string_view component) const;
  const NameEntry* FindHost(std::string_view hostName) const;
};

// The table of a host directory; null when it cannot be listed.
std::shared_ptr<const DirectoryTable> TableOf(const std::string& hostDir);
// The table a search of this process last walked in a directory, and recording it. Names a
// program took from a listing keep meaning the entries it showed, even when a deletion since has
// moved the aliases of the rest (the second of two selected files must not become a third one).
void RememberListing(const std::string& hostDir, std::shared_ptr<const DirectoryTable> table);
std::shared_ptr<const DirectoryTable> ListingOf(const std::string& hostDir);
// This process has just made `hostName` (a valid DOS name's host form) in hostDir, whose table
// was `before` just before. The cached table takes the new entry when that provably changes no
// other name (no twin, no alias it could displace), so copying many files into a large
// directory does not list it again for every file; otherwise the table is dropped.
// `before` identifies the table (TableOf just before the change); the caller holds no reference
// to it then, so a table nobody else walks is changed in place.
void NoteCreated(const std::string& hostDir, const DirectoryTable* before, const std::string& hostName,
                 const std::string& dosName);
// This process has just removed `hostName` from hostDir: the cached table drops it when no
// other name can move because of it (an entry that kept its own name, which no alias of the
// directory could take over).
void NoteRemoved(const std::string& hostDir, const DirectoryTable* before, const std::string& hostName);
// The key an alias and the names it could take share: first character and extension.
std::string AliasKeyOf(std::string_view dosName);
// Forgets the table of a directory this process has just changed.
void InvalidateTable(const std::string& hostDir);
void ClearTables();

// Joins a host directory and a name ("/" + "a" = "/a").
std::string JoinHost(std::string_view dir, std::string_view name);
// The directory part of a host path ("/a/b" -> "/a", "/a" -> "/").
std::string HostParent(std::string_view path);

}  // namespace pc::dos
