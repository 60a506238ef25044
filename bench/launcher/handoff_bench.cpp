// The hand-off and the panel restart as a user sees them: the real `kl` with the real KLPANEL.EXE
// on a real pseudo-terminal of 80 x 25, keys typed into it, and the terminal's screen (a libvterm
// screen fed with everything kl writes) watched until the restarted panel program waits for a key
// and the screen shows the page it drew. The rows:
//   hand-off: `true` typed and Enter (kl's session shell is bash), against `sh -c true` started on
//             a pty of its own and read to its end, and against `true` typed into an interactive
//             bash on a pty of its own until its prompt is back; with --no-subshell, against
//             `sh -c true`;
//   in tmux:  the same in a pane of one tmux (80 x 25, its client on the benchmark's pty): kl's
//             hand-off until the panels are on the client's screen again, against `true` typed
//             into bash in a plain pane of that tmux until its next prompt is on the screen;
//   restart:  `cd .` (done by kl itself, no shell) with both panels on directories of 2849 entries,
//             against `find DIR -printf '%s %T@\n'` of both (one stat per entry, as the panels
//             need), and against `ls -f` of both.
//   F3:       F3 on a text file of KL_BENCH_VIEWER_MIB MiB (1024 by default) until the viewer's
//             first page is on the screen, against `less -n` of it on a pty until its first page;
// Samples alternate between KL and its peer; each row prints the median with min..max. A command
// is typed 50 ms after the panels are back, no sooner than a person would (kl starts the next
// panel program while the panels wait, and this gives it the time it has in use). The
// benchmark and everything it starts run on the same processors (KL_BENCH_CPUS, else the last
// two of the machine), and it prints the machine's load.
// Usage: launcher_handoff_bench [SAMPLES]
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/tool_run.h"
#include "pc/codepage.h"
#include "pc/machine.h"
#include "pc/memory_map.h"

using Clock = std::chrono::steady_clock;

namespace {

double MsSince(Clock::time_point begin) {
  return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

// How long after the panels are back the next command is typed: a person is not faster.
constexpr useconds_t kTypingPauseUs = 50000;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "launcher_handoff_bench: %s\n", what.c_str());
  std::exit(1);
}

// forkpty with a terminal of 80 x 25: the child's pid (0 in the child), the master in `master`.
pid_t ForkOnPty(int& master) {
  struct winsize size {};
  size.ws_row = 25;
  size.ws_col = 80;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) Fail("forkpty failed");
  return pid;
}

// Feeds a pty's output into a libvterm screen until `done` holds, looking again after every
// piece of output and at least every ms (waiting in poll, so the benchmark takes no processor
// time from what it measures). After 20 s `showScreen` prints what was there and the run fails.
void FeedUntil(int master, VTerm* vt, const std::function<bool()>& done,
               const std::function<void()>& showScreen, const std::string& what) {
  const auto begin = Clock::now();
  char buffer[65536];
  for (;;) {
    for (;;) {
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      vterm_input_write(vt, buffer, static_cast<size_t>(n));
    }
    if (done()) return;
    if (MsSince(begin) > 20000) {
      showScreen();
      Fail("timed out " + what);
    }
    pollfd p{master, POLLIN, 0};
    poll(&p, 1, 1);
  }
}

