// The hand-off round trip: the panel program ends asking for `true`, kl runs it on a pty through
// /bin/sh and starts the program again, until the program waits for a key. Measured against
// starting and reaping `sh -c true` in the same run, printed as a ratio (a hand-off is a shell
// start plus two program starts, libvterm and the pty, so a small multiple is expected).
// Usage: launcher_handoff_bench [ROUNDS]
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "tests/launcher/kl_harness.h"

using Clock = std::chrono::steady_clock;

static double ShellTrueMs(int rounds) {
  auto begin = Clock::now();
  for (int i = 0; i < rounds; ++i) {
    pid_t pid = fork();
    if (pid == 0) {
      execl("/bin/sh", "sh", "-c", "true", static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - begin).count() / rounds;
}

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 100;
  if (rounds < 1) rounds = 1;
  launcher_test::Scratch scratch;
  std::string work = scratch.Make("work");
  std::string tmp = scratch.Make("tmp");
  launcher_test::KlRun kl;
  kl.PollInterval = std::chrono::microseconds(50);
  launcher_test::KlRun::Setup setup;
  setup.WorkDir = work;
  setup.TmpDir = tmp;
  kl.Launch(scratch, setup);
  if (!kl.WaitStart(1)) {
    std::fprintf(stderr, "kl did not start\n");
    return 1;
  }
  double shell = ShellTrueMs(rounds);
  auto begin = Clock::now();
  for (int i = 0; i < rounds; ++i) {
    kl.Line("true");
    if (!kl.WaitStart(static_cast<size_t>(i) + 2)) {
      std::fprintf(stderr, "round %d did not come back\n", i + 1);
      return 1;
    }
  }
  double handoff =
      std::chrono::duration<double, std::milli>(Clock::now() - begin).count() / rounds;
  kl.Line("@quit");
  kl.WaitExit();
  std::printf("hand-off round trip: %.3f ms   sh -c true: %.3f ms   ratio: %.2f\n", handoff, shell,
              handoff / shell);
  return 0;
}
