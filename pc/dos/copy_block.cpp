// The block copy of two handles (the DOS block copy keeps its 16-bit count; the host's own copies
// move large ranges per call): a volume's file read into a host file, or two host files through
// the host drive (host_copy.cpp).
#include <algorithm>

#include "pc/dos/dos.h"
#include "pc/dos/handles.h"
#include "pc/dos/host_copy.h"
#include "pc/dos/paths.h"
#include "pc/dos/volume_calls.h"

namespace pc::dos {

Result<uint16_t> CopyBlock(uint16_t from, uint16_t to, uint16_t count) {
  Activity();
  if (const auto file = VolumeFileOf(from)) {
    const int target = DescriptorOf(to);
    if (target < 0) return {0, Error::InvalidHandle};
    const auto moved = CopyFromVolume(*file, target, count);
    return {static_cast<uint16_t>(moved.Value), moved.Err};
  }
  const int in = DescriptorOf(from), out = DescriptorOf(to);
  if (in < 0 || out < 0) return {0, Error::InvalidHandle};
  const auto moved = MoveBytes(in, out, count);
  return {static_cast<uint16_t>(moved.Value), moved.Err};
}

Result<uint64_t> CopyRange(uint16_t from, uint16_t to, uint64_t count) {
  Activity();
  if (const auto file = VolumeFileOf(from)) {
    const int target = DescriptorOf(to);
    if (target < 0) return {0, Error::InvalidHandle};
    return CopyFromVolume(*file, target, count);
  }
  const int in = DescriptorOf(from), out = DescriptorOf(to);
  if (in < 0 || out < 0) return {0, Error::InvalidHandle};
  return MoveBytes(in, out, count);
}

}  // namespace pc::dos
