// Runs the real `kl --headless` on a machine the test shares: the test makes the machine, kl
// attaches to it through an inherited descriptor, and the test types keys into the machine's
// keyboard buffer and reads the page straight from the machine. The panel program is the real
// one from a home directory (Setup::HomeDir), or any binary linked as KLPANEL.EXE into a scratch
// home (Setup::PanelProgram; by default the hand-off test program, which logs each start).
// Needs KL_TEST_KL_BINARY (and KL_TEST_HANDOFF_PROGRAM for the default) defined to their paths.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pc/codepage.h"
#include "pc/host_input.h"
#include "pc/machine.h"
#include "pc/memory_map.h"
#include "pc/testing/headless.h"
#include "tests/scratch_dir.h"

namespace launcher_test {

using namespace std::chrono_literals;

// A scratch directory removed at the end. Its name is a plain 8.3 name, so its DOS path does not
// depend on which other scratch directories exist at the moment (aliases would).
// The shared scratch directory, with its paths as strings for the harness's command lines.
class Scratch : public testdirs::ScratchDir {
 public:
  std::string Path() const { return ScratchDir::Path().string(); }
  // A directory (parents too); returns its host path.
  std::string Make(const std::string& relative) const { return Dir(relative).string(); }
};

// The start lines the test program logged.
struct Start {
  int Pid = 0;
  int Mode = 0;
  std::string Home, Dir, Temp;
  std::string Cwd;  // the process's host directory
};

inline std::string Field(const std::string& line, const std::string& name) {
  size_t at = line.find(" " + name + "=");
  if (at == std::string::npos) return {};
  at += name.size() + 2;
  size_t end = line.find(' ', at);
  return line.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

class KlRun {
 public:
  struct Setup {
    std::vector<std::string> Args;  // extra kl arguments (--drive ...)
    std::string WorkDir;            // kl's current directory
    std::string TmpDir;             // TMPDIR for the private TEMP
    std::string HomeDir;            // a ready home directory (e.g. the build tree's home)
    std::string PanelProgram;       // else: this binary as KLPANEL.EXE in a scratch home
    std::vector<std::pair<std::string, std::string>> Env;  // variables set for kl
  };

  KlRun() : machine_(pc::Machine::CreatePrivate()) { pc::SetCurrentMachine(machine_.get()); }
  ~KlRun() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    pc::SetCurrentMachine(nullptr);
  }

  pc::Machine& Machine() { return *machine_; }
  const std::string& LogPath() const { return log_; }
  const std::string& OutputPath() const { return output_; }

  // Starts kl with a home directory holding the test program as KLPANEL.EXE.
  void Launch(const Scratch& scratch, const Setup& setup) {
    std::string home = setup.HomeDir;
    if (home.empty()) {
      home = scratch.Make("home");
      std::string panel = home + "/KLPANEL.EXE";
      std::string program = setup.PanelProgram;
#ifdef KL_TEST_HANDOFF_PROGRAM
      if (program.empty()) program = KL_TEST_HANDOFF_PROGRAM;
#endif
      unlink(panel.c_str());
      if (symlink(program.c_str(), panel.c_str()) != 0) std::abort();
    }
    log_ = scratch.Path() + "/starts.log";
    output_ = scratch.Path() + "/kl.out";
    std::vector<std::string> args = {KL_TEST_KL_BINARY, "--headless", "--machine-fd",
                                     std::to_string(machine_->Fd()), "--home", home};
    args.insert(args.end(), setup.Args.begin(), setup.Args.end());
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(setup.WorkDir.c_str()) != 0) _exit(120);
      setenv("KL_TEST_LOG", log_.c_str(), 1);
      setenv("TMPDIR", setup.TmpDir.c_str(), 1);
      unsetenv("XDG_RUNTIME_DIR");
      unsetenv("KL_DRIVES");
      // The user's configuration in the scratch tree, never in the real HOME.
      setenv("XDG_CONFIG_HOME", (scratch.Path() + "/config").c_str(), 1);
      // The session's shell is the POSIX sh, which reads no start-up file of the user's.
      setenv("SHELL", "/bin/sh", 1);
      unsetenv("ENV");
      unsetenv("KL_SUBSHELL");
      for (const auto& [name, value] : setup.Env) setenv(name.c_str(), value.c_str(), 1);
      int out = open(output_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      dup2(out, 1);
      dup2(out, 2);
      int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
      fcntl(machine_->Fd(), F_SETFD, 0);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(121);
    }
  }

