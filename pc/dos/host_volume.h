// The host-directory drive: the host file-system calls DOS makes, in one place. The DOS layer
// (paths, handles, find, tree walks, the file-system calls) keeps everything that is DOS and asks
// these for what the host holds; the other drive kinds answer the same questions through
// `Volume` (volume.h). Errors of the calls that fail go through ErrorOf (host_files.h).
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

namespace pc::dos::host {

// ---- entries by host path ----
// The entry's status, links followed (Stat) or not (LinkStat). False when there is none.
bool Stat(const std::string& path, struct stat& st);
bool LinkStat(const std::string& path, struct stat& st);
bool Exists(const std::string& path);          // an entry, a link to nothing too
bool ExistsFollowed(const std::string& path);  // an entry, links followed
bool IsRegularFile(const std::string& path);   // links followed
// A directory, links followed; `out` (when given) takes its status.
bool IsDirectory(const std::string& path, struct stat* out = nullptr);
// A directory this user may enter (search permission).
bool CanEnter(const std::string& path);
// The real path (links and ".." resolved) of an existing entry.
std::optional<std::string> RealPath(const std::string& path);

}  // namespace pc::dos::host
