// A PC program for the cross-process test: attaches to the machine named in KL_MACHINE, echoes
// the keys it reads until Esc and ends with the number of keys it echoed.
#include "pc/bios.h"
#include "pc/console.h"
#include "pc/machine.h"
#include "pc/program.h"

int main() {
  auto machine = pc::Machine::AttachFromEnvironment();
  if (!machine) return 100;
  pc::SetCurrentMachine(machine.get());
  return pc::RunProgram(
      [](const pc::ProgramArgs&) {
        int count = 0;
        for (;;) {
          uint16_t key = pc::ReadKey();
          if (key == 0x011B) pc::ExitProgram(count);
          pc::console::WriteChar(static_cast<uint8_t>(key));
          ++count;
        }
      },
      {});
}
