// What DOS makes of host files: the attribute byte of a host entry and the DOS error number of
// a host failure.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string_view>

#include "pc/dos/dos.h"

namespace pc::dos {

// Who asks, and whether the file system is mounted read-only: taken once per call or search.
struct Viewer {
  uid_t Euid = 0;
  bool ReadOnlyMount = false;
};
Viewer ViewerFor(int dirFd);  // dirFd: a descriptor on the file system (AT_FDCWD: the root's)
Viewer ViewerForPath(const char* path);
// Read-only when this user cannot write it. For root (who can write anything) and the owner it is
// the owner's write bit (or a read-only mount), so setting read-only shows for everyone; for
// others the host's access check.
bool IsReadOnly(const struct stat& st, int dirFd, const char* name, const Viewer& viewer);
bool IsReadOnly(const struct stat& st, const char* path);
// directory 10h, archive 20h for a regular file, system 04h for sockets, devices and fifos,
// hidden 02h for a dot name, read-only 01h as above. `st` is the followed entry.
uint8_t AttributesOf(const struct stat& st, std::string_view hostName, int dirFd, const char* name,
                     const Viewer& viewer);
// A host errno as a DOS error; `missing` is what ENOENT means for the call.
Error ErrorOf(int err, Error missing = Error::FileNotFound);
// One plain host name component: not empty, not "." or "..", no "/" and no NUL.
bool IsPlainHostName(std::string_view name);

}  // namespace pc::dos
