// The host drive's side of copies: bytes moved inside the kernel (copy_file_range), falling back
// to read and write where the host cannot copy between the two files that way; the holes of a
// sparse source are passed over, not written. Also the bytes of a volume's file written into a
// host file.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "pc/dos/dos.h"
#include "pc/dos/host_copy.h"
#include "pc/dos/volume.h"

namespace pc::dos {
namespace {

constexpr size_t kBufferBytes = size_t{1} << 20;  // read and write where the kernel cannot copy
constexpr size_t kKernelCallBytes = size_t{1} << 30;

bool WriteFull(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }

// copy_file_range cannot serve this pair of files (other file systems on older kernels, file
// systems without it, special files): read and write instead.
bool KernelCopyRefused(int err) {
  return err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == EBADF ||
         err == EPERM || err == ETXTBSY || err == EOVERFLOW || err == EIO;
}

// Whether the holes of the source can be passed over: a regular source holding fewer blocks than
// its size needs (one status call, so a dense file costs nothing more), both descriptors with
// positions, and nothing of the target beyond its position (passing over leaves zeros there,
// never old bytes). The positions are handed back.
bool KeepHoles(int in, int out, loff_t& inPos, loff_t& outPos) {
  struct stat src{}, dst{};
  if (fstat(in, &src) != 0 || !S_ISREG(src.st_mode) ||
      static_cast<uint64_t>(src.st_blocks) * 512 >= static_cast<uint64_t>(src.st_size))
    return false;
  inPos = lseek(in, 0, SEEK_CUR);
  outPos = lseek(out, 0, SEEK_CUR);
  return inPos >= 0 && outPos >= 0 && fstat(out, &dst) == 0 && S_ISREG(dst.st_mode) &&
         dst.st_size <= outPos;
}

char* Buffer() {
  static thread_local std::unique_ptr<char[]> buffer;
  if (!buffer) buffer = std::make_unique<char[]>(kBufferBytes);
  return buffer.get();
}

// Whether a hole can be passed over in the target: a regular file that ends at its position, so
// growing it leaves zeros there, never old bytes.
bool EndsAtPosition(int out) {
  struct stat st{};
  const off_t at = lseek(out, 0, SEEK_CUR);
  return at >= 0 && fstat(out, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= at;
}


}  // namespace

Result<uint64_t> CopyFromVolume(VolumeFile& in, int out, uint64_t count) {
  static thread_local std::array<char, 65536> buffer;
  uint64_t done = 0;
  while (done < count) {
    if (const uint64_t hole = in.HoleAhead(); hole > 0 && EndsAtPosition(out)) {
      const uint64_t skip = std::min(hole, count - done);
      const off_t at = lseek(out, 0, SEEK_CUR);
      if (ftruncate(out, at + static_cast<off_t>(skip)) != 0) return {done, WriteFull(errno) ? Error::DiskFull : Error::WriteFault};
      lseek(out, at + static_cast<off_t>(skip), SEEK_SET);
      in.Seek(in.Position() + skip);
      done += skip;
      continue;
    }
    // A read stops where a hole starts, so that the hole is passed over, not read as zeros.
    const uint64_t want = std::min<uint64_t>({buffer.size(), count - done, in.DataAhead()});
    const int64_t r = in.Read(buffer.data(), static_cast<size_t>(want));
    if (r < 0) return {done, Error::ReadFault};
    if (r == 0) break;
    ssize_t written = 0;
    int err = 0;
    while (written < r) {
      const ssize_t w = ::write(out, buffer.data() + written, static_cast<size_t>(r - written));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        err = w == 0 ? ENOSPC : errno;
        break;
      }
      written += w;
    }
    done += static_cast<uint64_t>(written);
    if (written < r) {
      in.Seek(in.Position() - static_cast<uint64_t>(r - written));
      return {done, WriteFull(err) ? Error::DiskFull : Error::WriteFault};
    }
  }
  return {done, Error::None};
}

namespace {

// One MoveBytes call under way. Passing over holes works at offsets of its own (inPos, outPos),
// set back into the descriptors at the end; everything else moves at the descriptors' own
// positions (also a pipe or a terminal).
struct Mover {
  int In = -1, Out = -1;
  loff_t InPos = 0, OutPos = 0;
  bool Holes = false;   // passing over the source's holes
  bool Kernel = true;   // copy_file_range, until the host refuses it for this pair
  uint64_t Done = 0;
  Error Err = Error::None;

