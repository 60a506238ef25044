// The session and its hand-off loop.
#include "launcher/session.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/command_line.h"
#include "launcher/dos_words.h"
#include "launcher/home_dir.h"
#include "launcher/key_bytes.h"
#include "launcher/local_drives.h"
#include "launcher/input_filter.h"
#include "launcher/pty_reader.h"
#include "launcher/subshell.h"
#include "launcher/user_config.h"
#include "launcher/vterm_page.h"
#include "pc/bios.h"
#include "pc/codepage.h"
#include "pc/console.h"
#include "pc/dos/dos.h"
#include "pc/memory_map.h"
#include "pc/host_input.h"
#include "pc/launcher_block_layout.h"
#include "pc/term/frontend.h"
#include "pc/term/input_decoder.h"
#include "pc/term/terminal.h"

extern char** environ;

namespace launcher {
namespace {

// Gives back the DOS memory blocks of programs that have ended, as DOS does when a program
// terminates, also after a crash (a CD-audio module's block, for one). kl's own blocks (the
// LauncherBlock) are never touched.
void FreeBlocksOf(const std::vector<int>& pids) {
  for (const int pid : pids) {
    const uint16_t owner = pc::dos::MemoryOwnerOf(pid);
    if (owner != pc::dos::MemoryOwner()) pc::dos::FreeMemoryOf(owner);
  }
}

// True when the file starts with "#!": an interpreter script rather than a PC program.
bool IsScript(const std::string& hostPath) {
  char head[2] = {};
  const int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t n = read(fd, head, sizeof head);
  close(fd);
  return n == 2 && head[0] == '#' && head[1] == '!';
}


std::atomic<int> gStopSignal{0};
int gSignalPipe[2] = {-1, -1};

void OnStopSignal(int sig) {
  int saved = errno;
  gStopSignal.store(sig);
  if (gSignalPipe[1] >= 0) {
    char byte = static_cast<char>(sig);
    ssize_t ignored = write(gSignalPipe[1], &byte, 1);
    (void)ignored;
  }
  errno = saved;
}

// Writes everything, waiting a little for room; a child that reads nothing for a second loses
// the rest (kl must not hang on it).
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty() && fd >= 0) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, 1000) > 0) continue;
    }
    return;
  }
}

// Headless: terminal bytes back into BIOS keys in the ring (as many as it holds).
void PushTypedKeys(std::string_view bytes) {
  std::vector<uint16_t> keys;
  pc::term::InputDecoder decoder([&keys](const pc::term::InputEvent& e) {
    if (e.Kind == pc::term::InputEventKind::Key) keys.push_back(e.Key);
  });
  decoder.Feed(bytes, 0);
  decoder.Expire(INT64_MAX / 2);  // a lone Esc at the end is Esc
  for (uint16_t key : keys)
    if (!pc::KeyboardPush(key)) break;
}

// Headless, while a host command runs: the keys waiting in the BIOS ring, taken out (kl is the
// ring's consumer then), as the terminal bytes the command reads.
std::string TakeHeadlessKeys() {
  std::string bytes;
  while (std::optional<uint16_t> key = pc::KeyboardTake()) bytes += KeyBytes(*key);
  return bytes;
}

constexpr int kHeadlessKeyPollMs = 10;
constexpr int kPendingInputMs = 30;
constexpr int kReapPollMs = 50;
constexpr int kStopGraceMs = 2000;
constexpr int kStopCheckMs = 1000;
// A PC program that has not waited for a key for this long is working, or waits on a call: the
// remote drives are watched then.
constexpr int64_t kBusyBeforeWatchMs = 1000;
constexpr int kFrameMs = 16;  // how often the terminal shows the page while it changes
constexpr size_t kThreadAfterBytes = 256 * 1024;  // output read by kl's own loop before a thread
// While a frame is due anyway, the reading thread wakes the loop before it only for this much.
constexpr size_t kWakeBeforeFrameBytes = PtyReader::kLimit / 4;
// The session's shell: how long its start-up files may take (from its start or the command that
// waits for them, or from the last key typed into them) before a shell without them takes over; how long a report waits for the
// marker that says the output before it is read; how long the shell takes to come back from its
// own prompt.
constexpr int kShellStartupMs = 5000;
constexpr int kMarkerGraceMs = 200;
constexpr int kReenterMs = 2000;

int64_t MonotonicMs() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

Session::Session(pc::Machine& machine, SessionConfig config)
    : machine_(machine), config_(std::move(config)) {}

Session::~Session() = default;

void Session::InstallSignalHandlers() {
  if (gSignalPipe[0] < 0 && pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    gSignalPipe[0] = gSignalPipe[1] = -1;
  }
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

bool Session::Prepare(std::string& error) {
  pc::SetCurrentMachine(&machine_);
  signal(SIGPIPE, SIG_IGN);
  // Mounts that killed sessions left behind go first; then TEMP, where remote drives are mounted.
  CleanStaleRemoteMounts();
  if (!temp_.Create()) {
    error = std::string("cannot make a private TEMP directory: ") + strerror(errno);
    return false;
  }
  UseUserConfig();
  if (!SetUpDrives(error) || !PlaceHomeAndTemp(error)) return false;
  block_ = LauncherBlock::Allocate();
  if (!block_) {
    error = "no room for the launcher block in the DOS memory";
    return false;
  }
  machine_.Host().Headless = frontend_ ? 0 : 1;
  return true;
}

void Session::UseUserConfig() {
  if (config_.UserConfigDir.empty()) return;
  struct stat base {};
  const bool missing = stat(config_.UserConfigBase.c_str(), &base) != 0;
  if (missing || !S_ISDIR(base.st_mode)) {
    Say("kl: " + config_.UserConfigBase + (missing ? " does not exist" : " is not a directory") +
        "; the session runs without user settings");
    return;
  }
  PrepareUserConfig(config_.UserConfigDir, config_.HomeHostDir);
  LinkUserAssociations(temp_.HostPath(), config_.UserConfigDir);
}

bool Session::SetUpDrives(std::string& error) {
  SplitDriveMap drives = SplitRemoteDrives(config_.DriveSpec);
  for (const std::string& problem : drives.Errors) Say("kl: " + problem);
  const std::vector<std::string> mounted = remote_.MountAll(
      drives.Remote, temp_.HostPath(),
      [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); },
      [this](const std::string& line) { Say(line + "; starting without it"); });
  // A local drive whose directory is missing, is no directory or cannot be read is left out.
  const CheckedDrives local = CheckLocalDrives(drives.Local);
  for (const std::string& problem : local.Problems) Say(problem);
  std::string driveMap = local.Map;
  for (const std::string& entry : mounted) driveMap += (driveMap.empty() ? "" : ";") + entry;
  // An empty map would make InitDrives read KL_DRIVES again, remote entries and all.
  if (driveMap.empty() && !config_.DriveSpec.empty()) driveMap = ";";
  if (!pc::dos::InitDrives(driveMap)) {
    error = "the drive map \"" + config_.DriveSpec + "\" is not valid";
    return false;
  }
  return true;
}

