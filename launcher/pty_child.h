// A child process on a pseudo-terminal of the page's size: started with an argument vector, an
// environment and a working directory, with the machine's descriptor inherited so a PC program
// can attach. Gives the pty master for its output and input, and a descriptor that becomes
// readable when the child ends.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace launcher {

struct ChildSetup {
  std::string Path;                    // executable, absolute
  std::vector<std::string> Argv;       // argv[0] first
  std::vector<std::string> Env;        // NAME=VALUE
  std::string WorkingDir;              // host directory to start in
  std::vector<int> InheritFds;         // descriptors that stay open in the child (-1 ignored)
  int Rows = 25, Columns = 80;
  // A shell that does job control runs on it: the suspend key (Ctrl-Z) stops its jobs. Otherwise
  // nothing could continue a stopped command, and the key is an ordinary byte.
  bool JobControl = false;
  // Started ahead of its time: the program waits, before it begins, until Go lets it (the
  // descriptor of the start signal is in the environment variable pc::kStartSignalVariable).
  bool WaitForGo = false;
};

// How a child ended.
struct ChildEnd {
  bool Exited = false;   // ended by itself with ExitCode
  int ExitCode = 0;
  int Signal = 0;        // the signal that ended it, when !Exited
};

class PtyChild {
 public:
  PtyChild() = default;
  ~PtyChild();  // kills a child still running and reaps it
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;

  // Starts the child. False (and a reason) when no pty or process could be made; a program that
  // cannot be executed is reported by the child on the pty and ends with 127.
  bool Start(const ChildSetup& setup, std::string& error);
  // A child started with WaitForGo that has not been let go yet, and has not ended.
  bool Waiting();
  // Lets a waiting child begin, in workingDir (it stays where it was started when that cannot be
  // entered). False when it was not waiting.
  bool Go(const std::string& workingDir);
  pid_t Pid() const { return pid_; }
  int Master() const { return master_; }
  // Readable when the child has ended (a pidfd); -1 when the kernel has none (poll with Reap).
  int ExitFd() const { return pidfd_; }
  // Reaps the child if it has ended.
  std::optional<ChildEnd> Reap();
  // Sends a signal to the child's process group (its session on the pty).
  void Signal(int sig) const;
  void Resize(int rows, int columns) const;
  // Closes the master (after the output has been read).
  void CloseMaster();
  // What was written to the pty and nobody read (keys typed while the command ran that it never
  // took), in the order typed; Enter as CR again where the terminal had turned it into LF. The
  // queue is empty afterwards. Call after the child ended, before CloseMaster.
  std::string TakeUnreadInput();

 private:
  bool StartOnPty(const ChildSetup& setup, std::string& error);
  void Started(pid_t pid, int master);

  pid_t pid_ = -1;
  int master_ = -1;
  int pidfd_ = -1;
  int goFd_ = -1;  // the start signal's writing end while the child waits for it
  std::optional<ChildEnd> end_;
};

// Text for a child's end: "ended with exit code 3", "was killed by signal 9 (Killed)".
std::string DescribeEnd(const ChildEnd& end);

}  // namespace launcher