  std::vector<Start> Starts() const {
    std::vector<Start> starts;
    std::ifstream in(log_);
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("start ", 0) != 0) continue;
      Start s;
      s.Pid = std::atoi(Field(line, "pid").c_str());
      s.Mode = std::atoi(Field(line, "mode").c_str());
      s.Home = Field(line, "home");
      s.Dir = Field(line, "dir");
      s.Temp = Field(line, "temp");
      s.Cwd = Field(line, "cwd");
      starts.push_back(s);
    }
    return starts;
  }

  // Waits until the program has been started n times and its n-th start waits for a key.
  bool WaitStart(size_t n, std::chrono::milliseconds timeout = 20s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      Flush();
      std::vector<Start> starts = Starts();
      pc::HostArea& h = machine_->Host();
      if (starts.size() >= n && h.AttachedPid.load() == starts[n - 1].Pid &&
          h.IdleNow.load() == 1 && pc::KeyboardPending() == 0 && feeder_.Empty())
        return true;
      if (Exited()) return false;
      std::this_thread::sleep_for(PollInterval);
    }
    return false;
  }

  // Waits until a PC program is attached and sleeps in a poll with every key taken. With
  // notPid, a program other than that one (the next start after a hand-off).
  bool WaitProgramIdle(int notPid = 0, std::chrono::milliseconds timeout = 20s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      Flush();
      pc::HostArea& h = machine_->Host();
      int pid = h.AttachedPid.load();
      if (pid != 0 && pid != notPid && h.IdleNow.load() == 1 && pc::KeyboardPending() == 0 &&
          feeder_.Empty())
        return true;
      if (Exited()) return false;
      std::this_thread::sleep_for(PollInterval);
    }
    return false;
  }
  int AttachedPid() { return machine_->Host().AttachedPid.load(); }

  // One key (scan code x 256 + character) into the keyboard buffer.
  void Key(uint16_t code) {
    feeder_.Push(code);
    Flush();
  }
  // Types text and Enter into the keyboard buffer.
  void Line(const std::string& text) {
    for (char c : text) feeder_.Push(pc::testing::KeyFor(c));
    feeder_.Push(0x1C0D);
    Flush();
  }
  void Flush() { feeder_.Flush(); }

  bool Exited() {
    if (status_) return true;
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    return status_.has_value();
  }
  // kl's exit status (128 + signal when killed), nullopt on timeout.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout = 20s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      Flush();
      if (Exited()) {
        int s = *status_;
        return WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
      }
      std::this_thread::sleep_for(2ms);
    }
    return std::nullopt;
  }
  pid_t Pid() const { return pid_; }
  // How often the waits look (benchmarks look more often).
  std::chrono::microseconds PollInterval = 2ms;

  // Rows of the page as UTF-8, trailing blanks cut.
  std::vector<std::string> Page() {
    std::vector<std::string> rows;
    const uint8_t* page = machine_->Page();
    int count = machine_->BdaByte(pc::bda::kRowsMinusOne) + 1;
    for (int r = 0; r < count; ++r) {
      std::string bytes;
      for (int c = 0; c < 80; ++c) bytes += static_cast<char>(page[2 * (r * 80 + c)]);
      while (!bytes.empty() && (bytes.back() == ' ' || bytes.back() == 0)) bytes.pop_back();
      rows.push_back(pc::CodePageToUtf8(bytes));
    }
    return rows;
  }
  bool PageHas(const std::string& text) {
    for (const std::string& row : Page())
      if (row.find(text) != std::string::npos) return true;
    return false;
  }
  std::string PageText() {
    std::string all;
    for (const std::string& row : Page()) all += row + "\n";
    return all;
  }

 private:
  std::unique_ptr<pc::Machine> machine_;
  pc::KeyFeeder feeder_;
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string log_, output_;
};

// Directories kl made under a TMPDIR.
inline std::vector<std::string> SessionTemps(const std::string& tmpDir) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(tmpDir))
    if (entry.path().filename().string().rfind("kl", 0) == 0) found.push_back(entry.path());
  return found;
}

}  // namespace launcher_test