bool Session::PlaceHomeAndTemp(std::string& error) {
  // The home directory first, so it is the one that gets Z: when it needs a letter.
  std::optional<std::string> home = DosDirectoryReaching(config_.HomeHostDir, kLongestHomeDosPath);
  if (!home) {
    error = "no DOS drive letter is free for the home directory " + config_.HomeHostDir;
    return false;
  }
  homeDos_ = *home;
  std::optional<std::string> temp = DosDirectoryReaching(temp_.HostPath());
  if (!temp) {
    error = "no DOS drive letter is free for the TEMP directory " + temp_.HostPath();
    return false;
  }
  // The programs add the backslash themselves; only a drive's root keeps its own.
  tempDos_ = *temp;
  if (tempDos_.size() > 3) tempDos_.pop_back();
  pc::dos::SetEnv("TEMP", tempDos_);
  return true;
}

void Session::UseFrontend(pc::term::Frontend* frontend, pc::term::Terminal* terminal) {
  frontend_ = frontend;
  terminal_ = terminal;
  machine_.Host().Headless = frontend_ ? 0 : 1;
}

std::string Session::HostCwd() const {
  // Inside an archive: the directory that holds it.
  const std::string host = pc::dos::HostDirectoryOf(pc::dos::CurrentDosPath());
  return host.empty() ? "/" : host;
}

std::vector<std::string> Session::ChildEnvironment() const {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry = *e;
    if (entry.starts_with("KL_MACHINE=") || entry.starts_with("TERM=") ||
        entry.starts_with("LINES=") || entry.starts_with("COLUMNS=") ||
        entry.starts_with("KL_REMOTE_DRIVES="))
      continue;
    env.emplace_back(entry);
  }
  env.push_back(std::string(pc::kMachineEnvironmentVariable) + "=" + machine_.EnvironmentValue());
  // The session's remote drives, for the system information: which mount is which drive.
  if (const std::string remote = remote_.Describe(); !remote.empty())
    env.push_back("KL_REMOTE_DRIVES=" + remote);
  // What the pty's terminal (libvterm) understands.
  env.emplace_back("TERM=xterm-256color");
  return env;
}

bool Session::StateFileExists() const {
  DIR* dir = opendir(temp_.HostPath().c_str());
  if (!dir) return false;
  bool found = false;
  while (dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, "KL_TEMP.TMP") == 0) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

void Session::WriteToPage(std::string_view codePageText) {
  pc::console::ResetConsole();
  pc::console::Write(codePageText);
  if (frontend_) frontend_->Render();
}

void Session::KeepUserScreen() {
  userScreen_.ModeWord = pc::CurrentModeWord();
  std::copy_n(machine_.Page(), userScreen_.Page.size(), userScreen_.Page.begin());
  userScreen_.Texts.assign(pc::CellTexts(machine_),
                           pc::CellTexts(machine_) + pc::kCellTextRows * pc::kCellTextColumns);
  userScreen_.CursorColumn = pc::CursorColumn();
  userScreen_.CursorRow = pc::CursorRow();
}

void Session::RestoreUserScreen() {
  // As the panel program does on a hand-off: its text mode (the adapter's glyphs come back with
  // it), then the screen and the cursor it found.
  pc::SetVideoMode(userScreen_.ModeWord);
  std::copy(userScreen_.Page.begin(), userScreen_.Page.end(), machine_.Page());
  std::copy(userScreen_.Texts.begin(), userScreen_.Texts.end(), pc::CellTexts(machine_));
  pc::SetCursorPosition(userScreen_.CursorColumn, userScreen_.CursorRow);
  pc::console::ResetConsole();
}

std::string Session::LastLineOnPage() const {
  // Programs end a report with a line end: the report is the last row with text at or above
  // the cursor.
  const int rows = machine_.BdaByte(pc::bda::kRowsMinusOne) + 1;
  int row = std::min<int>(pc::CursorRow(), rows - 1);
  if (pc::CursorColumn() == 0 && row > 0) --row;
  const uint8_t* page = machine_.Page();
  for (int tries = 0; row >= 0 && tries < 3; --row, ++tries) {
    std::string text;
    for (int column = 0; column < 80; ++column) text += static_cast<char>(page[2 * (row * 80 + column)]);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    if (!text.empty()) return text;
  }
  return {};
}

void Session::Say(std::string_view line) {
  messages_.emplace_back(line);
  if (!frontend_) std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  WriteToPage(std::string(line) + "\r\n");
}

void Session::StopChild(PtyChild& child) {
  child.Signal(SIGHUP);
  for (int waited = 0; waited < kStopGraceMs; waited += 20) {
    if (child.Reap()) return;
    poll(nullptr, 0, 20);
  }
  child.Signal(SIGKILL);
}

