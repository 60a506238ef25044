// A PC program in another process, started with KL_MACHINE (so the descriptors must survive
// exec): it reads the keys this process pushes and draws them on the shared page.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "pc/bios.h"
#include "pc/host_input.h"
#include "machine_fixture.h"

extern char** environ;

namespace pc {
namespace {

using CrossProcessTest = MachineTest;

TEST_F(CrossProcessTest, ChildAttachesThroughTheEnvironment) {
  machine->CreateWakeFd();
  std::string value = machine->EnvironmentValue();
  setenv(kMachineEnvironmentVariable, value.c_str(), 1);
  char exe[] = KL_ECHO_KEYS_PROGRAM;
  char* argv[] = {exe, nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, exe, nullptr, nullptr, argv, environ), 0);
  unsetenv(kMachineEnvironmentVariable);

  HostArea& h = machine->Host();
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (h.AttachedPid.load() != pid && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(h.AttachedPid.load(), pid);
  for (char c : std::string("abc")) KeyboardPush(static_cast<uint16_t>(0x1E00 | c));
  KeyboardPush(0x011B);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(machine->ReadByte(kVideoPage), 'a');
  EXPECT_EQ(machine->ReadByte(kVideoPage + 4), 'c');
  EXPECT_EQ(h.ProgramDone.load(), 1u);
  EXPECT_EQ(h.AttachedPid.load(), 0);
  uint64_t wakes = 0;
  EXPECT_EQ(read(machine->WakeFd(), &wakes, sizeof wakes), static_cast<ssize_t>(sizeof wakes));
}

}  // namespace
}  // namespace pc
