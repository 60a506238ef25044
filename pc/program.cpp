// Running a PC program to its end: the attach marks in the host area, a fresh BIOS and console
// state, ExitProgram's unwinding, and the clean-up every ending gets (page published, this
// process's host handlers unhooked from the vectors, ProgramDone set).
#include "pc/program.h"

#include <unistd.h>

#include "pc/bios.h"
#include "pc/bios_state.h"
#include "pc/console.h"
#include "pc/futex.h"
#include "pc/host_input.h"
#include "pc/machine.h"
#include "pc/start_signal.h"

namespace pc {

void ExitProgram(int code) { throw ProgramExit{code}; }

void RequestProgramEnd() {
  Bios().StopRequested.store(true, std::memory_order_release);
  if (HasMachine()) WakeProgram();
}

void ClearProgramEndRequest() { Bios().StopRequested.store(false, std::memory_order_release); }

int RunProgram(const ProgramMain& main, const ProgramArgs& args) {
  // A program kl started ahead begins when kl lets it, before it touches the machine.
  WaitForStartSignal();
  Machine& m = M();
  HostArea& h = m.Host();
  h.ProgramDone.store(0, std::memory_order_release);
  h.AttachedPid.store(static_cast<int32_t>(getpid()), std::memory_order_release);
  ResetBiosState();
  console::ResetConsole();

  struct Ending {
    Machine& m;
    ~Ending() {
      HostArea& h = m.Host();
      UnhookHostHandlers();
      PublishPage();
      h.IdleNow.store(0, std::memory_order_release);
      h.AttachedPid.store(0, std::memory_order_release);
      h.ProgramDone.store(1, std::memory_order_release);
      FutexWakeAll(h.ProgramDone);
      m.SignalWake();
    }
  } ending{m};

  try {
    main(args);
    return 0;
  } catch (const ProgramExit& e) {
    return e.Code;
  }
}

}  // namespace pc