  // Leaves the offsets of hole mode for the descriptors' own positions.
  void LeaveHoles() {
    if (!Holes) return;
    lseek(In, InPos, SEEK_SET);
    lseek(Out, OutPos, SEEK_SET);
    Holes = false;
  }
};

// What a step leaves to the loop: take the next round, stop, or go on to the next step.
enum class Next { Again, Stop, On };

// A hole at the source's offset is passed over (the target grown by it); at data, `want` is cut
// to where the next hole starts.
Next PassHole(Mover& m, uint64_t& want) {
  loff_t data = lseek(m.In, m.InPos, SEEK_DATA);
  if (data < 0 && errno == ENXIO) {
    // No data from here on: the rest of the source, if any, is one hole.
    struct stat st{};
    data = fstat(m.In, &st) == 0 ? std::max<loff_t>(st.st_size, m.InPos) : m.InPos;
    if (data == m.InPos) return Next::Stop;  // the source ended
  }
  if (data < 0) {
    m.LeaveHoles();  // a file system that cannot tell
    return Next::Again;
  }
  if (data > m.InPos) {
    const uint64_t skip = std::min<uint64_t>(static_cast<uint64_t>(data - m.InPos), want);
    if (ftruncate(m.Out, m.OutPos + static_cast<loff_t>(skip)) != 0) {
      m.Err = WriteFull(errno) ? Error::DiskFull : Error::WriteFault;
      return Next::Stop;
    }
    m.InPos += static_cast<loff_t>(skip);
    m.OutPos += static_cast<loff_t>(skip);
    m.Done += skip;
    return Next::Again;
  }
  const loff_t hole = lseek(m.In, m.InPos, SEEK_HOLE);
  if (hole > m.InPos) want = std::min<uint64_t>(want, static_cast<uint64_t>(hole - m.InPos));
  return Next::On;
}

// Up to `want` bytes inside the kernel; On when the host cannot copy this pair that way (from
// then on the bytes go through the buffer).
Next CopyInKernel(Mover& m, uint64_t want) {
  const ssize_t n = copy_file_range(m.In, m.Holes ? &m.InPos : nullptr, m.Out, m.Holes ? &m.OutPos : nullptr,
                                    want, 0);
  if (n > 0) {
    m.Done += static_cast<uint64_t>(n);
    return Next::Again;
  }
  if (n == 0 && m.Done > 0) return Next::Stop;  // the source ended
  if (n < 0 && errno == EINTR) return Next::Again;
  if (n < 0 && WriteFull(errno)) {
    m.Err = Error::DiskFull;
    return Next::Stop;
  }
  // Nothing at the start may also be a file whose size the host does not know (/proc):
  // reading tells.
  if (n < 0 && !KernelCopyRefused(errno)) {
    m.Err = Error::WriteFault;
    return Next::Stop;
  }
  m.Kernel = false;
  return Next::On;
}

// Up to `want` bytes read into the buffer and written out.
Next CopyThroughBuffer(Mover& m, uint64_t want) {
  char* buffer = Buffer();
  const size_t chunk = static_cast<size_t>(std::min<uint64_t>(want, kBufferBytes));
  const ssize_t r = m.Holes ? ::pread(m.In, buffer, chunk, m.InPos) : ::read(m.In, buffer, chunk);
  if (r < 0 && errno == EINTR) return Next::Again;
  if (r < 0) {
    m.Err = Error::ReadFault;
    return Next::Stop;
  }
  if (r == 0) return Next::Stop;
  ssize_t written = 0;
  int writeErr = 0;
  while (written < r) {
    const size_t left = static_cast<size_t>(r - written);
    const ssize_t w = m.Holes ? ::pwrite(m.Out, buffer + written, left, m.OutPos + written)
                              : ::write(m.Out, buffer + written, left);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      writeErr = w == 0 ? ENOSPC : errno;
      break;
    }
    written += w;
  }
  m.Done += static_cast<uint64_t>(written);
  if (m.Holes) {
    m.InPos += written;
    m.OutPos += written;
  } else if (written < r) {
    // What was read but not written goes back to the source, so a retry goes on from there.
    lseek(m.In, -(r - written), SEEK_CUR);
  }
  if (written < r) m.Err = WriteFull(writeErr) ? Error::DiskFull : Error::WriteFault;
  return Next::Again;
}

}  // namespace

Result<uint64_t> MoveBytes(int in, int out, uint64_t count) {
  Mover m;
  m.In = in;
  m.Out = out;
  m.Holes = KeepHoles(in, out, m.InPos, m.OutPos);
  while (m.Done < count && m.Err == Error::None) {
    uint64_t want = std::min<uint64_t>(count - m.Done, kKernelCallBytes);
    Next next = m.Holes ? PassHole(m, want) : Next::On;
    if (next == Next::On && m.Kernel) next = CopyInKernel(m, want);
    if (next == Next::On) next = CopyThroughBuffer(m, want);
    if (next == Next::Stop) break;
  }
  m.LeaveHoles();
  return {m.Done, m.Err};
}

}  // namespace pc::dos
