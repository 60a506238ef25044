// One block of a copy moved inside the kernel (copy_file_range), falling back to read and write
// where the host cannot copy between the two files that way.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include "pc/dos/dos.h"
#include "pc/dos/handles.h"
#include "pc/dos/paths.h"

namespace pc::dos {
namespace {

bool WriteFull(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }

// copy_file_range cannot serve this pair of files (other file systems on older kernels, file
// systems without it, special files): read and write instead.
bool KernelCopyRefused(int err) {
  return err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == EBADF ||
         err == EPERM || err == ETXTBSY || err == EOVERFLOW || err == EIO;
}

}  // namespace

Result<uint16_t> CopyBlock(uint16_t from, uint16_t to, uint16_t count) {
  Activity();
  const int in = DescriptorOf(from), out = DescriptorOf(to);
  if (in < 0 || out < 0) return {0, Error::InvalidHandle};
  size_t done = 0;
  bool kernel = true;
  while (done < count) {
    if (kernel) {
      const ssize_t n = copy_file_range(in, nullptr, out, nullptr, count - done, 0);
      if (n > 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      if (n == 0 && done > 0) break;  // the source ended
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && WriteFull(errno)) return {static_cast<uint16_t>(done), Error::DiskFull};
      // Nothing at the start may also be a file whose size the host does not know (/proc):
      // reading tells.
      if (n < 0 && !KernelCopyRefused(errno)) return {static_cast<uint16_t>(done), Error::WriteFault};
      kernel = false;
    }
    static thread_local std::array<char, 65536> buffer;
    const ssize_t r = ::read(in, buffer.data(), count - done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return {static_cast<uint16_t>(done), Error::ReadFault};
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
    done += static_cast<size_t>(written);
    if (written < r) {
      // What was read but not written goes back to the source, so a retry goes on from there.
      lseek(in, -(r - written), SEEK_CUR);
      return {static_cast<uint16_t>(done), WriteFull(err) ? Error::DiskFull : Error::WriteFault};
    }
  }
  return {static_cast<uint16_t>(done), Error::None};
}

}  // namespace pc::dos