// kl on a pty, the terminal it draws on kept as a libvterm screen.
class KlOnPty {
 public:
  // subshell: kl keeps its session shell (bash, with no start-up files of a user: HOME is a
  // scratch directory), else one /bin/sh -c per command.
  KlOnPty(const std::string& root, const std::string& startDir, bool subshell = true)
      : machine_(pc::Machine::CreatePrivate()) {
    pc::SetCurrentMachine(machine_.get());
    pid_ = ForkOnPty(master_);
    if (pid_ == 0) {
      if (chdir(startDir.c_str()) != 0) _exit(126);
      fcntl(machine_->Fd(), F_SETFD, 0);
      setenv("TERM", "xterm-256color", 1);
      setenv("TMPDIR", (root + "/tmp").c_str(), 1);
      unsetenv("XDG_RUNTIME_DIR");
      unsetenv("KL_DRIVES");
      unsetenv("KL_SUBSHELL");
      setenv("HOME", (root + "/home").c_str(), 1);
      setenv("SHELL", "/bin/bash", 1);
      std::string fd = std::to_string(machine_->Fd());
      std::string drive = "C=" + root;
      execl(KL_BENCH_KL_BINARY, "kl", "--machine-fd", fd.c_str(), "--home", KL_BENCH_HOME,
            "--drive", drive.c_str(), subshell ? "--drive" : "--no-subshell",
            subshell ? drive.c_str() : static_cast<char*>(nullptr), static_cast<char*>(nullptr));
      _exit(127);
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    vt_ = vterm_new(25, 80);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(
        vt_, [](const char* bytes, size_t n, void* user) {
          ssize_t ignored = write(static_cast<KlOnPty*>(user)->master_, bytes, n);
          (void)ignored;
        },
        this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
  }
  ~KlOnPty() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    vterm_free(vt_);
    close(master_);
    pc::SetCurrentMachine(nullptr);
  }

  void Type(const std::string& keys) {
    ssize_t ignored = write(master_, keys.data(), keys.size());
    (void)ignored;
  }

  void Until(const std::function<bool()>& done, const char* what) {
    FeedUntil(master_, vt_, done, [&] {
      std::fprintf(stderr, "screen:\n");
      for (int row = 0; row < 25; ++row) std::fprintf(stderr, "|%s|\n", ScreenRow(row).c_str());
      std::fprintf(stderr, "page:\n");
      for (int row = 0; row < 25; ++row) {
        std::string text;
        for (int column = 0; column < 80; ++column)
          pc::AppendUtf8(text, pc::CodePageToUnicode(machine_->Page()[2 * (row * 80 + column)]));
        std::fprintf(stderr, "|%s|\n", text.c_str());
      }
      std::fprintf(stderr, "attached %d idle %u\n", machine_->Host().AttachedPid.load(),
                   machine_->Host().IdleNow.load());
    }, std::string("waiting for ") + what);
  }

  // The screen shows the page: every character of the page is on the terminal.
  bool ScreenShowsPage() {
    const uint8_t* page = machine_->Page();
    for (int row = 0; row < 25; ++row) {
      for (int column = 0; column < 80; ++column) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
        char32_t shown = cell.chars[0] == 0 ? U' ' : cell.chars[0];
        char32_t drawn = pc::CodePageToUnicode(page[2 * (row * 80 + column)]);
        auto blank = [](char32_t c) { return c == U' ' || c == 0x2002 || c == 0xA0; };
        if (shown != drawn && !(blank(shown) && blank(drawn))) return false;
      }
    }
    return true;
  }
  std::string ScreenRow(int row) {
    std::string text;
    for (int column = 0; column < 80; ++column) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
      pc::AppendUtf8(text, cell.chars[0] == 0 ? U' ' : cell.chars[0]);
    }
    return text;
  }

  // The panel program waits for a key: attached, idle, and not the one `before`.
  bool PanelWaiting(int before) {
    const pc::HostArea& host = machine_->Host();
    const int pid = host.AttachedPid.load();
    return pid != 0 && pid != before && host.IdleNow.load() == 1;
  }
  int PanelPid() { return machine_->Host().AttachedPid.load(); }

  // Types a command, and once the command line shows it, Enter: milliseconds until the new panel
  // program waits for a key with its page on the screen.
  double RoundTrip(const std::string& command) {
    usleep(kTypingPauseUs);
    Type(command);
    Until([&] { return ScreenRow(23).find(command) != std::string::npos && ScreenShowsPage(); },
          "the typed command on the screen");
    const int before = PanelPid();
    const auto begin = Clock::now();
    Type("\r");
    Until([&] { return PanelWaiting(before) && ScreenShowsPage(); }, "the panels back");
    return MsSince(begin);
  }

  // F3 on the entry under the cursor: milliseconds until the viewer waits for a key with its
  // page, showing `firstLine`, on the screen; then Esc, back to the panels.
  double View(const std::string& firstLine) {
    const int before = PanelPid();
    const auto begin = Clock::now();
    Type("\033OR");
    Until([&] { return PanelWaiting(before) && ScreenShowsPage() && ScreenHas(firstLine); },
          "the viewer's first page");
    const double ms = MsSince(begin);
    const int viewer = PanelPid();
    Type("\033");
    Until([&] { return PanelWaiting(viewer) && ScreenShowsPage() &&
                       ScreenRow(24).find("Pomoc") != std::string::npos; },
          "the panels after the viewer");
    return ms;
  }
  bool ScreenHas(const std::string& text) {
    for (int row = 0; row < 25; ++row)
      if (ScreenRow(row).find(text) != std::string::npos) return true;
    return false;
  }

  void WaitStarted() {
    Until([&] { return PanelWaiting(0) && ScreenShowsPage() &&
                       ScreenRow(24).find("Pomoc") != std::string::npos; },
          "the first start");
  }

 private:
  std::unique_ptr<pc::Machine> machine_;
  pid_t pid_ = -1;
  int master_ = -1;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
};