void Session::WatchRemoteDrives(bool attached) {
  if (remote_.Empty()) return;
  const int64_t now = MonotonicMs();
  // A host command may wait on a drive as well: only a PC program waiting for a key is idle.
  if (attached && machine_.Host().IdleNow.load() == 1) lastIdleMs_ = now;
  remote_.Watch(now - lastIdleMs_ > kBusyBeforeWatchMs,
                [this](const std::string& line) {
                  remoteNotes_.push_back(line);
                  if (!frontend_) std::fprintf(stderr, "%s\n", line.c_str());
                });
}

// One child on its pty while it runs: its page, the keys on their way to it, its output on the
// way into the page and the frames the terminal shows, the PC programs it ran. RunChild takes it
// through its steps: Start, passes of the event loop until the child ends, Finish.
class Session::ChildRun {
 public:
  // With a shell, the child is the session's shell, already running, and the run is one command
  // in it: it ends when the shell reports (or ends).
  // With `ready`, the child is a program started ahead that waits to be let go.
  ChildRun(Session& session, bool pcProgram, bool panelProgram, Subshell* shell = nullptr,
           std::unique_ptr<PtyChild> ready = nullptr);
  // Starts the child in workingDir; false, said to the user, when it cannot start.
  bool Start(const std::string& path, const std::vector<std::string>& argv,
             const std::string& workingDir);
  // One pass of the event loop: waits for the child, the terminal, the machine or a signal and
  // handles what came. False when the loop is over.
  bool Pass();
  // After the loop: the rest of the output, the keys the child never read, the memory blocks of
  // the PC programs it ran. Gives the child's end (none when it could not be reaped).
  std::optional<ChildEnd> Finish();
  // The shell reported that the command ended (rather than ending itself).
  bool CommandEnded() const { return commandEnded_; }
  // The shell's start-up files did not finish in time.
  bool StartupTimedOut() const { return startupTimedOut_; }

 private:
  // The input sink: keys for the child, with the terminal's mouse, paste and cursor-key reports
  // taken out for the page.
  void Sink(std::string_view bytes);
  // Reads the output that is there into the page.
  void ReadOutput();
  void ShowFrame();
  // Follows the child before a wait: the page's rows, the PC program it runs, where the keys go.
  // True while a PC program is attached to the machine.
  bool FollowChild();
  void FollowPageRows();
  // Reads the shell's reports; brings it back into its loop when it left it too early.
  void FollowShellReports();
  int64_t StartupDeadlineMs() const;
  // The steps of a pass. What it waits on: the descriptors, where each one is in the list (-1
  // when not watched), how long it may wait, and what the wait gave.
  struct PassWait {
    std::vector<pollfd> Fds;
    int Master = -1;
    int Exit = -1;
    int Signal = -1;
    int Input = -1;
    int Resize = -1;
    int Wake = -1;
    int Report = -1;
    int TimeoutMs = -1;
    int FrontendTimeoutMs = -1;  // the frontend's own timer (its Esc timeout); -1 = none
    bool OutputWaits = false;    // output is there but was left to wait for the frame
    int Ready = 0;               // what poll gave
    bool Readable(int index) const;
  };
  // The descriptors the pass waits on.
  PassWait WatchList() const;
  // How long the pass may wait: the soonest of the frame, the timers and the deadlines.
  void ChooseTimeout(PassWait& wait, bool attached);
  // Handles what the wait brought: output, reports, resize, keys, the machine's wake, a frame.
  void HandleReady(const PassWait& wait, bool attached);
  // Reaps the child when it may have ended; false once the run is over.
  bool GoesOn(const PassWait& wait);
  // The panel program that hands off (its request is in the block) has put the user screen
  // back: that page is shown with what comes next (the command's output a frame after it
  // starts, or the panels again), not drawn only to be drawn over; its end wakes the loop.
  bool HandingOff() const;

  Session& session_;
  pc::HostArea& host_;
  const bool pcProgram_;
  const bool panelProgram_;
  Subshell* shell_;
  std::unique_ptr<PtyChild> own_;
  PtyChild& child_;
  MarkerFilter markers_;
  bool commandEnded_ = false;
  bool startupTimedOut_ = false;
  bool startedAhead_ = false;  // the next panel program was started while this one waited
  int64_t reportedMs_ = -1;    // when the shell's report came
  // Since when the shell's start-up files are waited for: the start of the run (the shell may
  // have waited for its output to be read), or the last key typed into them.
  int64_t startupWaitMs_ = 0;
  VtermPage page_;
  InputFilter filter_;
  bool passthrough_ = false;
  bool masterOpen_ = true;
  // The terminal shows a frame at most every kFrameMs, the first one a frame after the start: a
  // command that prints a lot is parsed as fast as it comes and only what is on the page when a
  // frame is due is drawn, a quick command leaves no frame of its own, and a panel program that
  // starts draws one frame, when it waits for a key (or a frame after it began, if it is busy).
  // The page as the last program left it (the user screen, for a command) is due too: a command
  // that runs longer than a frame shows it, one that ends sooner leaves it to what comes next.
  int64_t nextFrameMs_ = 0;
  bool framePending_ = false;
  // Output is read here until a command has printed a lot; then a thread reads it, so the
  // command writes on while kl parses (short commands start no thread).
  std::optional<PtyReader> reader_;
  size_t outputBytes_ = 0;
  std::string output_;
  // The PC programs this command ran: DOS takes their memory blocks back when they end.
  std::vector<int> programPids_;
  int lastAttachedPid_ = 0;
  std::optional<ChildEnd> end_;
};

Session::ChildRun::ChildRun(Session& session, bool pcProgram, bool panelProgram, Subshell* shell,
                            std::unique_ptr<PtyChild> ready)
    : session_(session),
      host_(session.machine_.Host()),
      pcProgram_(pcProgram),
      panelProgram_(panelProgram),
      shell_(shell),
      own_(ready ? std::move(ready) : std::make_unique<PtyChild>()),
      child_(shell ? shell->Child() : *own_),
      page_(session.machine_, [this](const char* bytes, size_t n) {
        WriteAll(child_.Master(), std::string_view(bytes, n));
      }) {}

