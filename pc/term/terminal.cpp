// The real terminal: termios, ncurses set-up, the mode sequences, the size, and the restore
// machinery. Signal handlers may only call async-signal-safe functions, so the bytes that put
// the terminal back and the original termios are prepared in static storage whenever the modes
// change; a handler writes them, resets the termios and re-raises its signal.
#include "pc/term/terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "pc/fatal.h"

#undef lines
#undef columns

namespace pc::term {
namespace {

// ---- state the signal handlers read (written only with the handlers' signals blocked) ----
constexpr size_t kRestoreBytes = 1024;
char gRestore[kRestoreBytes];   // bytes that put the screen and modes back
size_t gRestoreLen = 0;
char gReenter[kRestoreBytes];   // bytes that take the terminal again after SIGCONT
size_t gReenterLen = 0;
struct termios gSaved {};       // the termios Open found
struct termios gRaw {};         // the termios the frontend runs with
int gInputFd = 0;
int gOutputFd = 1;
volatile sig_atomic_t gActive = 0;       // the terminal is in the frontend's modes
volatile sig_atomic_t gRedrawNeeded = 0;  // after SIGCONT: the screen must be repainted
int gWinchPipe[2] = {-1, -1};
Terminal* gOpen = nullptr;
bool gHandlersInstalled = false;
std::terminate_handler gPreviousTerminate = nullptr;

constexpr int kFatalSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE};
struct sigaction gPreviousActions[sizeof kFatalSignals / sizeof kFatalSignals[0]];
struct sigaction gPreviousWinch {}, gPreviousTstp {};

void WriteAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        struct timespec ts{0, 1000000};
        nanosleep(&ts, nullptr);
        continue;
      }
      return;
    }
    data += w;
    n -= static_cast<size_t>(w);
  }
}

// Async-signal-safe: puts the terminal back if it is in the frontend's modes.
void RestoreNow() {
  if (!gActive) return;
  gActive = 0;
  WriteAll(gOutputFd, gRestore, gRestoreLen);
  tcsetattr(gInputFd, TCSANOW, &gSaved);
}

void FatalSignal(int sig) {
  int saved = errno;
  RestoreNow();
  // The disposition was reset on entry (SA_RESETHAND). A handler that was there before ours
  // gets the signal next; otherwise it comes again with its default action once this returns.
  for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i) {
    if (kFatalSignals[i] != sig) continue;
    const struct sigaction& previous = gPreviousActions[i];
    bool isHandler = (previous.sa_flags & SA_SIGINFO) ? previous.sa_sigaction != nullptr
                                                       : (previous.sa_handler != SIG_DFL &&
                                                          previous.sa_handler != SIG_IGN);
    if (isHandler) sigaction(sig, &previous, nullptr);
  }
  raise(sig);
  errno = saved;
}

void WinchSignal(int) {
  int saved = errno;
  if (gWinchPipe[1] >= 0) {
    char c = 'w';
    (void)!::write(gWinchPipe[1], &c, 1);
  }
  errno = saved;
}

void StopSignal(int) {
  int saved = errno;
  bool wasActive = gActive;
  RestoreNow();
  raise(SIGSTOP);
  // Continued: take the terminal again and have the loop repaint.
  if (wasActive) {
    tcsetattr(gInputFd, TCSANOW, &gRaw);
    WriteAll(gOutputFd, gReenter, gReenterLen);
    gActive = 1;
    gRedrawNeeded = 1;
    char c = 'c';
    if (gWinchPipe[1] >= 0) (void)!::write(gWinchPipe[1], &c, 1);
  }
  errno = saved;
}

void AtExit() { RestoreNow(); }

void OnTerminate() {
  RestoreNow();
  if (gPreviousTerminate) gPreviousTerminate();
  pc::Fatal("ended by std::terminate");
}

void InstallHandlers() {
  if (gHandlersInstalled) return;
  gHandlersInstalled = true;
  if (gWinchPipe[0] < 0 && pipe2(gWinchPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    gWinchPipe[0] = gWinchPipe[1] = -1;
  }
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = FatalSignal;
  sa.sa_flags = SA_RESETHAND;
  for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i) {
    sigaction(kFatalSignals[i], nullptr, &gPreviousActions[i]);
    if (gPreviousActions[i].sa_handler == SIG_IGN) continue;  // ignored stays ignored
    sigaction(kFatalSignals[i], &sa, nullptr);
  }
  struct sigaction winch {};
  sigemptyset(&winch.sa_mask);
  winch.sa_handler = WinchSignal;
  winch.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &winch, &gPreviousWinch);
  struct sigaction stop {};
  sigemptyset(&stop.sa_mask);
  stop.sa_handler = StopSignal;
  stop.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &stop, &gPreviousTstp);
  static bool atExitRegistered = false;
  if (!atExitRegistered) {
    atExitRegistered = true;
    std::atexit(AtExit);
  }
  gPreviousTerminate = std::set_terminate(OnTerminate);
}

