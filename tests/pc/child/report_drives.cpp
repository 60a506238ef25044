// A PC program binary for the standalone test: run from a plain shell (no KL_MACHINE), it writes
// the current DOS path and the host root of every mapped drive into the file named by its first
// parameter, one line each, then whether a write past the file-size limit is ignored (a short
// write, not a killing signal), and ends at once.
#include <csignal>
#include <fstream>

#include "pc/dos/dos.h"
#include "pc/program.h"
#include "pc/term/standalone.h"

int main(int argc, char** argv) {
  return pc::term::RunStandalone(argc, argv, [](const pc::ProgramArgs& args) {
    if (args.empty()) pc::ExitProgram(2);
    std::ofstream out(args[0]);
    out << pc::dos::CurrentDosPath() << '\n';
    for (uint8_t drive = 0; drive < 26; ++drive) {
      if (pc::dos::DriveMapped(drive)) out << static_cast<char>('A' + drive) << ':' << '\n';
    }
    struct sigaction action {};
    sigaction(SIGXFSZ, nullptr, &action);
    out << (action.sa_handler == SIG_IGN ? "SIGXFSZ ignored\n" : "SIGXFSZ kills\n");
  });
}
