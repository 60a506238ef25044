// Starting and reaping a child on a pty.
#include "launcher/pty_child.h"

#include <fcntl.h>
#include <pty.h>
#include <utmp.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cerrno>
#include <optional>
#include <cstring>

#include "pc/launcher_block_layout.h"

namespace launcher {
namespace {

// The signals a fresh program expects at their default action (kl catches or ignores some).
constexpr int kDefaultSignals[] = {SIGINT,  SIGQUIT, SIGTERM, SIGHUP,  SIGPIPE,
                                   SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU, SIGWINCH};

int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  long fd = syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) {
    fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return static_cast<int>(fd);
  }
#endif
  (void)pid;
  return -1;
}

ChildEnd EndOf(int status) {
  ChildEnd end;
  if (WIFEXITED(status)) {
    end.Exited = true;
    end.ExitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    end.Signal = WTERMSIG(status);
  }
  return end;
}

// Starts the child with posix_spawn: a new session whose controlling terminal is the pty (opened
// by name after setsid), the pty as its standard descriptors, the default signal mask and
// dispositions, the machine's descriptors kept open, the working directory. Nothing when
// posix_spawn fails for any reason.
std::optional<pid_t> Spawn(const ChildSetup& setup, int slave, std::vector<char*>& argv,
                           std::vector<char*>& envp) {
  char name[128];
  if (ttyname_r(slave, name, sizeof name) != 0) return std::nullopt;
  for (int fd : setup.InheritFds)
    if (fd >= 0) fcntl(fd, F_SETFD, 0);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&actions, 0, name, O_RDWR, 0);
  posix_spawn_file_actions_adddup2(&actions, 0, 1);
  posix_spawn_file_actions_adddup2(&actions, 0, 2);
  if (!setup.WorkingDir.empty())
    posix_spawn_file_actions_addchdir_np(&actions, setup.WorkingDir.c_str());
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : kDefaultSignals) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                            POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int failed =
      posix_spawn(&pid, setup.Path.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) return std::nullopt;
  return pid;
}

// Opens the child's pty at its size, both ends close-on-exec. Without job control on this
// terminal nothing could continue a stopped command, so the suspend key is an ordinary byte for
// the program; set before anything is written to the pty. False with a message.
bool OpenChildPty(const ChildSetup& setup, int& master, int& slave, std::string& error) {
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(setup.Rows);
  size.ws_col = static_cast<unsigned short>(setup.Columns);
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    error = std::string("cannot make a pseudo-terminal: ") + strerror(errno);
    return false;
  }
  struct termios modes {};
  if (!setup.JobControl && tcgetattr(slave, &modes) == 0) {
    modes.c_cc[VSUSP] = _POSIX_VDISABLE;
    tcsetattr(slave, TCSANOW, &modes);
  }
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  return true;
}

// The forked child: takes the pty as its terminal and the defaults a fresh program expects, and
// runs the program; when it cannot, says why on the pty (`failure` first) and exits as a shell
// would. Only async-signal-safe calls.
[[noreturn]] void BecomeProgram(const ChildSetup& setup, int master, int slave,
                                std::vector<char*>& argv, std::vector<char*>& envp,
                                const std::string& failure) {
  close(master);
  if (login_tty(slave) != 0) _exit(126);
  // Back to the defaults a fresh program expects.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig : kDefaultSignals) signal(sig, SIG_DFL);
  for (int fd : setup.InheritFds)
    if (fd >= 0) fcntl(fd, F_SETFD, 0);
  if (!setup.WorkingDir.empty() && chdir(setup.WorkingDir.c_str()) != 0) {
    // Keep the directory kl is in; the command still runs.
  }
  execve(setup.Path.c_str(), argv.data(), envp.data());
  int code = errno;
  const char* reason = strerror(code);
  ssize_t ignored = write(2, failure.data(), failure.size());
  ignored = write(2, reason, strlen(reason));
  ignored = write(2, "\r\n", 2);
  (void)ignored;
  _exit(code == ENOENT ? 127 : 126);
}

}  // namespace

std::string DescribeEnd(const ChildEnd& end) {
  if (end.Exited) return "ended with exit code " + std::to_string(end.ExitCode);
  std::string text = "was killed by signal " + std::to_string(end.Signal);
  if (const char* name = strsignal(end.Signal)) text += std::string(" (") + name + ")";
  return text;
}

