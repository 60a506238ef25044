// The host drive's copies (host_copy.cpp): bytes moved from one host descriptor to another,
// shared by the DOS block copy, the host-side copy and a move across host file systems; and the
// bytes of a volume's file written into a host file.
#pragma once

#include <cstdint>

#include "pc/dos/dos.h"

namespace pc::dos {
// Moves up to count bytes from `in` to `out` at their positions: inside the kernel where the
// host can (copy_file_range), read and write where it cannot. A sparse source's holes are passed
// over (the target grows by them without blocks) where the target ends at its position. Value:
// bytes now in the target; both positions advance by exactly that. Fewer than count with no
// error: the source ended. Errors: ReadFault, DiskFull (full or at a size limit), WriteFault.
Result<uint64_t> MoveBytes(int in, int out, uint64_t count);
// Up to count bytes of a volume's file (an archive's entry) from its position into a host file at
// its position, read and then written, block by block; the holes of a sparse entry passed over
// as MoveBytes passes them. What was read but not written is read again by a retry.
class VolumeFile;
Result<uint64_t> CopyFromVolume(VolumeFile& in, int out, uint64_t count);
}  // namespace pc::dos