bool Session::ChildRun::Start(const std::string& path, const std::vector<std::string>& argv,
                              const std::string& workingDir) {
  ChildSetup setup = session_.SetupOf(path, argv, workingDir);
  setup.Rows = page_.Rows();
  setup.Columns = page_.Columns();
  host_.AttachedPid.store(0);
  std::string error;
  if (shell_ || child_.Waiting()) {
    child_.Resize(setup.Rows, setup.Columns);
    if (!shell_) child_.Go(workingDir);
  } else if (!child_.Start(setup, error)) {
    session_.Say("kl: " + error);
    return false;
  }
  nextFrameMs_ = MonotonicMs() + kFrameMs;
  framePending_ = session_.frontend_ != nullptr;
  programPids_ = {child_.Pid()};
  if (shell_) {
    startupWaitMs_ = MonotonicMs();
    // What the shell printed since the last command (a job in the background) comes first.
    output_ = shell_->TakeEarlyOutput();
    if (!output_.empty()) page_.Feed(output_.data(), output_.size());
  }
  return true;
}

void Session::ChildRun::Sink(std::string_view bytes) {
  if (shell_ && !shell_->Ready()) startupWaitMs_ = MonotonicMs();
  std::string rest = filter_.Filter(
      bytes,
      [this](const MouseReport& r) {
        page_.Mouse(r.Button, r.Pressed, r.Motion, r.Row, r.Column, r.Modifiers);
      },
      [this](bool start) { page_.Paste(start); },
      [this](CursorKey key) { page_.CursorKey(static_cast<int>(key)); });
  WriteAll(child_.Master(), rest);
}

void Session::ChildRun::ShowFrame() {
  if (page_.FoldPending()) page_.Fold();
  if (session_.frontend_) session_.frontend_->Render();
  nextFrameMs_ = MonotonicMs() + kFrameMs;
  framePending_ = false;
}

