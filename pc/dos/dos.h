// DOS services of the machine over the host file system: drives mapped to host directories, 8.3
// names with aliases that keep their meaning for the whole session, path resolution, file handles, find-first/next with attribute masks,
// attributes, directories, disk figures, memory blocks in the machine's arena, the environment and
// the time of day. Every call keeps DOS semantics and returns DOS error numbers as values; nothing
// throws. Paths and names are code-page byte strings. Drive state (map, current drive, current
// directories) lives in the machine's host area, so `kl` and its programs see the same DOS.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc::dos {

// DOS error numbers.
enum class Error : uint16_t {
  None = 0,
  InvalidFunction = 1,
  FileNotFound = 2,
  PathNotFound = 3,
  TooManyOpenFiles = 4,
  AccessDenied = 5,
  InvalidHandle = 6,
  ArenaTrashed = 7,       // the memory control block chain is damaged
  NotEnoughMemory = 8,
  InvalidBlock = 9,
  InvalidAccess = 12,     // an open mode other than 0, 1, 2
  InvalidDrive = 15,
  CurrentDirectory = 16,  // cannot remove the current directory
  NotSameDevice = 17,
  NoMoreFiles = 18,
  WriteProtected = 19,
  ReadFault = 30,
  WriteFault = 29,
  GeneralFailure = 31,
  DiskFull = 39,          // reported for a short write by callers that need a number
  FileExists = 80,
};
constexpr uint16_t Code(Error e) { return static_cast<uint16_t>(e); }

template <class T>
struct Result {
  T Value{};
  Error Err = Error::None;
  bool Ok() const { return Err == Error::None; }
};
using Status = Error;  // Error::None = success

// Attribute bits.
inline constexpr uint8_t kReadOnly = 0x01, kHidden = 0x02, kSystem = 0x04, kVolumeLabel = 0x08,
                         kDirectory = 0x10, kArchive = 0x20;
// Search masks for FindFirst: every entry and the volume label (3Fh); every file and directory
// (37h); every file, hidden and system ones too, without directories (27h).
inline constexpr uint8_t kFindFiles = kReadOnly | kHidden | kSystem | kArchive;
inline constexpr uint8_t kFindFilesAndDirectories = kFindFiles | kDirectory;
inline constexpr uint8_t kFindEverything = kFindFilesAndDirectories | kVolumeLabel;

// ---- drives ----
// Sets up the drive map: from `driveMap` ("C=/;D=/mnt/data:LABEL;..."), or KL_DRIVES, or C: = "/".
// Makes the current drive and directory the host's current directory on the drive with the
// longest matching root (C: root when none matches). Returns false for a malformed map.
bool InitDrives(std::string_view driveMap);
// The host path and the label of one map entry's target ("/mnt/data:LABEL"): the label follows
// the last colon when no slash follows it.
struct DriveTarget {
  std::string_view Path;
  std::string_view Label;
};
DriveTarget SplitDriveTarget(std::string_view target);
// Maps one letter (either case) to an absolute host directory (its real path when it exists);
// the label is UTF-8, kept upper-cased in the code page, at most 11 characters. The drive's
// current directory becomes its root.
bool MapDrive(char letter, std::string_view hostRoot, std::string_view label = {});
bool DriveMapped(uint8_t drive);  // 0 = A:
// Function 0Eh: selects a drive; returns the number of logical drives (highest mapped letter).
// An unmapped drive leaves the current one as it was.
uint8_t SelectDrive(uint8_t drive);
uint8_t CurrentDrive();  // function 19h, 0 = A:
// The first letter from Z: downwards that is free, mapped to hostDir; returns it (0 = none free).
char MapFirstFreeFromZ(std::string_view hostDir);

