// The session's shell: the real kl, headless, with each shell that is installed (bash, dash, zsh,
// busybox sh) as $SHELL and a start-up file of the test's own. What a command sets lasts, the
// panel follows the shell's directory, and the shell survives exit, kill, Ctrl-C and Ctrl-Z.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/options.h"
#include "launcher/subshell.h"
#include "pc/dos/dos.h"
#include "tests/launcher/kl_harness.h"

namespace launcher_test {
namespace {

namespace fs = std::filesystem;

// A shell and where its interactive start-up file is.
struct ShellCase {
  std::string Path;
  std::string StartupFile;  // relative to HOME; a POSIX sh reads it through ENV
  bool Posix = false;
  bool JobControl = true;  // Ctrl-Z stops a job (else it is a byte for the program)
};

std::vector<ShellCase> InstalledShells() {
  std::vector<ShellCase> shells;
  for (const ShellCase& c : {ShellCase{"/bin/bash", ".bashrc"}, ShellCase{"/bin/dash", ".shrc", true},
                             ShellCase{"/bin/zsh", ".zshrc", false, false},
                             ShellCase{"/bin/busybox", ".shrc", true}})
    if (access(c.Path.c_str(), X_OK) == 0) shells.push_back(c);
  return shells;
}

struct Fixture {
  Scratch scratch;
  std::string work = scratch.Make("work");
  std::string home = scratch.Make("userhome");
  KlRun kl;