void Session::ChildRun::ReadOutput() {
  output_.clear();
  if (reader_) {
    masterOpen_ = reader_->Take(output_);
  } else {
    char buffer[65536];
    for (int i = 0; i < 16; ++i) {
      ssize_t n = read(child_.Master(), buffer, sizeof buffer);
      if (n > 0) {
        output_.append(buffer, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0 || (n < 0 && errno != EAGAIN)) masterOpen_ = false;  // EIO: no writer left
      break;
    }
    outputBytes_ += output_.size();
    if (masterOpen_ && outputBytes_ > kThreadAfterBytes) reader_.emplace(child_.Master());
  }
  if (shell_) shell_->CountMarkers(markers_.Strip(output_));
  if (output_.empty()) return;
  page_.Feed(output_.data(), output_.size());
  framePending_ = true;
  if (MonotonicMs() >= nextFrameMs_) ShowFrame();
}

void Session::ChildRun::FollowPageRows() {
  // A terminal resized while a host command (no PC program) runs: the page takes the rows the
  // mode wants now, as the panels do, so the command goes on in view instead of behind the
  // too-small notice; its output is drawn again at the new height.
  const bool hostCommand = !pcProgram_ && host_.AttachedPid.load() == 0;
  const bool terminalResized =
      session_.frontend_ && hostCommand &&
      pc::WantedTextRows() != session_.machine_.BdaByte(pc::bda::kRowsMinusOne) + 1;
  if (terminalResized) pc::KeepModeAtWantedRows();
  // So does a PC program the command ran that switched between 25 and 50 lines: the command's
  // terminal follows, as a terminal window's size does.
  const int pageRows = session_.machine_.BdaByte(pc::bda::kRowsMinusOne) + 1;
  if (pageRows != page_.Rows() && pageRows >= 1 && pageRows <= 50) {
    page_.Resize(pageRows);
    child_.Resize(page_.Rows(), page_.Columns());
    if (terminalResized) {
      page_.RedrawAll();
      framePending_ = true;
    }
  }
}

bool Session::ChildRun::FollowChild() {
  pc::term::Frontend* frontend = session_.frontend_;
  FollowPageRows();
  const int attachedPid = host_.AttachedPid.load();
  if (attachedPid != 0 && attachedPid != lastAttachedPid_) {
    lastAttachedPid_ = attachedPid;
    programPids_.push_back(attachedPid);
  }
  const bool attached = pcProgram_ || attachedPid != 0;
  if (frontend) {
    bool want = !attached;
    if (want != passthrough_) {
      frontend->SetPassthrough(
          want ? std::function<void(std::string_view)>([this](std::string_view bytes) {
            Sink(bytes);
          })
               : nullptr);
      if (session_.terminal_) session_.terminal_->SetProgramKeyModes(!want);
      passthrough_ = want;
    }
  } else if (!attached) {
    std::string keys = TakeHeadlessKeys();
    if (!keys.empty()) Sink(keys);
  }
  return attached;
}

bool Session::ChildRun::HandingOff() const {
  return panelProgram_ && session_.block_ && session_.block_->Request() != 0;
}

bool Session::ChildRun::PassWait::Readable(int index) const {
  return Ready > 0 && index >= 0 && (Fds[index].revents & (POLLIN | POLLHUP | POLLERR));
}

Session::ChildRun::PassWait Session::ChildRun::WatchList() const {
  pc::term::Frontend* frontend = session_.frontend_;
  PassWait wait;
  auto add = [&wait](int fd) {
    if (fd < 0) return -1;
    wait.Fds.push_back(pollfd{fd, POLLIN, 0});
    return static_cast<int>(wait.Fds.size() - 1);
  };
  wait.Master = masterOpen_ ? add(reader_ ? reader_->ReadyFd() : child_.Master()) : -1;
  wait.Exit = add(child_.ExitFd());
  wait.Signal = add(gSignalPipe[0]);
  wait.Input = frontend && !frontend->InputClosed() ? add(frontend->InputFd()) : -1;
  wait.Resize = frontend ? add(frontend->ResizeFd()) : -1;
  wait.Wake = frontend ? add(session_.machine_.WakeFd()) : -1;
  wait.Report = shell_ ? add(shell_->ReportFd()) : -1;
  return wait;
}

void Session::ChildRun::ChooseTimeout(PassWait& wait, bool attached) {
  pc::term::Frontend* frontend = session_.frontend_;
  auto atMost = [&wait](int ms) {
    if (ms >= 0 && (wait.TimeoutMs < 0 || ms < wait.TimeoutMs)) wait.TimeoutMs = ms;
  };
  if (child_.ExitFd() < 0) atMost(kReapPollMs);
  wait.FrontendTimeoutMs = frontend ? frontend->NextTimeoutMs() : -1;
  atMost(wait.FrontendTimeoutMs);
  if (!frontend && !attached) atMost(kHeadlessKeyPollMs);
  if (filter_.HasPending()) atMost(kPendingInputMs);
  if (!masterOpen_) atMost(kReapPollMs);
  // A frame waits for its time; a panel program's is looked at every ms for its idling.
  if (framePending_ && !HandingOff())
    atMost(static_cast<int>(std::clamp<int64_t>(nextFrameMs_ - MonotonicMs(), 0,
                                                attached ? 1 : kFrameMs)));
  // A stop does not show on the pidfd; a stopped child is continued on the next look.
  atMost(kStopCheckMs);
  // Output that comes while a frame is due waits for the frame (or for a good part of the
  // reader's buffer), so the reads of a frame are taken and parsed at once; with no frame due,
  // its first byte wakes the loop (a key's echo is shown at once).
  if (reader_ && masterOpen_ &&
      !reader_->ArmWake(framePending_ ? kWakeBeforeFrameBytes : 1)) {
    wait.OutputWaits = true;
    atMost(0);
  }
  if (shell_ && reportedMs_ >= 0)
    atMost(static_cast<int>(std::max<int64_t>(0, reportedMs_ + kMarkerGraceMs - MonotonicMs())));
  if (shell_ && !shell_->Ready())
    atMost(static_cast<int>(std::max<int64_t>(0, StartupDeadlineMs() - MonotonicMs())));
}

void Session::ChildRun::HandleReady(const PassWait& wait, bool attached) {
  pc::term::Frontend* frontend = session_.frontend_;
  if (wait.Readable(wait.Master) || wait.OutputWaits ||
      (reader_ && framePending_ && MonotonicMs() >= nextFrameMs_))
    ReadOutput();
  if (wait.Readable(wait.Report)) FollowShellReports();
  // A resize first, so that keys typed after it reach a command that was told the new size.
  if (wait.Readable(wait.Resize)) {
    frontend->OnResize();
    FollowPageRows();
  }
  if (wait.Readable(wait.Input)) {
    frontend->OnInputReadable();
    // The terminal is gone: nobody can use the session any more.
    if (frontend->InputClosed()) gStopSignal.store(SIGHUP);
  }
  if (wait.Readable(wait.Wake)) {
    uint64_t count = 0;
    ssize_t ignored = read(session_.machine_.WakeFd(), &count, sizeof count);
    (void)ignored;
    framePending_ = true;
  }
  // The attached program waits for a key: what it drew is shown now.
  if (framePending_ && !HandingOff() &&
      (MonotonicMs() >= nextFrameMs_ || (attached && host_.IdleNow.load() == 1)))
    ShowFrame();
  // The panel program waits for the user with its panels shown: the one for after its command
  // starts now and waits, ready to begin as soon as the command has ended.
  if (panelProgram_ && !startedAhead_ && !framePending_ && host_.IdleNow.load() == 1) {
    startedAhead_ = true;
    if (!session_.readyPanel_) session_.StartPanelAhead();
  }
  // Its Esc timer and the keys that wait for room in the ring; early calls do nothing.
  if (wait.FrontendTimeoutMs >= 0) frontend->OnTimeout();
  if (wait.Ready == 0 && filter_.HasPending()) WriteAll(child_.Master(), filter_.TakePending());
}

bool Session::ChildRun::GoesOn(const PassWait& wait) {
  if (wait.Readable(wait.Exit) || child_.ExitFd() < 0 || !masterOpen_ || wait.Ready == 0)
    end_ = child_.Reap();
  if (shell_ && !end_) {
    const int64_t now = MonotonicMs();
    // The command has ended once its report is read and the output before it; a marker that
    // never comes (the shell lost its terminal) is waited for only a little.
    if (shell_->Ended() &&
        (shell_->OutputComplete() || now >= reportedMs_ + kMarkerGraceMs)) {
      commandEnded_ = true;
      return false;
    }
    if (!shell_->Ready() && now >= StartupDeadlineMs()) {
      startupTimedOut_ = true;
      return false;
    }
  }
  return !end_;
}

bool Session::ChildRun::Pass() {
  if (gStopSignal.load()) {
    session_.StopChild(child_);
    end_ = child_.Reap();
    return false;
  }
  const bool attached = FollowChild();
  PassWait wait = WatchList();
  ChooseTimeout(wait, attached);
  wait.Ready = poll(wait.Fds.data(), wait.Fds.size(), wait.TimeoutMs);
  if (wait.Ready < 0 && errno != EINTR) return false;
  if (wait.Readable(wait.Signal)) {
    char drain[16];
    while (read(gSignalPipe[0], drain, sizeof drain) > 0) {
    }
    return true;  // handled at the start of the next pass
  }
  HandleReady(wait, attached);
  session_.WatchRemoteDrives(attached);
  return GoesOn(wait);
}

int64_t Session::ChildRun::StartupDeadlineMs() const {
  return std::max(shell_->StartedMs(), startupWaitMs_) + kShellStartupMs;
}

void Session::ChildRun::FollowShellReports() {
  shell_->ReadReports();
  if (shell_->Ended() && reportedMs_ < 0) reportedMs_ = MonotonicMs();
  // The shell came to its own prompt before it took the command (its start-up files left the
  // loop): once what it printed is read, it is brought back, and then takes the command.
  if (shell_->LeftBeforeCommand() && shell_->OutputComplete()) {
    if (!shell_->Reenter(kReenterMs)) {
      startupTimedOut_ = true;
      return;
    }
    output_ = shell_->TakeEarlyOutput();
    if (!output_.empty()) {
      page_.Feed(output_.data(), output_.size());
      framePending_ = true;
    }
  }
}

std::optional<ChildEnd> Session::ChildRun::Finish() {
  pc::term::Frontend* frontend = session_.frontend_;
  // What the child wrote before it ended is still in the pty.
  if (reader_) {
    reader_->Finish();
    ReadOutput();
  } else {
    while (masterOpen_) {
      pollfd p{child_.Master(), POLLIN, 0};
      if (poll(&p, 1, 0) <= 0) break;
      ReadOutput();
    }
  }
  if (shell_) {
    std::string held = markers_.TakeHeld();
    if (!held.empty()) page_.Feed(held.data(), held.size());
  }
  // The page holds all of it; the terminal shows it with whatever comes next (the panels, a
  // message), so the user screen of a quick command is not drawn only to be drawn over.
  if (page_.FoldPending()) page_.Fold();
  reader_.reset();
  // Keys typed while the command ran that it never read go to the next program, in order, as a
  // shell takes the keys typed during a command.
  const std::string unread = child_.TakeUnreadInput();
  if (!shell_) child_.CloseMaster();
  if (frontend) {
    if (passthrough_) {
      frontend->SetPassthrough(nullptr);
      if (session_.terminal_) session_.terminal_->SetProgramKeyModes(true);
    }
    if (!unread.empty()) frontend->FeedInput(unread, MonotonicMs());
  } else if (!unread.empty()) {
    PushTypedKeys(unread);
  }
  host_.AttachedPid.store(0);
  host_.IdleNow.store(0);
  FreeBlocksOf(programPids_);
  return end_;
}

std::optional<ChildEnd> Session::RunChild(const std::string& path,
                                          const std::vector<std::string>& argv, bool pcProgram,
                                          const std::string& workingDir, bool panelProgram) {
  ChildRun run(*this, pcProgram, panelProgram);
  if (!run.Start(path, argv, workingDir)) return std::nullopt;
  while (run.Pass()) {
  }
  return run.Finish();
}

void Session::ChangeDirectory(const std::string& argument) {
  // "cd D:" shows where D: stands, as DOS does.
  if (argument.size() == 2 && argument[1] == ':' &&
      std::isalpha(static_cast<unsigned char>(argument[0]))) {
    uint8_t drive =
        static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(argument[0])) - 'A');
    pc::dos::Result<std::string> dir = pc::dos::CurrentDirectory(static_cast<uint8_t>(drive + 1));
    if (dir.Ok())
      WriteToPage(std::string(1, static_cast<char>('A' + drive)) + ":\\" + dir.Value + "\r\n");
    else
      WriteToPage("Invalid drive\r\n");
    return;
  }
  if (argument[0] == '/' || argument[0] == '~') {
    std::string host = TypedToHost(argument);
    if (host[0] == '~') {
      // "~" and "~/..." are the user's home, "~name/..." the home of user name.
      size_t slash = host.find('/');
      std::string user = host.substr(1, slash == std::string::npos ? slash : slash - 1);
      std::string rest = slash == std::string::npos ? std::string() : host.substr(slash);
      const char* home = nullptr;
      if (user.empty()) {
        home = getenv("HOME");
        if (home == nullptr || home[0] == '\0') home = "/";
      } else if (const passwd* entry = getpwnam(user.c_str())) {
        home = entry->pw_dir;
      }
      if (home == nullptr) {
        WriteToPage("Invalid directory\r\n");
        return;
      }
      host = std::string(home) + rest;
    }
    char resolved[PATH_MAX];
    struct stat st {};
    std::optional<std::string> dos;
    if (realpath(host.c_str(), resolved) && stat(resolved, &st) == 0 && S_ISDIR(st.st_mode))
      dos = pc::dos::DosPathOf(resolved);
    if (dos && pc::dos::ChangeDirectory(*dos) == pc::dos::Error::None) {
      pc::dos::SelectDrive(static_cast<uint8_t>((*dos)[0] - 'A'));
      return;
    }
    WriteToPage("Invalid directory\r\n");
    return;
  }
  if (pc::dos::ChangeDirectory(argument) != pc::dos::Error::None)
    WriteToPage("Invalid directory\r\n");
}