void RemoveHandlers() {
  if (!gHandlersInstalled) return;
  gHandlersInstalled = false;
  for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i) {
    struct sigaction current {};
    sigaction(kFatalSignals[i], nullptr, &current);
    if (current.sa_handler == FatalSignal) sigaction(kFatalSignals[i], &gPreviousActions[i], nullptr);
  }
  sigaction(SIGWINCH, &gPreviousWinch, nullptr);
  sigaction(SIGTSTP, &gPreviousTstp, nullptr);
  std::set_terminate(gPreviousTerminate);
  gPreviousTerminate = nullptr;
}

// Replaces a prepared byte string while no handler can read it.
void StoreSignalSafe(char* buffer, size_t& length, const std::string& bytes) {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  size_t n = bytes.size() < kRestoreBytes ? bytes.size() : kRestoreBytes;
  std::memcpy(buffer, bytes.data(), n);
  length = n;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

std::string Cap(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return s;
}

bool StartsWith(const char* s, const char* prefix) {
  return s != nullptr && std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// ncursesw writes UTF-8 only under a UTF-8 locale. True when the user's own locale was one.
bool EnsureUtf8Locale() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0) return true;
  std::setlocale(LC_CTYPE, "C.UTF-8");
  return false;
}

constexpr const char* kMouseOn = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
constexpr const char* kMouseOff = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";
constexpr const char* kPasteOn = "\x1b[?2004h";
constexpr const char* kPasteOff = "\x1b[?2004l";
constexpr const char* kKittyQuery = "\x1b[?u";
constexpr const char* kKittyPush = "\x1b[>1u";  // disambiguate escape codes
constexpr const char* kKittyPop = "\x1b[<u";
constexpr const char* kMetaSendsEscapeOn = "\x1b[?1036s\x1b[?1036h";
constexpr const char* kMetaSendsEscapeOff = "\x1b[?1036r";

bool gMetaSendsEscape = false;  // set for a plain xterm, restored at the end

}  // namespace

Terminal::Terminal(int inputFd, int outputFd) : inputFd_(inputFd), outputFd_(outputFd) {}

Terminal::~Terminal() { Close(); }

int Terminal::ResizeFd() const { return gWinchPipe[0]; }

void Terminal::Write(std::string_view bytes) { WriteAll(outputFd_, bytes.data(), bytes.size()); }

// The keyboard modes of the frontend (a host command in a pty gets the terminal's plain ones).
std::string Terminal::KeyModesOn() const {
  std::string s = kPasteOn;
  if (!linuxConsole_) s += "\x1b[?1h\x1b=\x1b[>4;1m";
  if (kitty_) s += kKittyPush;
  return s;
}

std::string Terminal::KeyModesOff() const {
  std::string s;
  if (kitty_) s += kKittyPop;
  if (!linuxConsole_) s += "\x1b[>4m\x1b[?1l\x1b>";
  return s + kPasteOff;
}

// The restore bytes (modes off, plain colours, visible cursor, normal screen) and the bytes that
// take the terminal again after a stop.
void Terminal::PrepareRestore() {
  std::string restore = (keyModes_ ? KeyModesOff() : std::string()) + kMouseOff;
  if (gMetaSendsEscape) restore += kMetaSendsEscapeOff;
  restore += Cap("sgr0") + Cap("cnorm") + Cap("rmcup");
  StoreSignalSafe(gRestore, gRestoreLen, restore);
  std::string reenter = Cap("smcup") + (keyModes_ ? KeyModesOn() : std::string()) + kMouseOn;
  if (gMetaSendsEscape) reenter += "\x1b[?1036h";
  StoreSignalSafe(gReenter, gReenterLen, reenter);
}

bool Terminal::Open(std::string* error) {
  if (open_) return true;
  const char* termName = std::getenv("TERM");
  std::string refusal = OpenRefusal(termName);
  if (refusal.empty()) refusal = StartCurses(termName);
  if (!refusal.empty()) {
    if (error) *error = refusal;
    return false;
  }
  LearnTerminal(termName);
  EnterRawMode();
  gInputFd = inputFd_;
  gOutputFd = outputFd_;
  gOpen = this;
  open_ = true;
  suspended_ = false;
  PrepareRestore();
  InstallHandlers();
  gActive = 1;

  refresh();  // enters the alternate screen
  std::string start = KeyModesOn() + kMouseOn;
  if (gMetaSendsEscape) start += kMetaSendsEscapeOn;
  if (!linuxConsole_) start += kKittyQuery;
  Write(start);
  CheckResize();
  ++generation_;
  return true;
}

std::string Terminal::OpenRefusal(const char* termName) {
  if (gOpen != nullptr) return "the terminal is already taken";
  if (!isatty(inputFd_) || !isatty(outputFd_)) return "standard input and output must be a terminal";
  if (termName == nullptr || *termName == 0 || std::strcmp(termName, "dumb") == 0) {
    return "TERM does not name a terminal that can show a screen";
  }
  if (tcgetattr(inputFd_, &gSaved) != 0) return std::string("tcgetattr: ") + std::strerror(errno);
  return {};
}