// ---- paths ----
// Function 47h: the current directory of a drive (0 = default, 1 = A:) without drive letter and
// leading backslash ("WORK\SUB", "" for the root).
Result<std::string> CurrentDirectory(uint8_t drive = 0);
// "C:\WORK\SUB" for the default drive's current directory.
std::string CurrentDosPath();
// Function 3Bh: a drive prefix changes that drive's directory, not the default drive. Fails with
// PathNotFound for anything but an existing, searchable directory whose DOS form fits 78
// characters.
Status ChangeDirectory(std::string_view dosPath);
// Host path of a DOS path (existing or not: the last component may be new, and must then be a
// valid DOS name; its host name is the lower-case form). Components match DOS names and aliases
// case-insensitively, or a host name spelt exactly; ".." stops at the drive's root.
// Only for handing a file to a host program (a launched program's argument, a module loaded with
// dlopen): inside KL an entry is its DOS path, or a host name in an open directory (TreeDir).
Result<std::string> HostPath(std::string_view dosPath);
// The host name the last component of a DOS path stands for, in its directory: an existing
// entry's own name (also one DOS shows by an alias), or the name a new entry made under it gets
// (for a drive's root, the root directory's own name). Copies and deletes reach the entry by it
// in an open directory. nullopt when the path does not resolve.
std::optional<std::string> HostNameFor(std::string_view dosPath);
// The DOS form of the entry a DOS path names as the drives reach it (the drive that reaches it
// deepest, its names as now given); nullopt when it names nothing on a host drive.
std::optional<std::string> CanonicalDosPath(std::string_view dosPath);
// The DOS path (as CanonicalDosPath) of the entry hostName in the DOS directory dosDir.
std::optional<std::string> DosPathIn(std::string_view dosDir, std::string_view hostName);
// True when a DOS path names a regular file (links followed) on a host drive that this user may
// run as a host program.
bool IsHostExecutable(std::string_view dosPath);
// DOS form ("C:\WORK\FILE.TXT") of an existing host path, if a drive reaches it.
std::optional<std::string> DosPathOf(std::string_view hostPath);
// The host path of a DOS path that names an existing file or directory (the launcher's word
// substitution); nullopt when it names nothing.
std::optional<std::string> ExistingHostPath(std::string_view dosPath);
bool PathExists(std::string_view dosPath);
// The host name (UTF-8, spelt as the host has it) of the existing file or directory a DOS path
// names, for showing next to its DOS name; nullopt when it names nothing or a drive's root.
std::optional<std::string> HostNameOf(std::string_view dosPath);
// The host directory where a command given in an existing DOS directory runs: the directory
// itself, or for one inside an archive the host directory holding the archive; "" when none.
std::string HostDirectoryOf(std::string_view dosPath);

// ---- archives ----
// Archives are entered like directories: a DOS path goes on inside an archive file as inside a
// directory (C:\WORK\SRC.TGZ\SUB\A.C), read-only (writing: WriteProtected), and a drive may be
// mapped to one. Its index is made when the archive is first reached and kept while the file is
// unchanged.
// True when the file a DOS path names is an archive by its name's extension, or else by its
// first bytes.
bool LooksLikeArchive(std::string_view dosPath);
// The same of a host file (a drive mapped to it): a regular file that is an archive by its name
// or its first bytes.
bool LooksLikeArchiveFile(const std::string& hostPath);
// True when the directory a DOS path names lies on a drive that takes no writes (an archive).
bool IsWriteProtected(std::string_view dosPath);
// Makes the index of the archive a DOS path names: None, InvalidFunction (no archive),
// ReadFault (a damaged archive), GeneralFailure (the progress callback stopped it).
Status OpenArchive(std::string_view dosPath);
// Called as an archive is indexed, with the bytes read and the archive's size; false stops the
// indexing. One for the process (the panel program shows a progress window).
void SetArchiveProgress(std::function<bool(uint64_t, uint64_t)> progress);

// ---- names ----
// The DOS names of one host directory as a fresh session numbers them: host name -> 8.3 name
// (upper case, aliases where needed). Within a session the alias registry keeps every alias given.
struct NameEntry {
  std::string HostName;
  std::string DosName;  // code page, "NAME.EXT"
  bool Aliased = false;
};
std::vector<NameEntry> DosNamesOf(const std::vector<std::string>& hostNames);
bool IsValidDosName(std::string_view name);  // 8.3 made of the allowed characters