void Session::RunCommandLine(std::string_view line) {
  lastFailure_.clear();
  // The current directory on the host, resolved once for all the command needs (inside an
  // archive, the directory that holds it).
  const std::string hostDir = pc::dos::HostDirectoryOf(pc::dos::CurrentDosPath());
  const std::string cwd = hostDir.empty() ? "/" : hostDir;
  Command command = InterpretCommand(line, ResolveDosWord, cwd);
  if (command.Kind == CommandKind::PcProgram || command.Kind == CommandKind::Shell) {
    // A command meant for a directory that is gone (a command before removed it) must not run
    // in some other directory: the panel shows it the next time in the nearest one left.
    struct stat st {};
    if (hostDir.empty() || stat(hostDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      Say("kl: " + pc::dos::CurrentDosPath() + " no longer exists; the command was not run");
      return;
    }
  }
  switch (command.Kind) {
    case CommandKind::Empty:
      return;
    case CommandKind::ShowDirectory:
      WriteToPage(pc::dos::CurrentDosPath() + "\r\n");
      return;
    case CommandKind::ChangeDirectory:
      ChangeDirectory(command.Argument);
      return;
    case CommandKind::SelectDrive: {
      uint8_t drive = static_cast<uint8_t>(command.Argument[0] - 'A');
      if (pc::dos::DriveMapped(drive))
        pc::dos::SelectDrive(drive);
      else
        WriteToPage("Invalid drive\r\n");
      return;
    }
    case CommandKind::PcProgram: {
      // A script named like a DOS program (SYSINFO.EXE is one) never attaches to the machine:
      // it reads its keys from the pty like any host command.
      const bool attaches = !IsScript(command.ProgramHostPath);
      std::optional<ChildEnd> end =
          RunChild(command.ProgramHostPath, command.Args, attaches, cwd);
      if (end && !end->Exited) Say("kl: " + command.Args[0] + " " + DescribeEnd(*end));
      if (!end || !end->Exited || end->ExitCode != 0) lastFailure_ = LastLineOnPage();
      return;
    }
    case CommandKind::Shell: {
      std::optional<ChildEnd> end;
      if (!RunInShell(command.ShellLine, cwd, end)) {
        end = RunChild("/bin/sh", {"sh", "-c", command.ShellLine}, false, cwd);
        if (end && !end->Exited) Say("kl: the command " + DescribeEnd(*end));
      }
      if (!end || !end->Exited || end->ExitCode != 0) lastFailure_ = LastLineOnPage();
      return;
    }
  }
}

bool Session::StartShell(bool startupFiles) {
  ChildSetup setup = SetupOf({}, {}, HostCwd());
  std::string error;
  if (shell_->Start(temp_.HostPath() + "/shell", setup, startupFiles, error)) return true;
  Say("kl: cannot start " + shell_->Program().Name + " (" + error +
      "); commands run with /bin/sh -c");
  shell_.reset();
  noShell_ = true;
  return false;
}

bool Session::EnsureShell() {
  if (!config_.KeepShell || noShell_) return false;
  if (!shell_) {
    const std::string wanted = config_.Shell.empty() ? UserShell() : config_.Shell;
    std::optional<ShellProgram> program = KeepableShell(wanted);
    if (!program) {
      Say("kl: " + wanted + " is not a shell kl can keep; commands run with /bin/sh -c");
      noShell_ = true;
      return false;
    }
    shell_ = std::make_unique<Subshell>(*program);
    return StartShell(true);
  }
  if (!shell_->Running()) return StartShell(true);
  // It ended while the panels were up (killed, or it never got through its start-up files).
  if (std::optional<ChildEnd> end = shell_->Child().Reap()) {
    const bool ready = shell_->Ready();
    Say("kl: " + shell_->Program().Name + " " + DescribeEnd(*end) +
        (ready || !shell_->WithStartupFiles() ? "; starting a new one"
                                              : " in its start-up files; starting one without them"));
    return StartShell(ready && shell_->WithStartupFiles());
  }
  return true;
}

bool Session::RunInShell(const std::string& line, const std::string& cwd,
                         std::optional<ChildEnd>& end) {
  // A shell whose start-up files fail is started once more without them; one that fails then
  // too leaves the session to /bin/sh -c.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!EnsureShell()) return attempt > 0;
    if (!shell_->Submit(line, cwd)) {
      Say("kl: cannot hand the command to " + shell_->Program().Name);
      return false;
    }
    ChildRun run(*this, false, false, shell_.get());
    if (!run.Start({}, {}, cwd)) return false;
    while (run.Pass()) {
    }
    end = run.Finish();
    const std::string name = shell_->Program().Name;
    if (run.StartupTimedOut()) {
      Say("kl: " + name + "'s start-up files did not finish; starting one without them");
      shell_->Stop();
      if (!StartShell(false)) return false;
      continue;
    }
    if (run.CommandEnded()) {
      const Subshell::Report report = *shell_->Ended();
      end = ChildEnd{true, report.Status, 0};
      // Ctrl-C or a stopped job took the shell out of its loop, to its own prompt: back in.
      if (report.AtPrompt && !shell_->Reenter(kReenterMs)) {
        Say("kl: " + name + " did not come back from its prompt; starting a new one");
        shell_->Stop();
        StartShell(shell_ && shell_->WithStartupFiles());
      }
      FollowShell(report.Directory, cwd);
      return true;
    }
    // kl is being stopped: the shell stays as it is, for the end of the session.
    if (!end || gStopSignal.load()) return true;
    // The shell itself ended: the command did it (exit) when the shell had got through its
    // start-up files, else they did, and the command has not run yet.
    const bool ready = shell_->Ready();
    const bool withFiles = shell_->WithStartupFiles();
    Say("kl: " + name + " " + DescribeEnd(*end) +
        (ready || !withFiles ? "; starting a new one"
                             : " in its start-up files; starting one without them"));
    shell_->Stop();
    if (!StartShell(ready && withFiles) || ready) return true;
  }
  return true;
}

