// SYSINFO.EXE, the system-information program of Alt-F5. The facts come from sysinfo.sh beside
// it, whose output folds into the user screen like any command's. The key that ends it is read
// through the machine, where kl sends the keys while a PC program runs. Started without kl, the
// script runs on its own and reads the key from the terminal itself.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "pc/console.h"
#include "pc/machine.h"
#include "pc/term/standalone.h"

namespace {

std::string Script() {
  char self[PATH_MAX] = {};
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(".");
  dir = dir.substr(0, dir.rfind('/') == std::string::npos ? 0 : dir.rfind('/'));
  return (dir.empty() ? "." : dir) + "/sysinfo.sh";
}

void SysInfoMain(const pc::ProgramArgs&) {
  std::string script = Script();
  pid_t pid = fork();
  if (pid == 0) {
    setenv("KL_SYSINFO_KEY", "machine", 1);
    execl("/bin/sh", "sh", script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid > 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (pc::console::ReadKey() == 0) pc::console::ReadKey();  // an extended key comes in two
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv(pc::kMachineEnvironmentVariable) == nullptr) {
    std::string script = Script();
    execl("/bin/sh", "sh", script.c_str(), static_cast<char*>(nullptr));
    return 127;
  }
  return pc::term::RunStandalone(argc, argv, SysInfoMain);
}