std::string Terminal::StartCurses(const char* termName) {
  utf8Locale_ = EnsureUtf8Locale();
  int outDup = fcntl(outputFd_, F_DUPFD_CLOEXEC, 0), inDup = fcntl(inputFd_, F_DUPFD_CLOEXEC, 0);
  FILE* out = outDup >= 0 ? fdopen(outDup, "w") : nullptr;
  FILE* in = inDup >= 0 ? fdopen(inDup, "r") : nullptr;
  SCREEN* screen = (out && in) ? newterm(nullptr, out, in) : nullptr;
  if (screen == nullptr) {
    if (out) fclose(out); else if (outDup >= 0) close(outDup);
    if (in) fclose(in); else if (inDup >= 0) close(inDup);
    return std::string("no terminfo entry for TERM=") + termName;
  }
  screen_ = screen;
  ++opens_;
  outFile_ = out;
  inFile_ = in;
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);  // keys are read raw, never through ncurses (no keypad, no mousemask)
  // A frame goes out whole: ncurses neither looks for typed keys between its rows (which
  // flushes every few rows) nor stops a frame for them; kl reads the keys itself.
  typeahead(-1);
  return {};
}

void Terminal::LearnTerminal(const char* termName) {
  linuxConsole_ = StartsWith(termName, "linux");
  std::string kmous = Cap("kmous");
  hasMouse_ = !linuxConsole_ && !kmous.empty();
  gMetaSendsEscape = StartsWith(termName, "xterm") && std::getenv("TMUX") == nullptr &&
                     std::getenv("STY") == nullptr;
  kitty_ = false;
  keyModes_ = true;
}

void Terminal::EnterRawMode() {
  // Raw input: no echo, no line editing, no signals or flow control from keys, CR kept as CR.
  gRaw = gSaved;
  cfmakeraw(&gRaw);
  gRaw.c_lflag &= static_cast<tcflag_t>(~(ISIG | IEXTEN | ICANON | ECHO));
  gRaw.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF | ICRNL | INLCR | IGNCR));
  gRaw.c_oflag |= OPOST;  // keep output processing as ncurses expects it
  gRaw.c_cc[VMIN] = 1;
  gRaw.c_cc[VTIME] = 0;
  tcsetattr(inputFd_, TCSANOW, &gRaw);
  def_prog_mode();
}

void Terminal::Close() {
  if (!open_) return;
  if (!suspended_) {
    Write((keyModes_ ? KeyModesOff() : std::string()) + kMouseOff +
          (gMetaSendsEscape ? kMetaSendsEscapeOff : ""));
    endwin();
  }
  gActive = 0;
  tcsetattr(inputFd_, TCSANOW, &gSaved);
  RemoveHandlers();
  delscreen(static_cast<SCREEN*>(screen_));
  if (outFile_) fclose(static_cast<FILE*>(outFile_));
  if (inFile_) fclose(static_cast<FILE*>(inFile_));
  screen_ = outFile_ = inFile_ = nullptr;
  open_ = false;
  suspended_ = false;
  kitty_ = false;
  gOpen = nullptr;
}

void Terminal::Suspend() {
  if (!open_ || suspended_) return;
  Write((keyModes_ ? KeyModesOff() : std::string()) + kMouseOff +
        (gMetaSendsEscape ? kMetaSendsEscapeOff : ""));
  endwin();
  gActive = 0;
  tcsetattr(inputFd_, TCSANOW, &gSaved);
  suspended_ = true;
}

void Terminal::Resume() {
  if (!open_ || !suspended_) return;
  suspended_ = false;
  tcsetattr(inputFd_, TCSANOW, &gRaw);
  reset_prog_mode();
  gActive = 1;
  clearok(curscr, TRUE);
  refresh();  // back on the alternate screen
  Write((keyModes_ ? KeyModesOn() : std::string()) + kMouseOn +
        (gMetaSendsEscape ? "\x1b[?1036h" : ""));
  CheckResize();
  ++generation_;
}

bool Terminal::CheckResize() {
  if (gWinchPipe[0] >= 0) {
    char buf[64];
    while (::read(gWinchPipe[0], buf, sizeof buf) > 0) {
    }
  }
  if (gRedrawNeeded) {
    gRedrawNeeded = 0;
    ++generation_;
    if (open_ && !suspended_) clearok(curscr, TRUE);
  }
  struct winsize ws {};
  TerminalSize size = size_;
  if (ioctl(outputFd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    size = {ws.ws_col, ws.ws_row};
  }
  if (size == size_ && generation_ != 0) return false;
  size_ = size;
  if (open_ && !suspended_) {
    resizeterm(size_.Rows, size_.Columns);
    clearok(curscr, TRUE);
  }
  ++generation_;
  return true;
}

void Terminal::EnableKittyKeyboard() {
  if (!open_ || kitty_ || linuxConsole_) return;
  kitty_ = true;
  if (keyModes_ && !suspended_) Write(kKittyPush);
  PrepareRestore();
}

void Terminal::SetProgramKeyModes(bool on) {
  if (!open_ || on == keyModes_) return;
  if (!suspended_) Write(on ? KeyModesOn() : KeyModesOff());
  keyModes_ = on;
  PrepareRestore();
}

}  // namespace pc::term