void Session::FollowShell(const std::string& hostDir, const std::string& cwd) {
  if (hostDir.empty() || hostDir == cwd) return;
  char resolved[PATH_MAX];
  struct stat st {};
  if (!realpath(hostDir.c_str(), resolved) || stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode))
    return;
  char current[PATH_MAX];
  if (realpath(cwd.c_str(), current) && std::strcmp(current, resolved) == 0) return;
  // A directory no drive reaches leaves the panel where it is; the shell goes back there before
  // the next command.
  std::optional<std::string> dos = pc::dos::DosPathOf(resolved);
  if (dos && pc::dos::ChangeDirectory(*dos) == pc::dos::Error::None)
    pc::dos::SelectDrive(static_cast<uint8_t>((*dos)[0] - 'A'));
}

ChildSetup Session::SetupOf(const std::string& path, const std::vector<std::string>& argv,
                           const std::string& workingDir) const {
  ChildSetup setup;
  setup.Path = path;
  setup.Argv = argv;
  setup.Env = ChildEnvironment();
  setup.WorkingDir = workingDir;
  setup.InheritFds = {machine_.Fd(), machine_.WakeFd()};
  setup.Rows = machine_.BdaByte(pc::bda::kRowsMinusOne) + 1;
  setup.Columns = 80;
  return setup;
}

