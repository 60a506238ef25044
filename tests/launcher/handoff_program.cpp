// A small PC program for the launcher's tests that hands commands to kl the way the panel
// program does: started with mode, segment and offset of the LauncherBlock, it logs what it
// found (mode, home directory at offset 94, current DOS directory, TEMP) to $KL_TEST_LOG, then
// reads a line from the keyboard and acts on it:
//   @quit          request 2 (stop), exit 0
//   @exit N        exit N, no request
//   @abort         crash (SIGABRT)
//   @state         create the state file KL_TEMP.TMP in TEMP, then read the next line
//   @cd PATH       change the DOS directory, then read the next line
//   @alloc N       take a DOS memory block of N paragraphs (never freed), then read the next line
//   @pad COMMAND   request 1 with COMMAND padded with blanks to 255 characters
//   @draw TEXT     fill the page with TEXT (as the panels cover the user screen), then read the
//                  next line
//   @ls            log "ls NAME=HOSTNAME" for every entry of the current directory, then read
//                  the next line
//   anything else  request 1 with the line as the command
// Without three parameters it ends with 255, as the panel program does.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "pc/bios.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "pc/program.h"

namespace {

std::string ReadLine() {
  std::string line;
  for (;;) {
    uint16_t key = pc::ReadKey();
    char ch = static_cast<char>(key & 0xFF);
    if (ch == '\r') return line;
    if (ch != 0) line += ch;
  }
}

void HandOff(uint32_t block, uint8_t request, const std::string& command) {
  pc::Machine& m = pc::M();
  if (request == 1) {
    std::string text = command.substr(0, 255);
    m.WriteByte(block + 2, static_cast<uint8_t>(text.size()));
    m.Write(block + 3, text.data(), text.size());
  }
  m.WriteByte(block, request);
  pc::ExitProgram(0);
}

// Notes in KL_TEST_LOG how the program was started: its mode, the home directory the block
// gives, the DOS directory, TEMP and the host directory.
void LogStart(int mode, const std::string& home, const std::string& temp) {
  const char* log = std::getenv("KL_TEST_LOG");
  if (!log) return;
  if (FILE* f = std::fopen(log, "a")) {
    char cwd[4096] = "?";
    if (getcwd(cwd, sizeof cwd) == nullptr) cwd[0] = '\0';
    std::fprintf(f, "start pid=%d mode=%d home=%s dir=%s temp=%s cwd=%s\n",
                 static_cast<int>(getpid()), mode, home.c_str(),
                 pc::dos::CurrentDosPath().c_str(), temp.c_str(), cwd);
    std::fclose(f);
  }
}

// Fills the 80x25 page with the text repeated, in the panels' colours.
void DrawRepeated(const std::string& text) {
  uint8_t* page = pc::M().Page();
  for (int cell = 0; cell < 80 * 25 && !text.empty(); ++cell) {
    page[2 * cell] = static_cast<uint8_t>(text[static_cast<size_t>(cell) % text.size()]);
    page[2 * cell + 1] = 0x1B;
  }
}

// Notes in KL_TEST_LOG each entry of the DOS directory with the host name it stands for.
void LogListing() {
  if (FILE* f = std::fopen(std::getenv("KL_TEST_LOG") ? std::getenv("KL_TEST_LOG") : "/dev/null", "a")) {
    pc::dos::FindRecord rec;
    for (auto e = pc::dos::FindFirst("*.*", 0x37, rec); e == pc::dos::Error::None; e = pc::dos::FindNext(rec)) {
      if (rec.Name == "." || rec.Name == "..") continue;
      std::fprintf(f, "ls %s=%s\n", rec.Name.c_str(), pc::dos::HostNameOf(rec.Name).value_or("?").c_str());
    }
    std::fclose(f);
  }
}

void Main(const pc::ProgramArgs& args) {
  if (args.size() < 3) pc::ExitProgram(255);
  int mode = std::atoi(args[0].c_str());
  uint32_t block = pc::Linear(static_cast<uint16_t>(std::atoi(args[1].c_str())),
                              static_cast<uint16_t>(std::atoi(args[2].c_str())));
  pc::Machine& m = pc::M();
  std::string home(m.ReadByte(block + 94), '\0');
  m.Read(block + 95, home.data(), home.size());
  std::string temp = pc::dos::GetEnv("TEMP").value_or("");
  LogStart(mode, home, temp);
  for (;;) {
    std::string line = ReadLine();
    if (line == "@quit") HandOff(block, 2, {});
    if (line.rfind("@exit ", 0) == 0) pc::ExitProgram(std::atoi(line.c_str() + 6));
    if (line == "@abort") std::abort();
    if (line == "@state") {
      pc::dos::Result<uint16_t> file = pc::dos::Create(temp + "\\KL_TEMP.TMP", 0);
      if (file.Ok()) pc::dos::Close(file.Value);
      continue;
    }
    if (line.rfind("@alloc ", 0) == 0) {
      pc::dos::AllocateMemory(static_cast<uint16_t>(std::atoi(line.c_str() + 7)));
      continue;
    }
    if (line.rfind("@cd ", 0) == 0) {
      pc::dos::ChangeDirectory(line.substr(4));
      continue;
    }
    if (line.rfind("@draw ", 0) == 0) {
      DrawRepeated(line.substr(6));
      continue;
    }
    if (line == "@ls") {
      LogListing();
      continue;
    }
    if (line.rfind("@pad ", 0) == 0) {
      std::string command = line.substr(5);
      command.resize(255, ' ');
      HandOff(block, 1, command);
    }
    HandOff(block, 1, line);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<pc::Machine> machine = pc::Machine::AttachFromEnvironment();
  if (!machine) {
    std::fprintf(stderr, "handoff program: no machine in KL_MACHINE\n");
    return 3;
  }
  pc::SetCurrentMachine(machine.get());
  pc::ProgramArgs args(argv + 1, argv + argc);
  return pc::RunProgram(Main, args);
}
