// The session's shell: its start-up file, the loop, the reports and the command file.
#include "launcher/subshell.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "launcher/command_line.h"

namespace launcher {
namespace {

int64_t NowMs() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool WriteFile(const std::string& path, std::string_view text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool ok = true;
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return close(fd) == 0 && ok;
}

// A file kl writes again for every command, held open for the session.
int FreshFile(const std::string& path) {
  unlink(path.c_str());
  return open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// Puts `text` in the place of what the file held. It is written over and cut to its length,
// never emptied first: on ext4 a file emptied and written again starts its write-back at close.
bool Rewrite(int fd, std::string_view text) {
  off_t at = 0;
  while (at < static_cast<off_t>(text.size())) {
    const ssize_t n = pwrite(fd, text.data() + at, text.size() - static_cast<size_t>(at), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
  }
  return ftruncate(fd, at) == 0;
}

// A FIFO made anew and held open read-write (never blocking, never at end of file).
int FreshFifo(const std::string& path) {
  unlink(path.c_str());
  if (mkfifo(path.c_str(), 0600) != 0) return -1;
  return open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

std::string Replace(std::string text, std::string_view what, std::string_view with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

// The loop's steps and the prompt hook. They are defined before the user's files are read, so
// the user's aliases never change them; builtins are called through `builtin` or `command`, so
// neither do the user's functions. The marker goes to the shell's terminal, which no redirection
// of the user's moves.
constexpr std::string_view kPosixFunctions = R"(__kl_dir=@DIR@
__kl_seq=0
@SLURP@
__kl_next() {
  @HOOKS@
  @B@ printf '\033]5379\007' > /dev/tty
  @B@ printf 'L%s\0%s\0%s\0' "$__kl_seq" "$1" "$PWD" > "$__kl_dir/out"
  # kl writes the number of each new command to the FIFO, after its directory and command. A
  # number taken from the FIFO but lost to Ctrl-C before it counted is sent again once the shell
  # is back in the loop, so one the shell has seen already is passed over.
  __kl_new=$__kl_seq
  while [ "$__kl_new" -le "$__kl_seq" ]; do
    IFS= @B@ read -r __kl_new < "$__kl_dir/in" || return 1
  done
  __kl_seq=$__kl_new
  __kl_slurp __kl_d "$__kl_dir/dir"
  __kl_slurp __kl_c "$__kl_dir/cmd"
  [ "$PWD" = "$__kl_d" ] || @CD@ "$__kl_d" || __kl_c='! :'
}
__kl_prompt() {
  @STOPPED@
  @B@ printf '\033]5379\007' > /dev/tty
  @B@ printf 'P%s\0%s\0%s\0' "$__kl_seq" "$1" "$PWD" > "$__kl_dir/out"
  IFS= @B@ read -r __kl_go < "$__kl_dir/resume"
}
)";

// Reads a whole file into a variable without a process of its own.
constexpr std::string_view kReadWhole = R"(__kl_slurp() { IFS= builtin read -r -d '' "$1" < "$2"; })";
constexpr std::string_view kPosixReadWhole = R"(__kl_slurp() {
  __kl_s= __kl_n=
  while IFS= command read -r __kl_l || [ -n "$__kl_l" ]; do
    if [ -z "$__kl_n" ]; then __kl_s=$__kl_l; __kl_n=1; else __kl_s="$__kl_s
$__kl_l"; fi
  done < "$2"
  eval "$1=\$__kl_s"
})";

// bash: the loop is the prompt command, so it runs again by itself after Ctrl-C; the user's own
// prompt commands run after every command, as they would before every prompt. bash tells of jobs
// only at its prompt, which the loop never shows: after every command the jobs are taken as told,
// so the job table does not fill with ended commands, and a job stopped (which takes bash out of
// the loop to its prompt) is told there.
constexpr std::string_view kBashFile = R"(@FUNCTIONS@
if [ @USER@ = 1 ]; then
  [ -r /etc/bash.bashrc ] && . /etc/bash.bashrc
  [ -r ~/.bashrc ] && . ~/.bashrc
fi
__kl_commands=("${PROMPT_COMMAND[@]}")
__kl_user() {
  local __kl_c
  builtin jobs -n > /dev/null
  for __kl_c in "${__kl_commands[@]}"; do eval "$__kl_c"; done
  PS1='$(__kl_prompt "$?")'
}
PROMPT_COMMAND='while __kl_next "$?"; do eval "$__kl_c"; done'
PS1='$(__kl_prompt "$?")'
PS2=
)";

// zsh reads its files from ZDOTDIR, which points here until the user's own are found.
constexpr std::string_view kZshEnvFile = R"(@RESTORE@
if [ @USER@ = 1 ] && [ -r "${ZDOTDIR:-$HOME}/.zshenv" ]; then . "${ZDOTDIR:-$HOME}/.zshenv"; fi
__kl_zdotdir_set=${ZDOTDIR+1}
__kl_zdotdir=${ZDOTDIR-}
ZDOTDIR=@ZDOT@
)";
constexpr std::string_view kZshRcFile = R"(if [ -n "$__kl_zdotdir_set" ]; then ZDOTDIR=$__kl_zdotdir; else unset ZDOTDIR; fi
unset __kl_zdotdir_set __kl_zdotdir
@FUNCTIONS@
if [ @USER@ = 1 ] && [ -r "${ZDOTDIR:-$HOME}/.zshrc" ]; then . "${ZDOTDIR:-$HOME}/.zshrc"; fi
# zsh has run the hooks itself just before the loop starts; then the loop runs them.
__kl_precmd() { __kl_hooked=1; while __kl_next "$?"; do eval "$__kl_c"; done; }
__kl_user() {
  local __kl_f
  if [ -n "$__kl_hooked" ]; then
    __kl_hooked=
  else
    (( $+functions[precmd] )) && precmd
    for __kl_f in $precmd_functions; do [ "$__kl_f" = __kl_precmd ] || "$__kl_f"; done
  fi
  PS1='$(__kl_prompt "$?")'
}
precmd_functions+=(__kl_precmd)
setopt PROMPT_SUBST
unsetopt PROMPT_SP PROMPT_CR
PS1='$(__kl_prompt "$?")'
RPS1=
PS2=
)";