PtyChild::~PtyChild() {
  if (pid_ > 0 && !end_) {
    kill(-pid_, SIGHUP);
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  CloseMaster();
  if (pidfd_ >= 0) close(pidfd_);
  if (goFd_ >= 0) close(goFd_);
}

bool PtyChild::Start(const ChildSetup& given, std::string& error) {
  // A child that waits for its start signal reads it from a pipe it inherits; its end of the
  // pipe is closed here once it runs, kl's end (close-on-exec, so no other child holds it) says
  // go, or ends the child unstarted when it is closed without a word.
  ChildSetup setup = given;
  int pipeFds[2] = {-1, -1};
  if (setup.WaitForGo) {
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
      error = std::string("cannot make a pipe: ") + strerror(errno);
      return false;
    }
    setup.InheritFds.push_back(pipeFds[0]);
    setup.Env.push_back(std::string(pc::kStartSignalVariable) + "=" + std::to_string(pipeFds[0]));
  }
  auto closeSignal = [&pipeFds](bool started) {
    if (pipeFds[0] >= 0) close(pipeFds[0]);
    if (!started && pipeFds[1] >= 0) close(pipeFds[1]);
  };
  const bool started = StartOnPty(setup, error);
  closeSignal(started);
  if (started && setup.WaitForGo) goFd_ = pipeFds[1];
  return started;
}

bool PtyChild::Waiting() { return goFd_ >= 0 && !Reap(); }

bool PtyChild::Go(const std::string& workingDir) {
  if (goFd_ < 0) return false;
  const std::string message = "G" + workingDir;
  const bool sent = write(goFd_, message.data(), message.size()) ==
                    static_cast<ssize_t>(message.size());
  close(goFd_);
  goFd_ = -1;
  return sent;
}

bool PtyChild::StartOnPty(const ChildSetup& setup, std::string& error) {
  // Everything the child needs is prepared before fork: after it only async-signal-safe calls.
  std::vector<char*> argv;
  for (const std::string& a : setup.Argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : setup.Env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const std::string failure = "kl: cannot run " + setup.Path + ": ";
  int master = -1, slave = -1;
  if (!OpenChildPty(setup, master, slave, error)) return false;
  // The usual way: posix_spawn, which starts the child without copying kl's page tables (a fork
  // of a process with the machine mapped costs a good part of a millisecond). Where it cannot
  // (the program cannot be executed, the directory is gone), a fork does it the old way, so the
  // child reports the failure on the pty as before.
  if (std::optional<pid_t> spawned = Spawn(setup, slave, argv, envp)) {
    close(slave);
    Started(*spawned, master);
    return true;
  }
  pid_t pid = fork();
  if (pid < 0) {
    error = std::string("cannot start a process: ") + strerror(errno);
    close(master);
    close(slave);
    return false;
  }
  if (pid == 0) BecomeProgram(setup, master, slave, argv, envp, failure);
  close(slave);
  Started(pid, master);
  return true;
}

void PtyChild::Started(pid_t pid, int master) {
  pid_ = pid;
  master_ = master;
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  pidfd_ = OpenPidFd(pid);
  end_.reset();
}

std::optional<ChildEnd> PtyChild::Reap() {
  if (end_) return end_;
  if (pid_ <= 0) return std::nullopt;
  int status = 0;
  pid_t got = waitpid(pid_, &status, WNOHANG | WUNTRACED);
  if (got == pid_ && WIFSTOPPED(status)) {
    // Stopped by a signal: with no shell to continue it, kl does at once.
    kill(-pid_, SIGCONT);
    kill(pid_, SIGCONT);
    return std::nullopt;
  }
  if (got == pid_) end_ = EndOf(status);
  return end_;
}

void PtyChild::Signal(int sig) const {
  if (pid_ > 0 && !end_) {
    kill(-pid_, sig);
    kill(pid_, sig);
  }
}

void PtyChild::Resize(int rows, int columns) const {
  if (master_ < 0) return;
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &size);
}

std::string PtyChild::TakeUnreadInput() {
  if (master_ < 0) return {};
  char name[128];
  if (ptsname_r(master_, name, sizeof name) != 0) return {};
  // The terminal side, opened anew: the input queue lives there.
  const int fd = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  bool crToLf = false;
  struct termios modes {};
  if (tcgetattr(fd, &modes) == 0) {
    crToLf = (modes.c_iflag & ICRNL) != 0;
    // Without line editing a line not yet ended can be read too.
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    modes.c_cc[VMIN] = 0;
    modes.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &modes);
  }
  std::string unread;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      unread.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  close(fd);
  if (crToLf)
    for (char& c : unread)
      if (c == '\n') c = '\r';
  return unread;
}

void PtyChild::CloseMaster() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

}  // namespace launcher