// ---- files ----
inline constexpr uint8_t kOpenRead = 0, kOpenWrite = 1, kOpenReadWrite = 2;
// Handles 0..kMaxHandles-1; 0, 1, 2 are the process's standard input, output and error, 3 and 4
// are reserved, so a program has 15 of its own (TooManyOpenFiles past that), as with FILES=20.
inline constexpr uint16_t kMaxHandles = 20;
// Function 3Dh. Regular files and character devices only (a directory or fifo: AccessDenied);
// a read-only file is not opened for writing.
Result<uint16_t> Open(std::string_view dosPath, uint8_t mode);
// Function 3Ch: creates or truncates, read/write handle; not over a read-only file (AccessDenied).
// attr with kReadOnly makes the new file read-only (its handle still writes).
Result<uint16_t> Create(std::string_view dosPath, uint8_t attr);
// Function 5Bh: create only when the file does not exist (FileExists otherwise).
Result<uint16_t> CreateNew(std::string_view dosPath, uint8_t attr);
Result<uint16_t> Read(uint16_t handle, void* buffer, uint16_t count);         // bytes read
// Bytes written; fewer than asked when the disk is full (not an error). A count of 0 sets the
// file's end at the current position.
Result<uint16_t> Write(uint16_t handle, const void* buffer, uint16_t count);
Status Close(uint16_t handle);
Result<uint64_t> FileSize(uint16_t handle);
// Function 44h AL=0, the device bit: true when the handle is a character device (the console,
// /dev/zero), false for a regular file. A reader that expects a file's end checks it first.
Result<bool> IsDevice(uint16_t handle);
// Function 42h: origin 0 start, 1 current, 2 end. Returns the new position.
Result<uint64_t> Seek(uint16_t handle, int64_t offset, uint8_t origin);
// Function 57h: packed date (high word) and time (low word) of an open file; set it.
Result<uint32_t> GetFileTime(uint16_t handle);
Status SetFileTime(uint16_t handle, uint32_t dateTime);
// Device and inode of an open file (same-file checks of the copy command).
Result<std::pair<uint64_t, uint64_t>> FileIdentity(uint16_t handle);
Result<std::pair<uint64_t, uint64_t>> PathIdentity(std::string_view dosPath);

// Function 41h: files only; a read-only one is refused (AccessDenied); a link goes as the link.
Status Delete(std::string_view dosPath);
// Function 56h: files and directories, also into another directory of the same drive (another
// drive: NotSameDevice); never over an existing entry (AccessDenied).
Status Rename(std::string_view from, std::string_view to);
Result<uint8_t> GetAttributes(std::string_view dosPath);        // function 43h AL=0
// Function 43h AL=1: read-only clears or sets the owner's write bit; hidden, system and archive
// are accepted without effect; directory or volume-label bits: AccessDenied.
Status SetAttributes(std::string_view dosPath, uint8_t attr);
Status MakeDirectory(std::string_view dosPath);                 // function 39h (exists: AccessDenied)
// Function 3Ah: not empty or a drive's root: AccessDenied; some drive's current directory:
// CurrentDirectory.
Status RemoveDirectory(std::string_view dosPath);
// A file or directory made in the existing DOS directory dosDir under a host name given as the
// host spells it (a copy keeps its source's host name, also where DOS shows that name by an
// alias). hostName is one plain component: not empty, not "." or "..", no "/" and no NUL.
// CreateIn truncates an existing file unless exclusive (FileExists then).
Result<uint16_t> CreateIn(std::string_view dosDir, std::string_view hostName, uint8_t attr,
                          bool exclusive);
Status MakeDirectoryIn(std::string_view dosDir, std::string_view hostName);
// True when the entry is a symbolic link on the host. A tree walk that deletes or copies should
// not descend into a linked directory: RemoveDirectory of such a link removes just the link.
Result<bool> IsLink(std::string_view dosPath);