ChildSetup Session::PanelSetup(uint8_t mode) const {
  const pc::FarPtr address = block_->Address();
  return SetupOf(config_.HomeHostDir + "/" + config_.PanelProgram,
                 {homeDos_ + config_.PanelProgram, std::to_string(mode),
                  std::to_string(address.Segment), std::to_string(address.Offset)},
                 HostCwd());
}

void Session::StartPanelAhead() {
  readyPanel_.reset();
  readyPanelSetup_ = PanelSetup(2);
  ChildSetup setup = readyPanelSetup_;
  setup.WaitForGo = true;
  // It goes to its directory itself when it begins: one on a drive whose server has stopped
  // answering must not hold kl in the start (kl waits for the exec).
  setup.WorkingDir = "/";
  auto child = std::make_unique<PtyChild>();
  std::string error;
  // When it cannot start now, it starts the usual way after the command.
  if (child->Start(setup, error)) readyPanel_ = std::move(child);
}

std::optional<ChildEnd> Session::RunPanelProgram(uint8_t mode) {
  const ChildSetup setup = PanelSetup(mode);
  // The program started ahead begins in the directory of now; anything else it was started with
  // must be what a start now would give it (the mode, the environment with the remote drives).
  std::unique_ptr<PtyChild> ready = std::move(readyPanel_);
  const bool same = ready && setup.Path == readyPanelSetup_.Path &&
                    setup.Argv == readyPanelSetup_.Argv && setup.Env == readyPanelSetup_.Env &&
                    setup.InheritFds == readyPanelSetup_.InheritFds;
  if (ready && !(same && ready->Waiting())) ready.reset();
  ChildRun run(*this, true, true, nullptr, std::move(ready));
  if (!run.Start(setup.Path, setup.Argv, setup.WorkingDir)) return std::nullopt;
  while (run.Pass()) {
  }
  return run.Finish();
}

void Session::RecordCommandLine(std::string_view line) {
  int fd =
      open(config_.RecordCommandsFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) {
    Say("kl: cannot record the command in " + config_.RecordCommandsFile);
    return;
  }
  std::string record(line);
  record += '\n';
  WriteAll(fd, record);
  close(fd);
}

void Session::FitFirstScreen() {
  // The screen of the first start: the rows asked for, or those of a shorter terminal.
  pc::HostArea& host = machine_.Host();
  host.NormalRows = config_.NormalRows;
  const uint16_t modeWord = pc::CurrentModeWord();
  if (pc::TextModeRows(modeWord, host.NormalRows, host.TerminalRows, host.Headless != 0) !=
      machine_.BdaByte(pc::bda::kRowsMinusOne) + 1) {
    pc::SetVideoMode(modeWord);
    // The new mode starts blank: what kl said while setting up stays on the user screen.
    for (const std::string& line : messages_) WriteToPage(line + "\r\n");
  }
}

void Session::StartKeptShell() {
  // The session's shell starts beside the first panels, so its start-up files are read while the
  // user looks at them.
  if (config_.KeepShell && config_.RecordCommandsFile.empty()) {
    std::optional<ShellProgram> program =
        KeepableShell(config_.Shell.empty() ? UserShell() : config_.Shell);
    if (program) {
      shell_ = std::make_unique<Subshell>(*program);
      StartShell(true);
    }
  }
}

void Session::RunHandedCommand() {
  // Handed over before it ever waited for a key: the next one starts now.
  if (!readyPanel_) StartPanelAhead();
  lastFailure_.clear();
  if (config_.RecordCommandsFile.empty())
    RunCommandLine(block_->Command());
  else
    RecordCommandLine(block_->Command());
  if (block_->ReportWanted()) block_->WriteReport(lastFailure_);
}

bool Session::SayFailedStart(const ChildEnd& end, uint8_t request, int& failures) {
  // The panel program ended without putting the user screen back: the notice goes under the
  // earlier output, not over a dead picture of the panels.
  RestoreUserScreen();
  std::string what = "kl: " + config_.PanelProgram + " " + DescribeEnd(end);
  if (end.Exited && end.ExitCode == 0)
    what += " without saying what to do (" + std::to_string(request) + ")";
  Say(what);
  // 255: the program did not get its parameters; starting it again would not help.
  if (end.Exited && end.ExitCode == 255) return false;
  if (++failures >= config_.MaxFailedStarts) {
    Say("kl: " + config_.PanelProgram + " failed " + std::to_string(failures) +
        " times in a row; stopping");
    return false;
  }
  return true;
}

int Session::Run() {
  FitFirstScreen();
  StartKeptShell();
  uint8_t mode = 1;
  int failures = 0;
  for (;;) {
    if (int sig = gStopSignal.load()) return 128 + sig;
    block_->PrepareStart(homeDos_);
    KeepUserScreen();
    std::optional<ChildEnd> end = RunPanelProgram(mode);
    if (int sig = gStopSignal.load()) return 128 + sig;
    if (!end) return 1;
    uint8_t request = block_->Request();
    if (end->Exited && end->ExitCode == 0 && request == pc::kLauncherRunCommand) {
      failures = 0;
      RunHandedCommand();
      mode = 2;
      continue;
    }
    if (end->Exited && end->ExitCode == 0 && request == pc::kLauncherQuit) return 0;
    if (!SayFailedStart(*end, request, failures)) return 1;
    // Without a state file (a crash before the first hand-off) it starts as it did first.
    mode = StateFileExists() ? 2 : 1;
  }
}

}  // namespace launcher
