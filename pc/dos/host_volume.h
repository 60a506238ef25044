// The host-directory drive: the host file-system calls DOS makes, in one place. The DOS layer
// (paths, handles, find, tree walks, the file-system calls) keeps everything that is DOS and asks
// these for what the host holds; the other drive kinds answer the same questions through
// `Volume` (volume.h). Errors of the calls that fail go through ErrorOf (host_files.h).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/dos/dos.h"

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
// The status of an open descriptor; of a name in an open directory, links followed (StatAt), or
// the link itself when it leads nowhere (StatEntryAt). False when there is none.
bool StatOpen(int fd, struct stat& st);
bool StatAt(int dirFd, const std::string& name, struct stat& st);
bool StatEntryAt(int dirFd, const std::string& name, struct stat& st);
// A directory this user may enter (search permission).
bool CanEnter(const std::string& path);
// A regular file (links followed) this user may run.
bool IsExecutableFile(const std::string& path);
// The host's current directory of this process.
std::optional<std::string> CurrentDirectory();
// The real path (links and ".." resolved) of an existing entry.
std::optional<std::string> RealPath(const std::string& path);
// The first bytes of a file (up to `bytes`; none when it cannot be read), never waiting on a fifo.
std::vector<uint8_t> ReadHead(const std::string& path, size_t bytes);
// Total (or free, for this user) bytes of the file system holding path; -1 when it cannot tell.
int64_t DiskBytes(const std::string& path, bool free);

// ---- directories, for their listings (host_volume.cpp) ----
// Each name of the directory (with "." and ".."), in host order; false when it cannot be read.
bool ListNames(const std::string& path, const std::function<void(std::string_view)>& each);
// The directory's birth time (ns) when the host keeps one and it still has this inode; else 0.
uint64_t BirthTime(const std::string& path, uint64_t inode);
// False on network file systems (FUSE, NFS, SMB), whose times come from an attribute cache and
// so do not prove a directory unchanged; asked once per device.
bool TimesProveChanges(const std::string& hostDir, dev_t device);

// ---- entries by host path, for the DOS calls on paths (host_entries.cpp) ----
// The entry's status, following a link, or the link itself when it leads nowhere.
Error StatEntry(const std::string& path, struct stat& st);
bool IsLink(const std::string& path);  // a symbolic link (not followed)
// The attribute byte of the entry at path, whose status (StatEntry's) is st.
uint8_t AttributesAt(const struct stat& st, const std::string& path);
// Removes a file or a link (as the link); `missing` is what a missing entry gives.
Status Remove(const std::string& path, Error missing = Error::FileNotFound);
// Renames without replacing an entry; across host file systems a file is copied (holes kept,
// mode and times kept, named only when whole and, on an rclone drive, on the server) and then
// removed, a link made again as the link.
Status Rename(const std::string& from, const std::string& to);
// The owner's write bit off (readOnly) or on; AccessDenied when it stays unwritable to this user.
Status SetReadOnly(const std::string& path, bool readOnly);
Status MakeDirectory(const std::string& path);
Status RemoveDirectory(const std::string& path);  // an empty one

// ---- files and descriptors, for the handles (host_handles.cpp) ----
// Whether a file may be opened so: the value is whether it exists (links followed). Errors:
// FileExists (exclusive), AccessDenied (no file or device, or read-only for writing),
// FileNotFound (missing and not to be made).
Result<bool> CheckOpenable(const std::string& path, uint8_t mode, bool create, bool exclusive);
// Opens (or makes, or empties) the file CheckOpenable passed; the value is the descriptor.
// `created`: the file was made (also when it then turns out unopenable).
Result<int> OpenFile(const std::string& path, uint8_t mode, bool create, bool exclusive, bool exists,
                     uint8_t attr, bool& created);
// Up to count bytes (a signal does not cut it short); whatItHas: one read, as a console gives.
Result<uint16_t> ReadDescriptor(int fd, void* buffer, uint16_t count, bool whatItHas);
// count bytes (fewer on a full disk or at a size limit); 0 sets the file's end at the position.
Result<uint16_t> WriteDescriptor(int fd, const void* buffer, uint16_t count);
Status CloseWritten(int fd);  // WriteFault when the close reports the data lost
Result<uint64_t> SizeOf(int fd);
Result<bool> IsDevice(int fd);  // anything but a regular file
// origin 0 start, 1 position, 2 end; a pipe's position is 0.
Result<uint64_t> SeekDescriptor(int fd, int64_t offset, uint8_t origin);
Result<int64_t> MTimeOf(int fd);
Status SetMTime(int fd, int64_t seconds);
Result<std::pair<uint64_t, uint64_t>> IdentityOf(int fd);                    // device, inode
Result<std::pair<uint64_t, uint64_t>> IdentityOfPath(const std::string& path);  // links followed

// ---- tree walks (host_tree.cpp): the host side of the TreeDir calls of dos.h ----
// tree_walk.cpp checks the names, notes the activity and hands a host directory's calls here.
void CloseDescriptor(int fd);
// A walk holds one descriptor per level (two in a copy): the soft limit of open files is raised
// to the hard one (at most 65,536), once per process.
void RaiseDescriptorLimit();
Result<int> OpenDirectory(const std::string& path);  // a descriptor of a host directory
bool OnNetworkFileSystem(int fd);  // the descriptor's file system is another machine's
// The host path of an open directory, when the host can still reach it by one (it is no deeper
// than the host's own path limit and has not moved).
std::optional<std::string> PathOfOpen(int fd);
// The entries in host order without their DOS names ("." and ".." and the copy's temporary
// files left out); sizes: a file's size, which takes a status of each file.
Result<std::vector<TreeEntry>> ListDir(const TreeDir& dir, bool sizes);
Result<TreeDir> OpenTreeSubdir(const TreeDir& dir, std::string_view hostName, bool followLinks);
Result<OpenedFile> OpenFileAt(const TreeDir& dir, std::string_view hostName);
MountPlace MountPlaceOf(const TreeDir& dir, const TreeDir& sub);
Result<std::pair<uint64_t, uint64_t>> DirectoryIdentity(const TreeDir& dir);
bool LiesWithin(const TreeDir& dir, uint64_t device, uint64_t inode);
Result<EntryStatus> StatusAt(const TreeDir& dir, std::string_view hostName, bool followLinks);
Result<std::string> ReadLinkAt(const TreeDir& dir, std::string_view hostName);
Status MakeLinkAt(const TreeDir& dir, std::string_view hostName, std::string_view linkTarget, bool replace);
Status DeleteAt(const TreeDir& dir, std::string_view hostName);
Status RemoveDirectoryAt(const TreeDir& dir, std::string_view hostName);
Status MakeDirectoryAt(const TreeDir& dir, std::string_view hostName);
Result<uint16_t> CreatePendingAt(const TreeDir& dir, uint32_t fileMode);
Status CommitPendingAt(uint16_t handle, const TreeDir& dir, std::string_view hostName, bool replace);
void DiscardPending(uint16_t handle);
Result<StagingDir> MakeStagingDirAt(const TreeDir& dir);
void CleanStaleCopies(const TreeDir& dir);

}  // namespace pc::dos::host