  // kl with `shell` as $SHELL, whose start-up file holds `startup`.
  void Launch(const ShellCase& shell, const std::string& startup,
              std::vector<std::string> args = {}) {
    std::ofstream(home + "/" + shell.StartupFile) << startup;
    KlRun::Setup setup;
    setup.Args = std::move(args);
    setup.WorkDir = work;
    setup.TmpDir = scratch.Make("tmp");
    setup.Env = {{"SHELL", shell.Path}, {"HOME", home}};
    if (shell.Posix) setup.Env.emplace_back("ENV", home + "/" + shell.StartupFile);
    kl.Launch(scratch, setup);
  }
  // Runs one line; true when the panel program is back.
  bool Run(const std::string& line) {
    const size_t starts = kl.Starts().size();
    kl.Line(line);
    return kl.WaitStart(starts + 1);
  }
  // Waits until a command has made `file` (it is running then), typing the rest of its line.
  bool WaitFor(const std::string& file) {
    for (int i = 0; i < 2000; ++i) {
      kl.Flush();
      if (fs::exists(file)) return true;
      usleep(5000);
    }
    return false;
  }
};

// Waits until the process whose number a command wrote into `pidFile` runs `program` in the
// terminal's foreground, so that a key that signals the foreground reaches it. (A Ctrl-C typed
// while the shell itself is still in the foreground, before the command's process takes it, is
// the shell's, as in any terminal, and is lost to the command.)
bool WaitForeground(Fixture& f, const std::string& pidFile, const std::string& program) {
  for (int i = 0; i < 2000; ++i, usleep(5000)) {
    f.kl.Flush();
    int pid = 0;
    if (!(std::ifstream(pidFile) >> pid) || pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (name) state ppid pgrp session tty tpgid ...": the name may hold blanks.
    const size_t close = line.rfind(')');
    if (close == std::string::npos || line.compare(0, close + 1, std::to_string(pid) + " (" + program + ")") != 0)
      continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    int ppid = 0, group = 0, session = 0, tty = 0, foreground = 0;
    if (rest >> state >> ppid >> group >> session >> tty >> foreground && group == foreground) return true;
  }
  return false;
}

// Waits until a process has ended (it may stay a zombie until whoever reaps it looks).
bool WaitEnded(int pid) {
  for (int i = 0; i < 500; ++i, usleep(10000)) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string number, name, state;
    if (!(stat >> number >> name >> state) || state == "Z") return true;
  }
  return false;
}

TEST(Subshell, WhatACommandSetsLastsAndThePanelFollowsTheShell) {
  for (const ShellCase& shell : InstalledShells()) {
    SCOPED_TRACE(shell.Path);
    Fixture f;
    fs::create_directory(f.work + "/sub");
    f.scratch.Make("outside");
    f.Launch(shell, "alias greet='echo hello-from-the-start-up-file'\nmkdir -p started\n",
             {"--drive", "C=" + f.work});
    ASSERT_TRUE(f.kl.WaitStart(1));
    ASSERT_TRUE(f.Run("export X=42; f() { echo fun-$1; }"));
    ASSERT_TRUE(f.Run("echo \"[$X]\" $(f y)")) << f.kl.PageText();
    EXPECT_TRUE(f.kl.PageHas("[42] fun-y")) << f.kl.PageText();
    ASSERT_TRUE(f.Run("greet"));
    EXPECT_TRUE(f.kl.PageHas("hello-from-the-start-up-file")) << f.kl.PageText();
    // The start-up file ran in the directory kl started in, once.
    EXPECT_TRUE(fs::is_directory(f.work + "/started"));
    // The shell's cd moves the panel; the panel's cd moves the shell before the next command.
    ASSERT_TRUE(f.Run("cd sub && pwd"));
    EXPECT_EQ(f.kl.Starts().back().Dir, "C:\\SUB");
    ASSERT_TRUE(f.Run("cd .."));
    ASSERT_TRUE(f.Run("pwd > where.txt"));
    EXPECT_TRUE(fs::exists(f.work + "/where.txt"));
    // A directory no drive reaches leaves the panel where it is, and the shell comes back.
    ASSERT_TRUE(f.Run("cd ../outside && pwd"));
    EXPECT_EQ(f.kl.Starts().back().Dir, "C:\\");
    ASSERT_TRUE(f.Run("pwd > again.txt"));
    EXPECT_TRUE(fs::exists(f.work + "/again.txt"));
    f.kl.Line("@quit");
    EXPECT_EQ(f.kl.WaitExit(), 0);
  }
}

TEST(Subshell, TheShellOutlivesCtrlCCtrlZExitAndKill) {
  constexpr uint16_t kCtrlC = 0x2E03, kCtrlZ = 0x2C1A;
  for (const ShellCase& shell : InstalledShells()) {
    SCOPED_TRACE(shell.Path);
    Fixture f;
    f.Launch(shell, "");
    ASSERT_TRUE(f.kl.WaitStart(1));
    ASSERT_TRUE(f.Run("X=kept; echo $$ > shell.txt"));
    // Interrupted while it waits for the next command, the shell leaves its loop for its prompt:
    // the next command still runs, once.
    int shellPid = 0;
    std::ifstream(f.work + "/shell.txt") >> shellPid;
    ASSERT_GT(shellPid, 0);
    ASSERT_EQ(kill(shellPid, SIGINT), 0);
    usleep(200000);
    ASSERT_TRUE(f.Run("echo once >> once.txt")) << f.kl.PageText();
    {
      std::ifstream in(f.work + "/once.txt");
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "once\n");
    }
    // Ctrl-C ends the command, not the shell.
    f.kl.Line("sh -c 'echo $$ > c.txt; exec sleep 30'; echo not-reached");
    ASSERT_TRUE(WaitForeground(f, f.work + "/c.txt", "sleep")) << f.kl.PageText();
    f.kl.Key(kCtrlC);
    ASSERT_TRUE(f.kl.WaitStart(4, std::chrono::seconds(10))) << f.kl.PageText();
    EXPECT_FALSE(f.kl.PageHas("not-reached"));
    ASSERT_TRUE(f.Run("echo \"[$X]\""));
    EXPECT_TRUE(f.kl.PageHas("[kept]")) << f.kl.PageText();
    // Ctrl-Z stops a job and gives the panels back; fg takes it up again.
    f.kl.Line("sh -c 'echo $$ > z.txt; exec sleep 1'");
    ASSERT_TRUE(WaitForeground(f, f.work + "/z.txt", "sleep"));
    f.kl.Key(kCtrlZ);
    ASSERT_TRUE(f.kl.WaitStart(6, std::chrono::seconds(10))) << f.kl.PageText();
    ASSERT_TRUE(f.Run("jobs > jobs.txt; fg; jobs > after.txt; echo \"fg-done [$X]\""));
    EXPECT_TRUE(f.kl.PageHas("fg-done [kept]")) << f.kl.PageText();
    auto text = [&f](const std::string& name) {
      std::ifstream in(f.work + "/" + name);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(text("jobs.txt").find("sleep") != std::string::npos, shell.JobControl);
    EXPECT_EQ(text("after.txt").find("Stopped"), std::string::npos) << text("after.txt");
    // exit ends the shell; the next command runs in a new one, which says so.
    ASSERT_TRUE(f.Run("exit"));
    EXPECT_TRUE(f.kl.PageHas("ended with exit code 0; starting a new one")) << f.kl.PageText();
    ASSERT_TRUE(f.Run("echo \"ok [$X]\"; echo $$ > pid.txt"));
    EXPECT_TRUE(f.kl.PageHas("ok []")) << f.kl.PageText();
    // Killed while the panels are up: the next command still runs.
    std::ifstream pidFile(f.work + "/pid.txt");
    int pid = 0;
    pidFile >> pid;
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    ASSERT_TRUE(WaitEnded(pid));
    ASSERT_TRUE(f.Run("echo alive"));
    EXPECT_TRUE(f.kl.PageHas("was killed by signal 9")) << f.kl.PageText();
    EXPECT_TRUE(f.kl.PageHas("alive")) << f.kl.PageText();
    f.kl.Line("@quit");
    EXPECT_EQ(f.kl.WaitExit(), 0);
  }
}

TEST(Subshell, AShellThatDoesNotComeBackFromItsPromptIsReplaced) {
  // Without its prompt command bash cannot enter the loop again after Ctrl-Z took it out.
  Fixture f;
  f.Launch({"/bin/bash", ".bashrc"}, "");
  ASSERT_TRUE(f.kl.WaitStart(1));
  ASSERT_TRUE(f.Run("PROMPT_COMMAND="));
  f.kl.Line("sh -c 'echo > z.txt; exec sleep 1'");
  ASSERT_TRUE(f.WaitFor(f.work + "/z.txt"));
  f.kl.Key(0x2C1A);
  ASSERT_TRUE(f.kl.WaitStart(3, std::chrono::seconds(10))) << f.kl.PageText();
  ASSERT_TRUE(f.Run("echo alive"));
  EXPECT_TRUE(f.kl.PageHas("did not come back from its prompt; starting a new one"))
      << f.kl.PageText();
  EXPECT_TRUE(f.kl.PageHas("alive")) << f.kl.PageText();
  f.kl.Line("@quit");
  EXPECT_EQ(f.kl.WaitExit(), 0);
}

TEST(Subshell, JobsEndWithTheSession) {
  for (const ShellCase& shell : InstalledShells())
  for (const bool terminated : {false, true}) {
    SCOPED_TRACE(shell.Path + (terminated ? " SIGTERM" : " quit"));
    Fixture f;
    f.Launch(shell, "");
    ASSERT_TRUE(f.kl.WaitStart(1));
    ASSERT_TRUE(f.Run("sleep 60 & echo $! > job.txt"));
    std::ifstream in(f.work + "/job.txt");
    int job = 0;
    in >> job;
    ASSERT_GT(job, 0);
    if (terminated) {
      // kl told to end while a command runs: the shell goes first.
      f.kl.Line("sleep 30");
      usleep(100000);
      kill(f.kl.Pid(), SIGTERM);
      EXPECT_EQ(f.kl.WaitExit(), 128 + SIGTERM);
    } else {
      f.kl.Line("@quit");
      EXPECT_EQ(f.kl.WaitExit(), 0);
    }
    // A terminal that goes away hangs up the jobs; so does the end of the session.
    const bool gone = WaitEnded(job);
    EXPECT_TRUE(gone);
    if (!gone) kill(job, SIGKILL);
  }
}

// A start-up file, and how long the panels are up before the first command: the command runs,
// and the user screen shows `says` too.
void StartUpCase(const std::string& startup, const std::string& says, int idleMs = 0) {
  const std::vector<ShellCase> shells = InstalledShells();
  ASSERT_FALSE(shells.empty());
  Fixture f;
  f.Launch(shells[0], startup);
  ASSERT_TRUE(f.kl.WaitStart(1));
  usleep(idleMs * 1000);
  ASSERT_TRUE(f.Run("echo the-command-ran"));
  EXPECT_TRUE(f.kl.PageHas("the-command-ran")) << f.kl.PageText();
  EXPECT_TRUE(f.kl.PageHas(says)) << f.kl.PageText();
  f.kl.Line("@quit");
  EXPECT_EQ(f.kl.WaitExit(), 0);
}

TEST(Subshell, StartUpFilesThatPrintOrFailStillRunTheCommand) {
  StartUpCase("echo printed-at-start; no-such-command-at-start\n", "printed-at-start");
  StartUpCase("exit 3\n", "in its start-up files; starting one without them");
}

TEST(Subshell, StartUpFilesThatWaitForInputAreLeftOut) {
  StartUpCase("read answer\n", "start-up files did not finish; starting one without them");
}

TEST(Subshell, StartUpOutputThatWaitsToBeReadIsNoHang) {
  // More than the pty holds: the shell waits for its output to be read, however long the panels
  // were up, and is no shell that hangs.
  StartUpCase("seq 1 30000; echo last-of-the-start-up\n", "last-of-the-start-up", 5500);
}

TEST(Subshell, TheSwitchAndUnknownShellsRunEachCommandInAShOfItsOwn) {
  const ShellCase bash{"/bin/bash", ".bashrc"};
  struct Case {
    std::vector<std::string> Args;
    std::vector<std::pair<std::string, std::string>> Env;
    std::string Says;
  } cases[] = {
      {{"--no-subshell"}, {}, ""},
      {{}, {{"KL_SUBSHELL", "0"}}, ""},
      {{}, {{"SHELL", "/usr/bin/no-such-fish"}}, "is not a shell kl can keep"},
  };
  for (const Case& c : cases) {
    Fixture f;
    KlRun::Setup setup;
    setup.Args = c.Args;
    setup.WorkDir = f.work;
    setup.TmpDir = f.scratch.Make("tmp");
    setup.Env = {{"SHELL", bash.Path}, {"HOME", f.home}};
    setup.Env.insert(setup.Env.end(), c.Env.begin(), c.Env.end());
    f.kl.Launch(f.scratch, setup);
    ASSERT_TRUE(f.kl.WaitStart(1));
    ASSERT_TRUE(f.Run("export X=1"));
    ASSERT_TRUE(f.Run("echo \"[$X]\""));
    EXPECT_TRUE(f.kl.PageHas("[]")) << f.kl.PageText();
    if (!c.Says.empty()) {
      EXPECT_TRUE(f.kl.PageHas(c.Says)) << f.kl.PageText();
    }
    f.kl.Line("@quit");
    EXPECT_EQ(f.kl.WaitExit(), 0);
  }
}

TEST(Subshell, MarkersAreTakenOutAlsoWhenSplit) {
  const std::string marker(launcher::MarkerFilter::kMarker);
  launcher::MarkerFilter filter;
  std::string a = "out" + marker.substr(0, 3);
  EXPECT_EQ(filter.Strip(a), 0);
  EXPECT_EQ(a, "out");
  std::string b = marker.substr(3) + "put\x1b[1m" + marker;
  EXPECT_EQ(filter.Strip(b), 2);
  EXPECT_EQ(b, "put\x1b[1m");
  // An escape at the end that turns out to be something else is handed on.
  std::string c = "x\x1b]";
  EXPECT_EQ(filter.Strip(c), 0);
  EXPECT_EQ(c, "x");
  EXPECT_EQ(filter.TakeHeld(), "\x1b]");
}

TEST(Subshell, KeepableShellsAndTheSwitch) {
  EXPECT_EQ(launcher::KeepableShell("/bin/bash")->Kind, launcher::ShellKind::Bash);
  EXPECT_EQ(launcher::KeepableShell("/bin/dash")->Kind, launcher::ShellKind::Posix);
  // /bin/sh is what it links to.
  EXPECT_TRUE(launcher::KeepableShell("/bin/sh").has_value());
  EXPECT_FALSE(launcher::KeepableShell("/usr/bin/fish").has_value());
  EXPECT_FALSE(launcher::KeepableShell("bash").has_value());
  EXPECT_FALSE(launcher::KeepableShell("/etc/passwd").has_value());
  const char* args[] = {"kl", "--no-subshell"};
  EXPECT_FALSE(launcher::KeepShell(launcher::ParseOptions(2, args)));
  EXPECT_FALSE(launcher::KeepShell(launcher::ParseOptions(1, args), "0"));
  EXPECT_TRUE(launcher::KeepShell(launcher::ParseOptions(1, args), ""));
  EXPECT_TRUE(launcher::KeepShell(launcher::ParseOptions(1, args), "1"));
}

}  // namespace
}  // namespace launcher_test