// A client of a private tmux (its socket at the path `socket`) on a pty of 80 x 25, its screen
// kept as a libvterm screen: what a user of a plain tmux pane sees. The server starts with the
// first client, runs pinned as the benchmark does, and ends with the benchmark. Its status line is off, so a pane is 80 x 25.
class TmuxClient {
 public:
  // A new session running `argv` in `dir`, with `env` (NAME=VALUE) set for it.
  TmuxClient(const std::string& socket, const std::string& config, const std::string& dir,
             const std::vector<std::string>& env, const std::vector<std::string>& argv) {
    pid_ = ForkOnPty(master_);
    if (pid_ == 0) {
      setenv("TERM", "xterm-256color", 1);
      std::vector<std::string> args = {"tmux", "-S", socket, "-f", config, "new-session", "-c", dir};
      for (const std::string& e : env) args.insert(args.end(), {"-e", e});
      args.insert(args.end(), argv.begin(), argv.end());
      std::vector<char*> pointers;
      for (std::string& a : args) pointers.push_back(a.data());
      pointers.push_back(nullptr);
      execvp("tmux", pointers.data());
      _exit(127);
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    vt_ = vterm_new(25, 80);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
  }
  ~TmuxClient() {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    vterm_free(vt_);
    close(master_);
  }
  void Type(const std::string& keys) {
    ssize_t ignored = write(master_, keys.data(), keys.size());
    (void)ignored;
  }
  void Until(const std::function<bool()>& done, const char* what) {
    FeedUntil(master_, vt_, done, [&] {
      for (int row = 0; row < 25; ++row) std::fprintf(stderr, "|%s|\n", Row(row).c_str());
    }, std::string("in tmux waiting for ") + what);
  }
  std::string Row(int row) {
    std::string text;
    for (int column = 0; column < 80; ++column) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
      pc::AppendUtf8(text, cell.chars[0] == 0 ? U' ' : cell.chars[0]);
    }
    return text;
  }
  // The whole screen but the clock at the end of the last row.
  std::string Screen() {
    std::string text;
    for (int row = 0; row < 25; ++row) text += row == 24 ? Row(row).substr(0, 60) : Row(row);
    return text;
  }
  bool Shows(const std::string& text) { return Screen().find(text) != std::string::npos; }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
};

// kl in a tmux pane: `true` typed (50 ms after the panels are back), then Enter, until the
// client's screen shows the panels again as they were before the command was typed.
class KlInTmux {
 public:
  KlInTmux(const std::string& socket, const std::string& config, const std::string& root)
      : client_(socket, config, root + "/work",
                {"HOME=" + root + "/home", "SHELL=/bin/bash", "TMPDIR=" + root + "/tmp",
                 "KL_DRIVES=", "KL_SUBSHELL="},
                {KL_BENCH_KL_BINARY, "--home", KL_BENCH_HOME, "--drive", "C=" + root}) {
    client_.Until([&] { return client_.Row(24).find("Pomoc") != std::string::npos &&
                               client_.Row(23).find("C:\\WORK\\") != std::string::npos; },
                  "kl's first panels");
    usleep(300000);
    client_.Until([] { return true; }, "the panels");
    panels_ = client_.Screen();
  }
  double RoundTrip() {
    usleep(kTypingPauseUs);
    client_.Type("true");
    client_.Until([&] { return client_.Row(23).find("C:\\WORK\\true") != std::string::npos; },
                  "the typed command");
    const auto begin = Clock::now();
    client_.Type("\r");
    client_.Until([&] { return client_.Screen() == panels_; }, "the panels back");
    return MsSince(begin);
  }

 private:
  TmuxClient client_;
  std::string panels_;
};

