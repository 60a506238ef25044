// The session's own shell: the user's bash, zsh or POSIX sh, interactive with the user's start-up
// files, on a pty of its own for the whole session, so variables, aliases, functions and the
// directory last from one command to the next.
//
// The shell never shows a prompt and never reads a command from its terminal: a small loop of
// ours, entered from the shell's prompt hook (bash's PROMPT_COMMAND, zsh's precmd) or from the
// end of its start-up file (a POSIX sh), writes a report to a FIFO in the session's TEMP (which
// command ended, its exit status, the shell's directory), then waits on another FIFO until kl has
// written a new command, goes to its directory and evaluates it. The terminal is left to the
// commands: keys typed while one runs reach it, and keys it never read stay in the pty for kl.
//
// Where the shell leaves the loop (Ctrl-C in a POSIX sh, a job stopped in bash), it comes to its
// own prompt; the prompt's expansion reports that too and waits until kl has taken the unread
// keys and typed the line that enters the loop again, whose echo kl throws away.
//
// Before every report the shell writes a short marker on its terminal: when kl has read it, the
// command's output before it has been read too (the pty hands output on asynchronously).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/pty_child.h"

namespace launcher {

enum class ShellKind { Bash, Zsh, Posix };

struct ShellProgram {
  ShellKind Kind = ShellKind::Posix;
  std::string Path;                // absolute
  std::vector<std::string> Argv;   // what it is started with, before kl's own arguments
  std::string Name;                // for messages: "bash", "dash", "busybox sh"
};

// The shell kl keeps for the session when `shell` (a $SHELL value) is one it can keep: bash, zsh,
// or a POSIX sh (dash, ash, busybox sh, sh). Nothing for others (fish, csh) and for paths that
// are no executable file.
std::optional<ShellProgram> KeepableShell(const std::string& shell);
// The user's shell: $SHELL, else the password entry's, else /bin/sh.
std::string UserShell();

// Takes kl's markers out of a stream of output, also one split between two pieces.
class MarkerFilter {
 public:
  static constexpr std::string_view kMarker = "\x1b]5379\x07";
  // Removes the markers from `output` (a piece of one held back at its end goes in front of the
  // next piece); returns how many it removed.
  int Strip(std::string& output);
  // The bytes held back (no marker after all) when the output ends here.
  std::string TakeHeld();

 private:
  std::string held_;
};

class Subshell {
 public:
  struct Report {
    bool AtPrompt = false;  // from the shell's prompt: the loop was left
    uint64_t Number = 0;    // the last command the loop took
    int Status = 0;
    std::string Directory;  // the shell's $PWD
  };

  explicit Subshell(ShellProgram program);
  ~Subshell();
  Subshell(const Subshell&) = delete;
  Subshell& operator=(const Subshell&) = delete;

  // Starts the shell in setup.WorkingDir with its files in `dir` (made, mode 0700). Without the
  // start-up files the user's own files are left out. False with a reason.
  bool Start(const std::string& dir, ChildSetup setup, bool startupFiles, std::string& error);
  bool Running() const { return running_; }
  const ShellProgram& Program() const { return program_; }
  bool WithStartupFiles() const { return startupFiles_; }
  int64_t StartedMs() const { return startedMs_; }
  // The loop has reported once: the start-up files are done.
  bool Ready() const { return ready_; }
  PtyChild& Child() { return *child_; }
  int ReportFd() const { return reportFd_; }

  // Hands a command over: the shell goes to `hostCwd` (quietly, only when it is elsewhere) and
  // runs `shellLine` there. The terminal's modes are put back as the shell first had them.
  bool Submit(std::string_view shellLine, std::string_view hostCwd);
  // Reads the reports that came; the one that ends the command handed over last is kept.
  void ReadReports();
  // The report that ended the last command, once there is one.
  const std::optional<Report>& Ended() const { return ended_; }
  // The shell came to its prompt before it took the command: it must enter the loop first.
  bool LeftBeforeCommand() const { return leftEarly_; }
  // Markers seen in the output since the command was handed over.
  void CountMarkers(int n) { markers_ += n; }
  // The ending report has come and the output before it has been read.
  bool OutputComplete() const { return markers_ >= reports_; }

  // Brings a shell that is at its own prompt back into the loop: types the line that enters it
  // (after the caller took the unread keys) and throws away what the shell shows until the loop
  // reports. False when it does not come back in time.
  bool Reenter(int timeoutMs);
  // Output read while bringing the shell back that belongs to the command after it.
  std::string TakeEarlyOutput();
  // Ends the shell (SIGHUP, SIGKILL after a grace) and forgets it.
  void Stop();

 private:
  std::string StartupFile(bool startupFiles) const;
  // The steps of Start: the shell's directory with its FIFOs and files (false with a message),
  // its start-up files and how it is started with them (false when they cannot be written),
  // and the state of a fresh shell, nothing remembered of an earlier one.
  bool MakeChannels(std::string& error);
  bool WriteStartupFiles(ChildSetup& setup, bool startupFiles) const;
  void ForgetEarlierShell();
  void Parse();
  // Writes the number of the last command handed over to the FIFO the loop waits on.
  bool SendNumber();

  ShellProgram program_;
  std::unique_ptr<PtyChild> child_;
  std::string dir_;
  bool running_ = false;
  bool startupFiles_ = true;
  bool ready_ = false;
  int64_t startedMs_ = 0;
  int reportFd_ = -1;   // the shell's reports (read end, held open read-write)
  int commandFd_ = -1;  // the numbers of the commands (held open read-write)
  int resumeFd_ = -1;   // lets the prompt go on once kl has typed the loop's line
  int dirFd_ = -1, cmdFd_ = -1;  // the files the loop reads the next directory and command from
  uint64_t number_ = 0;
  std::string pending_;  // report bytes not yet a whole report
  std::string early_;
  std::optional<Report> ended_;
  bool leftEarly_ = false;
  bool lastAtPrompt_ = false;  // the last report came from the shell's prompt
  uint64_t promptNumber_ = 0;  // the last command the loop had taken when it left for the prompt
  int markers_ = 0, reports_ = 0;
  bool haveModes_ = false;
  std::vector<unsigned char> modes_;  // the pty's termios when the shell first reported
};

}  // namespace launcher