// ---- tree walks through directory handles ----
// Copy, delete and the size scan walk a tree through open directories: every entry is reached
// relative to its directory (openat, fstatat, unlinkat), never by a DOS path, so a walk reaches
// any depth, past where DOS paths end. A TreeDir owns its host descriptor and closes it.
// A directory of a volume (an archive) is a TreeDir too: the same calls walk it.
class Volume;
class TreeDir {
 public:
  TreeDir() = default;
  explicit TreeDir(int fd) : fd_(fd) {}
  TreeDir(std::shared_ptr<Volume> volume, uint64_t node) : volume_(std::move(volume)), node_(node) {}
  TreeDir(TreeDir&& other) noexcept
      : fd_(other.fd_), volume_(std::move(other.volume_)), node_(other.node_) { other.fd_ = -1; }
  TreeDir& operator=(TreeDir&& other) noexcept;
  TreeDir(const TreeDir&) = delete;
  TreeDir& operator=(const TreeDir&) = delete;
  ~TreeDir();
  bool IsOpen() const { return fd_ >= 0 || volume_ != nullptr; }
  int Fd() const { return fd_; }
  Volume* InVolume() const { return volume_.get(); }
  const std::shared_ptr<Volume>& VolumeOf() const { return volume_; }
  uint64_t Node() const { return node_; }

 private:
  int fd_ = -1;
  std::shared_ptr<Volume> volume_;
  uint64_t node_ = 0;
};

enum class EntryKind : uint8_t {
  File,             // a regular file, or a link to one
  Directory,        // a directory (not a link)
  LinkedDirectory,  // a symbolic link to a directory
  Other,            // fifo, socket, device (also behind a link), or a link to nothing
};
struct TreeEntry {
  std::string HostName;
  std::string DosName;  // as DOS shows it in its directory (8.3 name or alias); for the windows
  EntryKind Kind = EntryKind::File;
  bool Link = false;    // the entry is a symbolic link (Kind tells what it leads to)
  uint64_t Size = 0;    // of a file (a link followed), when the listing was asked for sizes
};
// The directory a DOS path names, links followed (the user chose it by that name).
Result<TreeDir> OpenTreeDir(std::string_view dosPath);
// A subdirectory of an open directory by its host name. A link is entered only when
// followLinks (the entry the user chose); inside a tree it fails with AccessDenied.
Result<TreeDir> OpenTreeSubdir(const TreeDir& dir, std::string_view hostName, bool followLinks);
// The entries of an open directory in host order ("." and "..", and the copy's files still being
// written, left out). sizes: each file's size too (one status call per file); dosNames: the
// names DOS shows (the directory's whole alias numbering).
Result<std::vector<TreeEntry>> ListTreeDir(const TreeDir& dir, bool sizes, bool dosNames);
// True when a walk should take the directory's entries in the order listed, files and
// directories together (an archive: its files are read in one pass in that order).
bool ReadsInListedOrder(const TreeDir& dir);
// True for a host directory on a file system of another machine (sshfs, rclone, NFS, SMB), where
// every call waits for a server.
bool OnNetworkFileSystem(const TreeDir& dir);
// Opens a regular file of an open directory for reading (a link to one followed) into a handle;
// anything else fails with AccessDenied without being opened for long. With what a copy needs
// of it: size, permission bits, device and inode.
struct OpenedFile {
  uint16_t Handle = 0;
  uint64_t Size = 0;
  uint32_t Mode = 0;  // the file's permission bits (0777)
  uint64_t Device = 0, Inode = 0;
};
Result<OpenedFile> OpenFileAt(const TreeDir& dir, std::string_view hostName);
// Where an open subdirectory `sub` of the open directory `dir` lies: on dir's own mount; at the
// root of another mount (another file system, or a bind mount, which has the same device: told by
// the mount id); or at a mount that shows one of dir's own ancestors again, so a walk into it
// would never end.
enum class MountPlace : uint8_t { SameMount, OtherMount, OwnAncestor };
MountPlace MountPlaceOf(const TreeDir& dir, const TreeDir& sub);
// Device and inode of an open directory; whether it is the directory (device, inode) or lies
// anywhere below it (its parents are followed up to the host's root).
Result<std::pair<uint64_t, uint64_t>> DirectoryIdentity(const TreeDir& dir);
bool LiesWithin(const TreeDir& dir, uint64_t device, uint64_t inode);
// The entry of a host name in an open directory: its kind, device and inode, and whether it is
// read-only to this user. FileNotFound when there is none. Links are followed unless
// followLinks is false; then a link is told as Link (kind Other) with the link's own identity.
struct EntryStatus {
  EntryKind Kind = EntryKind::File;
  bool Link = false;
  uint64_t Device = 0, Inode = 0;
  bool ReadOnly = false;
};
Result<EntryStatus> StatusAt(const TreeDir& dir, std::string_view hostName, bool followLinks = true);
// The target text of a symbolic link, as the host holds it.
Result<std::string> ReadLinkAt(const TreeDir& dir, std::string_view hostName);
// Makes a symbolic link hostName in dir holding linkTarget (never followed, dangling or not).
// replace: an existing file or link of that name is replaced in one step; otherwise an existing
// name fails with FileExists. A file system that cannot hold links fails (AccessDenied).
Status MakeLinkAt(const TreeDir& dir, std::string_view hostName, std::string_view linkTarget,
                  bool replace);