// A POSIX sh reads the file named by ENV; it enters the loop at its end.
constexpr std::string_view kPosixFile = R"(@RESTORE@
@FUNCTIONS@
__kl_loop() { while __kl_next "$?"; do eval "$__kl_c"; done; }
if [ @USER@ = 1 ] && [ -n "${ENV-}" ]; then
  eval "__kl_env=\"$ENV\""
  [ -r "$__kl_env" ] && . "$__kl_env"
fi
PS1='$(__kl_prompt "$?")'
PS2=
__kl_loop
)";

// Hangs up the jobs the shell started (the process groups of its session but its own), as a
// terminal that goes away does: the shell does not pass its hang-up on while it runs its loop.
// Jobs that left the session or ignore the signal (setsid, nohup) go on.
void HangUpJobs(pid_t session) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return;
  std::set<pid_t> groups;
  while (dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    char path[sizeof entry->d_name + 16];
    std::snprintf(path, sizeof path, "/proc/%s/stat", entry->d_name);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char stat[512];
    const ssize_t n = read(fd, stat, sizeof stat - 1);
    close(fd);
    if (n <= 0) continue;
    stat[n] = '\0';
    // "pid (name) state ppid pgrp session ...": the name may hold anything, up to the last ')'.
    const char* rest = std::strrchr(stat, ')');
    char state = 0;
    int ppid = 0, group = 0, sid = 0;
    if (rest && std::sscanf(rest + 1, " %c %d %d %d", &state, &ppid, &group, &sid) == 4 &&
        sid == session && group != session && group > 0)
      groups.insert(group);
  }
  closedir(proc);
  for (const pid_t group : groups) {
    kill(-group, SIGHUP);
    kill(-group, SIGCONT);
  }
}

// Puts an environment variable back as the user had it (set to the value, or unset).
std::string Restore(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return "unset " + std::string(name);
  return std::string(name) + "=" + ShellQuote(value) + "; export " + std::string(name);
}

}  // namespace

int MarkerFilter::Strip(std::string& output) {
  if (!held_.empty()) {
    output.insert(0, held_);
    held_.clear();
  }
  int found = 0;
  for (size_t at = output.find(kMarker); at != std::string::npos; at = output.find(kMarker, at)) {
    output.erase(at, kMarker.size());
    ++found;
  }
  // The start of a marker at the very end waits for the rest.
  const size_t escape = output.rfind('\x1b');
  if (escape != std::string::npos && output.size() - escape < kMarker.size() &&
      kMarker.starts_with(std::string_view(output).substr(escape))) {
    held_ = output.substr(escape);
    output.erase(escape);
  }
  return found;
}

