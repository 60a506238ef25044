// Running a PC program binary: attached to kl's machine, or on a private machine (its DOS drives
// mapped as kl maps them) with the program's own terminal frontend, pumped from the polls through
// an IdleWaiter. The terminal is put back however the program ends: normally, through
// ExitProgram, by an exception (closed here, then the exception goes on) or by a signal or crash
// (the Terminal's handlers).
#include "pc/term/standalone.h"

#include <poll.h>
#include <time.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "pc/bios.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "pc/memory_map.h"
#include "pc/program.h"
#include "pc/term/frontend.h"
#include "pc/term/terminal.h"

namespace pc::term {
namespace {

// Waits for the terminal inside the program's polls.
class TerminalWaiter : public pc::IdleWaiter {
 public:
  explicit TerminalWaiter(Frontend& frontend) : frontend_(frontend) {}

  void Wait(int maxMs) override {
    int64_t now = NowMs();
    // A busy program's polls look at the terminal at most every few ms.
    if (maxMs <= 0 && now - lastLookMs_ < kBusyLookMs) return;
    lastLookMs_ = now;
    frontend_.Render();
    int timeout = maxMs < 0 ? 0 : maxMs;
    int due = frontend_.NextTimeoutMs();
    bool timerFirst = due >= 0 && due <= timeout;
    if (timerFirst) timeout = due;
    struct pollfd fds[2] = {{frontend_.InputFd(), POLLIN, 0}, {frontend_.ResizeFd(), POLLIN, 0}};
    // The terminal hung up: no key will ever come, so the program ends as on a hang-up.
    if (frontend_.InputClosed()) pc::ExitProgram(255);
    int n = ::poll(fds, 2, timeout);
    if (n > 0) {
      if (fds[1].revents & POLLIN) frontend_.OnResize();
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) frontend_.OnInputReadable();
    } else if (n == 0 && timerFirst) {
      frontend_.OnTimeout();
    }
  }

  void Publish() override { frontend_.Render(); }

 private:
  static int64_t NowMs() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
  }
  static constexpr int64_t kBusyLookMs = 2;

  Frontend& frontend_;
  int64_t lastLookMs_ = -1000;
};

std::string ProgramName(char** argv) {
  if (argv == nullptr || argv[0] == nullptr) return "program";
  const char* slash = std::strrchr(argv[0], '/');
  return slash ? slash + 1 : argv[0];
}

// On kl's machine (KL_MACHINE): the program runs on the page kl shows.
int RunAttached(char** argv, const pc::ProgramMain& main, const pc::ProgramArgs& args) {
  std::unique_ptr<pc::Machine> machine = pc::Machine::AttachFromEnvironment();
  if (!machine) {
    std::fprintf(stderr, "%s: KL_MACHINE names no machine this program can attach to\n",
                 ProgramName(argv).c_str());
    return 255;
  }
  pc::SetCurrentMachine(machine.get());
  int code = pc::RunProgram(main, args);
  pc::SetCurrentMachine(nullptr);
  return code;
}

// The screen kl would give: KL_ROWS, and the height of a shorter terminal (80 x 24).
void TakeKlsScreenSize(pc::Machine& machine) {
  if (const char* rows = std::getenv("KL_ROWS")) {
    if (std::optional<uint8_t> normal = pc::ParseTextRows(rows)) machine.Host().NormalRows = *normal;
  }
  const pc::HostArea& host = machine.Host();
  if (pc::TextModeRows(pc::kModeColor80, host.NormalRows, host.TerminalRows, false) !=
      machine.BdaByte(pc::bda::kRowsMinusOne) + 1)
    pc::SetVideoMode(pc::kModeColor80);
}

// The program on the private machine, shown on the open terminal and woken by its input.
int RunOnTerminal(pc::Machine& machine, Terminal& terminal, const pc::ProgramMain& main,
                  const pc::ProgramArgs& args) {
  Frontend frontend(machine, terminal);
  TakeKlsScreenSize(machine);
  TerminalWaiter waiter(frontend);
  pc::SetIdleWaiter(&waiter);
  int code = 0;
  try {
    frontend.Render(true);
    code = pc::RunProgram(main, args);
  } catch (...) {
    pc::SetIdleWaiter(nullptr);
    terminal.Close();
    throw;
  }
  pc::SetIdleWaiter(nullptr);
  return code;
}

// From a plain shell: a private machine with kl's drive map, on this terminal.
int RunOnPrivateMachine(char** argv, const pc::ProgramMain& main, const pc::ProgramArgs& args) {
  std::unique_ptr<pc::Machine> machine = pc::Machine::CreatePrivate();
  pc::SetCurrentMachine(machine.get());
  // The drives as kl maps them: KL_DRIVES, or C: = /, with the shell's directory current.
  if (!pc::dos::InitDrives("")) {
    const char* driveMap = std::getenv("KL_DRIVES");
    std::fprintf(stderr, "%s: the drive map \"%s\" in KL_DRIVES is not valid\n",
                 ProgramName(argv).c_str(), driveMap != nullptr ? driveMap : "");
    pc::SetCurrentMachine(nullptr);
    return 255;
  }
  Terminal terminal;
  std::string error;
  if (!terminal.Open(&error)) {
    std::fprintf(stderr, "%s: %s\n", ProgramName(argv).c_str(), error.c_str());
    pc::SetCurrentMachine(nullptr);
    return 255;
  }
  const int code = RunOnTerminal(*machine, terminal, main, args);
  terminal.Close();
  pc::SetCurrentMachine(nullptr);
  return code;
}

}  // namespace

int RunStandalone(int argc, char** argv, const pc::ProgramMain& main) {
  pc::ProgramArgs args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  // A write past the file-size limit is a full disk to a PC program (a short write it reports),
  // not a signal that kills it in the middle of a copy.
  std::signal(SIGXFSZ, SIG_IGN);
  if (std::getenv("KL_MACHINE") != nullptr) return RunAttached(argv, main, args);
  return RunOnPrivateMachine(argv, main, args);
}

}  // namespace pc::term