// bash in a plain pane of the same tmux (the same HOME as kl's session shell): `true` typed and
// Enter until its next prompt (numbered by its prompt command) is on the client's screen.
class ShellInTmux {
 public:
  ShellInTmux(const std::string& socket, const std::string& config, const std::string& root)
      : client_(socket, config, root + "/work",
                {"HOME=" + root + "/home",
                 "PROMPT_COMMAND=__n=$((__n+1)); PS1=\"P${__n}Q\\$ \""},
                {"/bin/bash", "-i"}) {
    client_.Until([&] { return client_.Shows("P1Q$"); }, "bash's first prompt");
  }
  double RoundTrip() {
    usleep(kTypingPauseUs);
    client_.Type("true");
    client_.Until([&] { return client_.Shows("P" + std::to_string(prompt_) + "Q$ true"); },
                  "the typed command");
    const std::string next = "P" + std::to_string(++prompt_) + "Q$";
    const auto begin = Clock::now();
    client_.Type("\r");
    client_.Until([&] { return client_.Shows(next); }, "bash's prompt back");
    return MsSince(begin);
  }

 private:
  TmuxClient client_;
  int prompt_ = 1;
};

// Milliseconds to start `argv` on a pty of its own, read its output to the end and reap it.
double OnPty(const std::vector<const char*>& argv) {
  const auto begin = Clock::now();
  int master = -1;
  const pid_t pid = ForkOnPty(master);
  if (pid == 0) {
    std::vector<char*> args;
    for (const char* a : argv) args.push_back(const_cast<char*>(a));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  char buffer[4096];
  while (read(master, buffer, sizeof buffer) > 0) {
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  return MsSince(begin);
}

// An interactive bash on a pty of its own, as in a plain terminal, with the same HOME (no
// start-up files of a user) as kl's session shell: a command typed and Enter until its prompt is
// back (told by a marker its prompt command writes).
class ShellOnPty {
 public:
  explicit ShellOnPty(const std::string& home) {
    pid_ = ForkOnPty(master_);
    if (pid_ == 0) {
      setenv("TERM", "xterm-256color", 1);
      setenv("HOME", home.c_str(), 1);
      setenv("PROMPT_COMMAND", "printf '\\033]5380\\007'", 1);
      execl("/bin/bash", "bash", "-i", static_cast<char*>(nullptr));
      _exit(127);
    }
    UntilPrompt();
  }
  ~ShellOnPty() {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    close(master_);
  }
  double RoundTrip(const std::string& command) {
    const std::string line = command + "\r";
    const auto begin = Clock::now();
    ssize_t ignored = write(master_, line.data(), line.size());
    (void)ignored;
    UntilPrompt();
    return MsSince(begin);
  }

 private:
  void UntilPrompt() {
    static const std::string kMarker = "\033]5380\007";
    std::string seen;
    char buffer[4096];
    while (seen.find(kMarker) == std::string::npos) {
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) Fail("the shell ended");
      seen.append(buffer, static_cast<size_t>(n));
    }
  }
  pid_t pid_ = -1;
  int master_ = -1;
};

// Milliseconds from the start of `less -n FILE` on a pty of 80 x 25 until its screen shows
// `firstLine`; then it is ended with q.
double LessFirstPage(const std::string& file, const std::string& firstLine, const std::string& home) {
  const auto begin = Clock::now();
  int master = -1;
  const pid_t pid = ForkOnPty(master);
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("HOME", home.c_str(), 1);
    unsetenv("LESS");
    unsetenv("LESSOPEN");
    execlp("less", "less", "-n", file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  auto shows = [&] {
    for (int row = 0; row < 25; ++row) {
      std::string text;
      for (int column = 0; column < 80; ++column) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
        pc::AppendUtf8(text, cell.chars[0] == 0 ? U' ' : cell.chars[0]);
      }
      if (text.find(firstLine) != std::string::npos) return true;
    }
    return false;
  };
  char buffer[65536];
  double ms = -1;
  while (ms < 0) {
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) Fail("less ended before its first page");
    vterm_input_write(vt, buffer, static_cast<size_t>(n));
    if (shows()) ms = MsSince(begin);
  }
  ssize_t ignored = write(master, "q", 1);
  (void)ignored;
  while (read(master, buffer, sizeof buffer) > 0) {
  }
  int status = 0;
  waitpid(pid, &status, 0);
  vterm_free(vt);
  close(master);
  return ms;
}

// Milliseconds to run each command in turn, output to /dev/null.
double Run(const std::vector<std::vector<std::string>>& commands) {
  const auto begin = Clock::now();
  for (const auto& command : commands) {
    pid_t pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      std::vector<char*> args;
      for (const std::string& a : command) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("a peer command failed");
  }
  return MsSince(begin);
}

