// The block copy of two handles (the DOS block copy keeps its 16-bit count; the host's own copies
// move large ranges per call): a volume's file read into a host file, or two host files through
// the host drive (host_copy.cpp); into a volume's file (a writable kind) through the handles'
// own reads and writes.
#include <algorithm>
#include <array>

#include "pc/dos/dos.h"
#include "pc/dos/handles.h"
#include "pc/dos/host_copy.h"
#include "pc/dos/paths.h"
#include "pc/dos/volume_calls.h"

namespace pc::dos {
namespace {

// Up to count bytes from `from` into a volume's file open as `to`, read and written through the
// handles a block at a time. What was read but not written goes back to the source, so a retry
// goes on from there.
Result<uint64_t> CopyIntoVolume(uint16_t from, uint16_t to, uint64_t count) {
  static thread_local std::array<char, 32768> buffer;
  uint64_t done = 0;
  while (done < count) {
    const auto want = static_cast<uint16_t>(std::min<uint64_t>(buffer.size(), count - done));
    const auto got = Read(from, buffer.data(), want);
    if (!got.Ok()) return {done, got.Err == Error::InvalidHandle ? got.Err : Error::ReadFault};
    if (got.Value == 0) break;
    const auto put = Write(to, buffer.data(), got.Value);
    if (!put.Ok()) return {done, put.Err};
    done += put.Value;
    if (put.Value < got.Value) {
      Seek(from, -static_cast<int64_t>(got.Value - put.Value), 1);
      return {done, Error::DiskFull};
    }
  }
  return {done, Error::None};
}

}  // namespace

Result<uint16_t> CopyBlock(uint16_t from, uint16_t to, uint16_t count) {
  Activity();
  if (VolumeFileOf(to)) {
    const auto moved = CopyIntoVolume(from, to, count);
    return {static_cast<uint16_t>(moved.Value), moved.Err};
  }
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
  if (VolumeFileOf(to)) return CopyIntoVolume(from, to, count);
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
