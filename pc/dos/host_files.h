// What DOS makes of host files: the attribute byte of a host entry and the DOS error number of
// a host failure.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string_view>

#include "pc/dos/dos.h"

namespace pc::dos {

// Read-only when this user cannot write it; for root (who can write anything) and the owner,
// when the owner's write bit is clear, so setting read-only shows for everyone.
bool IsReadOnly(const struct stat& st, int dirFd, const char* name);
// directory 10h, archive 20h for a regular file, system 04h for sockets, devices and fifos,
// hidden 02h for a dot name, read-only 01h as above. `st` is the followed entry.
uint8_t AttributesOf(const struct stat& st, std::string_view hostName, int dirFd, const char* name);
// A host errno as a DOS error; `missing` is what ENOENT means for the call.
Error ErrorOf(int err, Error missing = Error::FileNotFound);

}  // namespace pc::dos