// 2849 entries: 100 directories and files with valid 8.3 names and long names that need aliases,
// with sizes that differ.
void FillDirectory(const std::string& dir) {
  std::filesystem::create_directories(dir);
  char name[64];
  for (int i = 0; i < 2849; ++i) {
    if (i < 100)
      std::snprintf(name, sizeof name, "DIR%04d", i);
    else if (i % 2 == 0)
      std::snprintf(name, sizeof name, "f%05d.%s", i, i % 3 ? "txt" : "c");
    else
      std::snprintf(name, sizeof name, "Long file name %05d.text", i);
    std::string path = dir + "/" + name;
    if (i < 100) {
      mkdir(path.c_str(), 0755);
      continue;
    }
    int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd < 0 || ftruncate(fd, (i * 7919) % 100000) != 0) Fail("cannot fill " + dir);
    close(fd);
  }
}

struct Stats {
  double Median = 0, Min = 0, Max = 0;
};
Stats Of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front(), values.back()};
}

void Report(const char* what, const std::vector<double>& kl, const char* peer,
            const std::vector<double>& other) {
  std::vector<double> ratios;
  for (size_t i = 0; i < kl.size(); ++i) ratios.push_back(kl[i] / other[i]);
  Stats k = Of(kl), p = Of(other), r = Of(ratios);
  std::printf("%s: KL %.2f ms (%.2f..%.2f), %s %.2f ms (%.2f..%.2f), ratio %.2f (%.2f..%.2f)\n",
              what, k.Median, k.Min, k.Max, peer, p.Median, p.Min, p.Max, r.Median, r.Min,
              r.Max);
  std::printf("RESULT %s | %.2f ms (%.2f..%.2f) | %s | %.2f ms (%.2f..%.2f) | %.2f (%.2f..%.2f)\n",
              what, k.Median, k.Min, k.Max, peer, p.Median, p.Min, p.Max, r.Median, r.Min,
              r.Max);
}

// The hand-off through kl's session shell, against the same command typed into that shell in a
// terminal of its own, and against sh -c true on a pty.
void HandOffRows(const std::string& root, int samples) {
  // The command goes to kl's session shell: against the same command typed into that shell
  // in a terminal of its own.
  KlOnPty kl(root, root + "/work");
  kl.WaitStarted();
  ShellOnPty shell(root + "/home");
  std::vector<double> handoff, shOnPty, typed;
  for (int i = 0; i < samples; ++i) {
    handoff.push_back(kl.RoundTrip("true"));
    shOnPty.push_back(OnPty({"/bin/sh", "sh", "-c", "true"}));
    typed.push_back(shell.RoundTrip("true"));
  }
  Report("hand-off round trip (true, Enter to panels back)", handoff, "sh -c true on a pty",
         shOnPty);
  Report("hand-off round trip, against the shell alone", handoff,
         "true typed into bash on a pty", typed);
}

// The tmux that kl and bash run in: no status line, no Esc delay.
void WriteTmuxConfig(const std::string& config) {
  std::FILE* f = std::fopen(config.c_str(), "w");
  if (!f) Fail("cannot write " + config);
  std::fputs("set -g status off\nset -g escape-time 0\nset -g default-terminal tmux-256color\n", f);
  std::fclose(f);
}

// The same as a user of tmux sees it: kl and bash in two panes of one tmux.
void TmuxRow(const std::string& root, int samples) {
  const std::string socket = root + "/tmux.socket";  // goes with the scratch directory
  const std::string config = root + "/tmux.conf";
  WriteTmuxConfig(config);
  std::vector<double> handoff, typed;
  {
    KlInTmux kl(socket, config, root);
    ShellInTmux shell(socket, config, root);
    for (int i = 0; i < samples; ++i) {
      handoff.push_back(kl.RoundTrip());
      typed.push_back(shell.RoundTrip());
    }
  }
  const std::string stop = "tmux -S " + socket + " kill-server 2>/dev/null";
  if (std::system(stop.c_str()) != 0) {
  }
  Report("hand-off round trip in a tmux pane (true, Enter to panels on the screen)", handoff,
         "true typed into bash in a plain tmux pane", typed);
}

// The hand-off with --no-subshell, against sh -c true on a pty.
void NoSubshellRow(const std::string& root, int samples) {
  KlOnPty kl(root, root + "/work", false);
  kl.WaitStarted();
  std::vector<double> handoff, shell;
  for (int i = 0; i < samples; ++i) {
    handoff.push_back(kl.RoundTrip("true"));
    shell.push_back(OnPty({"/bin/sh", "sh", "-c", "true"}));
  }
  Report("hand-off round trip without the session shell (true, --no-subshell)", handoff,
         "sh -c true on a pty", shell);
}