// Removes a file (or a link, as the link) of an open directory. File modes are never touched:
// on the host only the directory's write permission decides.
Status DeleteAt(const TreeDir& dir, std::string_view hostName);
Status RemoveDirectoryAt(const TreeDir& dir, std::string_view hostName);  // empty ones only
Status MakeDirectoryAt(const TreeDir& dir, std::string_view hostName);    // exists: AccessDenied

// A copy is written to a file without a name in its target directory (or, where the host cannot
// make one, under a hidden temporary name no listing shows) and gets its name only when it is
// whole, so an aborted copy leaves no partial file and an overwritten target keeps its content
// until the new one is complete. The handle writes; the file gets the permission bits `mode`
// (the source's) less the umask, so its read-only attribute comes from the source's write bits.
Result<uint16_t> CreatePendingAt(const TreeDir& dir, uint32_t mode);
// Gives the pending file of handle its name in dir; replace: an existing file of that name is
// replaced in one step, otherwise an existing name fails with FileExists. The handle stays open.
Status CommitPendingAt(uint16_t handle, const TreeDir& dir, std::string_view hostName, bool replace);
// Closes a pending file's handle and throws away what was written.
void DiscardPending(uint16_t handle);
// A hidden directory in dir for pending files (named like the copy's temporary files, so no
// listing shows it), locked while it is open. A copy that writes several files at once gives
// each writer one, since a network file system takes the names of one directory one at a time:
// CreatePendingAt there, then CommitPendingAt into dir. Removed with RemoveDirectoryAt once
// closed; one a crash left goes with CleanStaleCopies.
struct StagingDir {
  TreeDir Dir;
  std::string HostName;
};
Result<StagingDir> MakeStagingDirAt(const TreeDir& dir);
// A file closed on a drive that kl serves with rclone reaches the remote only afterwards (rclone
// sends it from its cache). The state of the upload of hostName in dir that started at or after
// sinceNs (an UploadClock() taken before the file was made): Sent, Pending, or Failed (reason:
// rclone's words). On every other drive a closed file is where it belongs: Sent.
enum class UploadState { Sent, Pending, Failed };
UploadState UploadStateAt(const TreeDir& dir, std::string_view hostName, int64_t sinceNs,
                          std::string* reason = nullptr);
// The same after waiting at most waitMs for news of that upload (rclone's log telling of the
// file); a copy waiting for its file asks this again and again, and is answered as soon as the
// engine has sent it or failed to.
UploadState AwaitUploadStateAt(const TreeDir& dir, std::string_view hostName, int64_t sinceNs,
                               int waitMs, std::string* reason = nullptr);