std::string MarkerFilter::TakeHeld() {
  std::string held;
  held.swap(held_);
  return held;
}

std::string UserShell() {
  const char* shell = std::getenv("SHELL");
  if (shell != nullptr && shell[0] != '\0') return shell;
  if (const passwd* entry = getpwuid(getuid()))
    if (entry->pw_shell != nullptr && entry->pw_shell[0] != '\0') return entry->pw_shell;
  return "/bin/sh";
}

std::optional<ShellProgram> KeepableShell(const std::string& shell) {
  if (shell.empty() || shell[0] != '/') return std::nullopt;
  char resolved[PATH_MAX];
  if (realpath(shell.c_str(), resolved) == nullptr || access(resolved, X_OK) != 0)
    return std::nullopt;
  ShellProgram program;
  program.Path = resolved;
  const std::string real = BaseName(resolved);
  if (real == "bash") {
    program.Kind = ShellKind::Bash;
    program.Argv = {"bash"};
    program.Name = "bash";
  } else if (real == "zsh") {
    program.Kind = ShellKind::Zsh;
    program.Argv = {"zsh"};
    program.Name = "zsh";
  } else if (real == "dash" || real == "ash" || real == "sh") {
    program.Argv = {real};
    program.Name = real;
  } else if (real == "busybox") {
    program.Argv = {"busybox", "sh"};
    program.Name = "busybox sh";
  } else {
    return std::nullopt;
  }
  return program;
}

Subshell::Subshell(ShellProgram program) : program_(std::move(program)) {}

Subshell::~Subshell() {
  // The session ends: the jobs go with the shell, also when kl's own end took the shell first.
  // (A shell that ended by itself before left its jobs running, as exit does in a terminal.)
  if (child_ && running_) HangUpJobs(child_->Pid());
  Stop();
}

std::string Subshell::StartupFile(bool startupFiles) const {
  const std::string builtin = program_.Kind == ShellKind::Posix ? "command" : "builtin";
  std::string functions = Replace(std::string(kPosixFunctions), "@B@", builtin);
  std::string text;
  switch (program_.Kind) {
    case ShellKind::Bash: text = std::string(kBashFile); break;
    case ShellKind::Zsh: text = std::string(kZshRcFile); break;
    case ShellKind::Posix: text = std::string(kPosixFile); break;
  }
  // bash and zsh run the user's own prompt hooks after every command, as before every prompt.
  const bool posix = program_.Kind == ShellKind::Posix;
  functions = Replace(functions, "@HOOKS@", posix ? ":" : "__kl_user");
  functions = Replace(functions, "@STOPPED@",
                      program_.Kind == ShellKind::Bash
                          ? "__kl_j=$(builtin jobs -s %+ 2> /dev/null) && [ -n \"$__kl_j\" ] && "
                            "builtin printf '\\n%s\\n' \"$__kl_j\" > /dev/tty"
                                                       : ":");
  functions = Replace(functions, "@SLURP@", posix ? kPosixReadWhole : kReadWhole);
  // The shell goes to the panel's directory quietly: no cd hooks of the user's, no output.
  const char* cd = program_.Kind == ShellKind::Bash  ? "builtin cd --"
                   : program_.Kind == ShellKind::Zsh ? "builtin cd -q --"
                                                     : "command cd --";
  functions = Replace(functions, "@CD@", cd);
  text = Replace(text, "@FUNCTIONS@", functions);
  text = Replace(text, "@RESTORE@", Restore("ENV"));
  text = Replace(text, "@DIR@", ShellQuote(dir_));
  text = Replace(text, "@USER@", startupFiles ? "1" : "0");
  return text;
}

