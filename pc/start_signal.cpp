// The wait of a panel program started ahead: a pipe read to its end.
#include "pc/start_signal.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "pc/launcher_block_layout.h"

namespace pc {

void WaitForStartSignal() {
  const char* fdText = std::getenv(pc::kStartSignalVariable);
  if (fdText == nullptr) return;
  const int fd = std::atoi(fdText);
  unsetenv(pc::kStartSignalVariable);
  std::string message;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      message.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  close(fd);
  // Not needed after all (kl ends, or starts the program another way): nothing has begun.
  if (message.empty() || message[0] != 'G') _exit(0);
  // Where kl starts its programs; one that cannot be entered leaves the program where it is, as a
  // program started at once stays in kl's directory then.
  if (message.size() > 1 && chdir(message.c_str() + 1) != 0) {
  }
}

}  // namespace pc