int64_t UploadClock();
// Removes the temporary files aborted copies left in a directory (a copy that crashed); those
// still being written by a running copy are left alone.
void CleanStaleCopies(const TreeDir& dir);
// True for the host names of the copy's temporary files (kept out of every listing).
bool IsCopyTemporaryName(std::string_view hostName);

// Moves up to count bytes from the handle `from` to the handle `to` at their positions, inside
// the kernel where the host can (the bytes never pass through the program). Value: bytes now in
// the target; both positions advance by exactly that, so a retry after an error goes on where it
// stopped, without a gap or a doubled part. Fewer than count with no error: the source ended.
// Errors: ReadFault (the source failed), DiskFull (target full or at its size limit), WriteFault.
Result<uint16_t> CopyBlock(uint16_t from, uint16_t to, uint16_t count);
// The same for the host's own copies (F5 and the like), without the 16-bit bound: up to count
// bytes, data moved in large ranges inside the kernel. Holes of a sparse source stay holes where
// the target ends at its position (a fresh copy), so the copy takes no more blocks than the
// source.
Result<uint64_t> CopyRange(uint16_t from, uint16_t to, uint64_t count);

// ---- find-first / find-next ----
struct SearchState;  // the listing being walked
struct FindRecord {
  std::shared_ptr<SearchState> State;  // kept by the record: nested searches each keep their own
  uint8_t Attr = 0;
  uint32_t Time = 0;    // packed: date in the high word, time in the low word
  uint64_t Size = 0;    // 64-bit size (a 5 GiB file shows as such)
  std::string Name;     // 8.3 DOS name ("." and ".." as such)
};
// Function 4Eh: entries without hidden, system or directory bits are always found; those with
// any of them only when the mask has each of them; the volume label only with 08h, in a root
// (08h alone: the label and nothing else). Order: the label, "." and ".." (subdirectories, mask
// with 10h), then the host's directory order. The pattern's last part is matched as DOS does on
// 8.3 names ("*.*" everything, "*" names without extension). Nothing matching: NoMoreFiles; a
// missing directory: PathNotFound.
Status FindFirst(std::string_view pattern, uint8_t attrMask, FindRecord& record);
Status FindNext(FindRecord& record);  // function 4Fh; NoMoreFiles at the end

// ---- disks ----
int64_t DiskTotalBytes(uint8_t drive);  // 0 = default, 1 = A:; -1 when the drive does not exist
int64_t DiskFreeBytes(uint8_t drive);
std::string VolumeLabel(uint8_t drive);  // 1 = A:; empty when none

// ---- memory blocks (functions 48h / 49h) ----
Result<uint16_t> AllocateMemory(uint16_t paragraphs);  // segment of the block
Status FreeMemory(uint16_t segment);
uint16_t LargestFreeBlock();  // paragraphs
// The owner word this process's blocks carry, and freeing every block of an owner (the launcher
// does that after a program ended, as DOS frees a terminated program's memory).
uint16_t MemoryOwner();
uint16_t MemoryOwnerOf(int pid);  // the owner word of another process's blocks
void FreeMemoryOf(uint16_t owner);

// ---- environment and time ----
std::optional<std::string> GetEnv(std::string_view name);  // from the machine's environment block
// The launcher's side: sets or replaces NAME=VALUE (an empty value removes it). False when the
// block has no room or the name is empty or holds '='.
bool SetEnv(std::string_view name, std::string_view value);
// Function 2Ch / 2Ah from the machine's clock.
struct TimeOfDay { uint8_t Hour = 0, Minute = 0, Second = 0, Hundredths = 0; };
TimeOfDay GetTime();
struct Date { uint16_t Year = 1980; uint8_t Month = 1, Day = 1, DayOfWeek = 0; };
Date GetDate();
uint32_t PackDateTime(int64_t hostSeconds);  // a host time as DOS packed date and time (local)
int64_t UnpackDateTime(uint32_t dateTime);   // the host time (seconds) of a packed local time

// ---- process ----
// Closes this process's handles and drops its caches: a fresh DOS for an in-process test.
void ResetProcessState();

}  // namespace pc::dos