bool Subshell::MakeChannels(std::string& error) {
  if (mkdir(dir_.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "cannot make " + dir_ + ": " + strerror(errno);
    return false;
  }
  reportFd_ = FreshFifo(dir_ + "/out");
  commandFd_ = FreshFifo(dir_ + "/in");
  resumeFd_ = FreshFifo(dir_ + "/resume");
  if (reportFd_ < 0 || commandFd_ < 0 || resumeFd_ < 0) {
    error = "cannot make the shell's FIFOs in " + dir_ + ": " + strerror(errno);
    return false;
  }
  dirFd_ = FreshFile(dir_ + "/dir");
  cmdFd_ = FreshFile(dir_ + "/cmd");
  if (dirFd_ < 0 || cmdFd_ < 0) {
    error = "cannot write in " + dir_ + ": " + strerror(errno);
    return false;
  }
  return true;
}

bool Subshell::WriteStartupFiles(ChildSetup& setup, bool startupFiles) const {
  setup.Path = program_.Path;
  setup.Argv = program_.Argv;
  auto setEnv = [&setup](const std::string& name, const std::string& value) {
    std::erase_if(setup.Env, [&name](const std::string& e) { return e.starts_with(name + "="); });
    setup.Env.push_back(name + "=" + value);
  };
  bool written = false;
  switch (program_.Kind) {
    case ShellKind::Bash:
      written = WriteFile(dir_ + "/bashrc", StartupFile(startupFiles));
      setup.Argv.insert(setup.Argv.end(), {"--rcfile", dir_ + "/bashrc", "-i"});
      break;
    case ShellKind::Zsh: {
      const std::string zdot = dir_ + "/zsh";
      if (mkdir(zdot.c_str(), 0700) != 0 && errno != EEXIST) break;
      std::string env = Replace(std::string(kZshEnvFile), "@RESTORE@", Restore("ZDOTDIR"));
      env = Replace(env, "@USER@", startupFiles ? "1" : "0");
      env = Replace(env, "@ZDOT@", ShellQuote(zdot));
      written = WriteFile(zdot + "/.zshenv", env) && WriteFile(zdot + "/.zshrc", StartupFile(startupFiles));
      setEnv("ZDOTDIR", zdot);
      setup.Argv.push_back("-i");
      break;
    }
    case ShellKind::Posix:
      written = WriteFile(dir_ + "/shrc", StartupFile(startupFiles));
      setEnv("ENV", dir_ + "/shrc");
      setup.Argv.push_back("-i");
      break;
  }
  return written;
}

void Subshell::ForgetEarlierShell() {
  running_ = true;
  ready_ = false;
  haveModes_ = false;
  startedMs_ = NowMs();
  number_ = 0;
  promptNumber_ = 0;
  pending_.clear();
  early_.clear();
  ended_.reset();
  leftEarly_ = false;
  lastAtPrompt_ = false;
  markers_ = reports_ = 0;
}

bool Subshell::Start(const std::string& dir, ChildSetup setup, bool startupFiles,
                     std::string& error) {
  Stop();
  dir_ = dir;
  startupFiles_ = startupFiles;
  if (!MakeChannels(error)) {
    Stop();
    return false;
  }
  if (!WriteStartupFiles(setup, startupFiles)) {
    error = "cannot write the shell's start-up file in " + dir_ + ": " + strerror(errno);
    Stop();
    return false;
  }
  // zsh does no job control in the hook its loop runs in: there Ctrl-Z is refused (a byte for
  // the program), as without a kept shell.
  setup.JobControl = program_.Kind != ShellKind::Zsh;
  child_ = std::make_unique<PtyChild>();
  if (!child_->Start(setup, error)) {
    Stop();
    return false;
  }
  ForgetEarlierShell();
  return true;
}

bool Subshell::Submit(std::string_view shellLine, std::string_view hostCwd) {
  ended_.reset();
  leftEarly_ = false;
  markers_ = reports_ = 0;
  // The number goes last: the shell reads the directory and the command once it has it.
  if (!Rewrite(dirFd_, hostCwd) || !Rewrite(cmdFd_, shellLine)) return false;
  ++number_;
  if (haveModes_) {
    struct termios modes {};
    std::memcpy(&modes, modes_.data(), sizeof modes);
    tcsetattr(child_->Master(), TCSANOW, &modes);
  }
  return SendNumber();
}

bool Subshell::SendNumber() {
  const std::string line = std::to_string(number_) + "\n";
  return write(commandFd_, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

void Subshell::ReadReports() {
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(reportFd_, buffer, sizeof buffer);
    if (n > 0) {
      pending_.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  Parse();
}

void Subshell::Parse() {
  for (;;) {
    // A report is three fields, each ended by a NUL: the tag and number, the status, $PWD.
    size_t first = pending_.find('\0');
    size_t second = first == std::string::npos ? first : pending_.find('\0', first + 1);
    size_t third = second == std::string::npos ? second : pending_.find('\0', second + 1);
    if (third == std::string::npos) return;
    Report report;
    const std::string tag = pending_.substr(0, first);
    report.AtPrompt = tag.starts_with("P");
    report.Number = std::strtoull(tag.c_str() + (tag.empty() ? 0 : 1), nullptr, 10);
    report.Status = std::atoi(pending_.substr(first + 1, second - first - 1).c_str());
    report.Directory = pending_.substr(second + 1, third - second - 1);
    pending_.erase(0, third + 1);
    ++reports_;
    lastAtPrompt_ = report.AtPrompt;
    if (report.AtPrompt) promptNumber_ = report.Number;
    if (!report.AtPrompt) {
      ready_ = true;
      if (!haveModes_) {
        struct termios modes {};
        if (tcgetattr(child_->Master(), &modes) == 0) {
          modes_.assign(reinterpret_cast<unsigned char*>(&modes),
                        reinterpret_cast<unsigned char*>(&modes) + sizeof modes);
          haveModes_ = true;
        }
      }
    }
    if (number_ > 0 && report.Number == number_) {
      ended_ = report;
    } else if (report.AtPrompt) {
      leftEarly_ = true;
    }
  }
}

bool Subshell::Reenter(int timeoutMs) {
  const std::string line = program_.Kind == ShellKind::Posix ? "__kl_loop\r" : "\r";
  if (write(child_->Master(), line.data(), line.size()) != static_cast<ssize_t>(line.size()) ||
      write(resumeFd_, "\n", 1) != 1)
    return false;
  // The shell left the loop before the last command counted (it may have taken its number from
  // the FIFO): the number again, which the loop passes over if it is still there.
  if (number_ > 0 && promptNumber_ < number_ && !SendNumber()) return false;
  leftEarly_ = false;
  const int64_t deadline = NowMs() + timeoutMs;
  // What the shell shows now (its prompt, the typed line) is thrown away up to the loop's report
  // and the marker before it; what follows that marker is a command's output and is kept.
  std::string afterMarker;
  int markers = 0;
  const std::optional<Report> ended = ended_;
  const int reportsBefore = reports_;
  bool back = false;
  while (!(back && markers >= reports_ - reportsBefore)) {
    const int64_t left = deadline - NowMs();
    if (left <= 0) break;
    pollfd fds[2] = {{child_->Master(), POLLIN, 0}, {reportFd_, POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(left)) < 0 && errno != EINTR) break;
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[4096];
      const ssize_t n = read(child_->Master(), buffer, sizeof buffer);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
      if (n > 0) {
        afterMarker.append(buffer, static_cast<size_t>(n));
        for (size_t at = afterMarker.find(MarkerFilter::kMarker); at != std::string::npos;
             at = afterMarker.find(MarkerFilter::kMarker)) {
          afterMarker.erase(0, at + MarkerFilter::kMarker.size());
          ++markers;
        }
      }
    }
    if (fds[1].revents & POLLIN) {
      ReadReports();
      back = back || reports_ > reportsBefore;
    }
  }
  // The report that ended the command stays the one that counts.
  if (ended) ended_ = ended;
  markers_ = reports_;
  early_ += afterMarker;
  // Back means the loop reported last (a prompt that comes again means the loop did not start).
  return back && !lastAtPrompt_ && markers >= reports_ - reportsBefore;
}

std::string Subshell::TakeEarlyOutput() {
  std::string early;
  early.swap(early_);
  return early;
}

void Subshell::Stop() {
  if (child_ && running_ && !child_->Reap()) {
    child_->Signal(SIGHUP);
    for (int waited = 0; waited < 1000 && !child_->Reap(); waited += 10) poll(nullptr, 0, 10);
  }
  running_ = false;
  child_.reset();  // kills what is left of it
  CloseFd(reportFd_);
  CloseFd(commandFd_);
  CloseFd(resumeFd_);
  CloseFd(dirFd_);
  CloseFd(cmdFd_);
}

}  // namespace launcher
