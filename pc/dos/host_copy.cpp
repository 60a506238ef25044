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

Result<uint64_t> MoveBytes(int in, int out, uint64_t count) {
  // Passing over holes works at offsets of its own, set back into the descriptors at the end;
  // everything else moves at the descriptors' own positions (also a pipe or a terminal).
  loff_t inPos = 0, outPos = 0;
  bool holes = KeepHoles(in, out, inPos, outPos);
  // Leaves the offsets of hole mode for the descriptors' own positions.
  const auto leaveHoles = [&] {
    if (!holes) return;
    lseek(in, inPos, SEEK_SET);
    lseek(out, outPos, SEEK_SET);
    holes = false;
  };
  bool kernel = true;
  uint64_t done = 0;
  Error err = Error::None;
  while (done < count && err == Error::None) {
    uint64_t want = std::min<uint64_t>(count - done, kKernelCallBytes);
    if (holes) {
      loff_t data = lseek(in, inPos, SEEK_DATA);
      if (data < 0 && errno == ENXIO) {
        // No data from here on: the rest of the source, if any, is one hole.
        struct stat st{};
        data = fstat(in, &st) == 0 ? std::max<loff_t>(st.st_size, inPos) : inPos;
        if (data == inPos) break;  // the source ended
      }
      if (data < 0) {
        leaveHoles();  // a file system that cannot tell
        continue;
      }
      if (data > inPos) {
        const uint64_t skip = std::min<uint64_t>(static_cast<uint64_t>(data - inPos), want);
        if (ftruncate(out, outPos + static_cast<loff_t>(skip)) != 0) {
          err = WriteFull(errno) ? Error::DiskFull : Error::WriteFault;
          break;
        }
        inPos += static_cast<loff_t>(skip);
        outPos += static_cast<loff_t>(skip);
        done += skip;
        continue;
      }
      const loff_t hole = lseek(in, inPos, SEEK_HOLE);
      if (hole > inPos) want = std::min<uint64_t>(want, static_cast<uint64_t>(hole - inPos));
    }
    if (kernel) {
      const ssize_t n = copy_file_range(in, holes ? &inPos : nullptr, out, holes ? &outPos : nullptr,
                                        want, 0);
      if (n > 0) {
        done += static_cast<uint64_t>(n);
        continue;
      }
      if (n == 0 && done > 0) break;  // the source ended
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && WriteFull(errno)) {
        err = Error::DiskFull;
        break;
      }
      // Nothing at the start may also be a file whose size the host does not know (/proc):
      // reading tells.
      if (n < 0 && !KernelCopyRefused(errno)) {
        err = Error::WriteFault;
        break;
      }
      kernel = false;
    }
    char* buffer = Buffer();
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(want, kBufferBytes));
    const ssize_t r = holes ? ::pread(in, buffer, chunk, inPos) : ::read(in, buffer, chunk);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      err = Error::ReadFault;
      break;
    }
    if (r == 0) break;
    ssize_t written = 0;
    int writeErr = 0;
    while (written < r) {
      const size_t left = static_cast<size_t>(r - written);
      const ssize_t w = holes ? ::pwrite(out, buffer + written, left, outPos + written)
                              : ::write(out, buffer + written, left);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        writeErr = w == 0 ? ENOSPC : errno;
        break;
      }
      written += w;
    }
    done += static_cast<uint64_t>(written);
    if (holes) {
      inPos += written;
      outPos += written;
    } else if (written < r) {
      // What was read but not written goes back to the source, so a retry goes on from there.
      lseek(in, -(r - written), SEEK_CUR);
    }
    if (written < r) err = WriteFull(writeErr) ? Error::DiskFull : Error::WriteFault;
  }
  leaveHoles();
  return {done, err};
}

}  // namespace pc::dos