// The panel restart on two directories of 2849 entries, against find -printf and ls -f of both.
void RestartRows(const std::string& root, int samples) {
  // Left panel on LEFT, right panel on RIGHT: kl starts in LEFT, Tab, and a `cd` there.
  KlOnPty kl(root, root + "/left");
  kl.WaitStarted();
  kl.Type("\t");
  kl.RoundTrip("cd \\RIGHT");
  std::vector<double> restart, find, ls;
  const std::string left = root + "/left", right = root + "/right";
  for (int i = 0; i < samples; ++i) {
    restart.push_back(kl.RoundTrip("cd ."));
    find.push_back(Run({{"find", left, "-printf", "%s %T@\\n"},
                        {"find", right, "-printf", "%s %T@\\n"}}));
    ls.push_back(Run({{"ls", "-f", left}, {"ls", "-f", right}}));
  }
  Report("panel restart (cd ., Enter to panels back), 2 x 2849 entries", restart,
         "find -printf of both", find);
  Report("panel restart, 2 x 2849 entries, against ls -f", restart, "ls -f of both", ls);
}

// A text file of `mib` MiB of numbered lines.
void WriteLinesFile(const std::string& file, long mib) {
  std::string block;
  for (int i = 0; block.size() < (1 << 20); ++i) {
    char line[160];
    std::snprintf(line, sizeof line, "%06d zaznam %d: %.*s\n", i, i * 7919 % 1000, (i * 37) % 100,
                  "abcdefghij klmnop abcdefghij klmnop abcdefghij klmnop abcdefghij klmnop abcdefghij klmnop abcdefghij");
    block += line;
  }
  block.resize(1 << 20);
  int fd = open(file.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  for (long i = 0; i < mib; ++i)
    if (fd < 0 || write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()))
      Fail("cannot write " + file);
  close(fd);
}

// F3 on a large text file until its first page shows, against less -n of it.
void ViewerRow(const std::string& root, int samples) {
  const char* mibText = std::getenv("KL_BENCH_VIEWER_MIB");
  const long mib = mibText && std::atol(mibText) > 0 ? std::atol(mibText) : 1024;
  std::filesystem::create_directories(root + "/view");
  const std::string file = root + "/view/big.txt";
  WriteLinesFile(file, mib);
  const std::string firstLine = "000000 zaznam 0:";
  KlOnPty kl(root, root + "/view");
  kl.WaitStarted();
  kl.Type("\033[B");  // the cursor from .. onto BIG.TXT
  std::vector<double> view, less;
  for (int i = 0; i < samples; ++i) {
    view.push_back(kl.View(firstLine));
    less.push_back(LessFirstPage(file, firstLine, root + "/tmp"));
  }
  Report(("F3 on a file of " + std::to_string(mib) + " MiB, first page shown").c_str(), view,
         "less -n", less);
}

}  // namespace

int main(int argc, char** argv) {
  const int samples = argc > 1 ? std::max(3, std::atoi(argv[1])) : 30;
  signal(SIGPIPE, SIG_IGN);
  std::printf("%s (KL and its peers alike); %s at the start\n", kl_bench::PinToBenchCpus().c_str(),
              kl_bench::LoadText().c_str());
  char pattern[] = "/tmp/klhobXXXXXX";
  if (!mkdtemp(pattern)) Fail("mkdtemp failed");
  const std::string root = pattern;
  std::filesystem::create_directories(root + "/tmp");
  std::filesystem::create_directories(root + "/work");
  for (int i = 0; i < 20; ++i) {
    int fd = open((root + "/work/file" + std::to_string(i) + ".txt").c_str(), O_CREAT | O_WRONLY,
                  0644);
    close(fd);
  }
  FillDirectory(root + "/left");
  FillDirectory(root + "/right");

  std::printf("through a real pty of 80 x 25 with the real kl and KLPANEL.EXE, %d samples each\n",
              samples);
  std::filesystem::create_directories(root + "/home");
  HandOffRows(root, samples);
  TmuxRow(root, samples);
  NoSubshellRow(root, samples);
  RestartRows(root, samples);
  ViewerRow(root, samples);
  std::printf("%s at the end\n", kl_bench::LoadText().c_str());
  std::filesystem::remove_all(root);
  return 0;
}
