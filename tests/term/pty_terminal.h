// Test fixture: a Terminal opened on a pseudo-terminal whose other side feeds a libvterm screen,
// so tests can look at the cells a real terminal would show. A reader thread drains the pty so
// rendering never blocks; Sync() waits until everything written so far has arrived.
#pragma once

#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <thread>

#include "pc/bios.h"
#include "pc/machine.h"
#include "pc/term/terminal.h"

namespace pc::term::testing {

// Joins two threads around one pseudo-terminal: the reader thread moves bytes from the master side
// into received_, and the test thread takes them out in Sync() and feeds them to libvterm. Only
// the test thread touches vt_ and screen_, so they need no lock. Text, Row, Cell, Cursor,
// CursorVisible and AltScreen therefore show the state as of the last Sync(), and a test has to
// call it after rendering and before looking.
class PtyTerminal {
 public:
  PtyTerminal(const char* termName, int columns = 80, int rows = 25) {
    setenv("TERM", termName, 1);
    struct winsize ws {};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) std::abort();
    tcgetattr(slave_, &original_);
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    // libvterm keeps the pointer and not a copy, so the table has to outlive the constructor. All
    // fixtures share it, and the user argument tells the callback which one to update.
    static VTermScreenCallbacks callbacks{};
    callbacks.settermprop = [](VTermProp prop, VTermValue* val, void* user) -> int {
      auto* self = static_cast<PtyTerminal*>(user);
      if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible_ = val->boolean;
      if (prop == VTERM_PROP_ALTSCREEN) self->altScreen_ = val->boolean;
      return 1;
    };
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    // Without this libvterm refuses the switch to the alternate screen and AltScreen() would stay
    // false.
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
    reader_ = std::thread([this] { ReadLoop(); });
    machine_ = pc::Machine::CreatePrivate();
    pc::SetCurrentMachine(machine_.get());
    terminal_ = std::make_unique<Terminal>(slave_, slave_);
  }

  ~PtyTerminal() {
    // The Terminal goes first, while the reader still drains the pty, so anything it writes on the
    // way out cannot block. The reader is joined before the descriptors it polls are closed, and
    // the machine is still alive when it stops being the current one.
    terminal_.reset();
    stop_ = true;
    reader_.join();
    vterm_free(vt_);
    close(master_);
    close(slave_);
    pc::SetCurrentMachine(nullptr);
  }

  Terminal& Term() { return *terminal_; }
  pc::Machine& Machine() { return *machine_; }
  int Slave() const { return slave_; }
  const struct termios& Original() const { return original_; }

  // Waits until everything written so far has arrived and been given to the screen; returns
  // the bytes that came since the previous Sync.
  std::string Sync() {
    // Setting the window title changes no cell, and the growing number keeps one call from being
    // satisfied by the marker of another.
    std::string marker = "\x1b]0;sync" + std::to_string(++syncCount_) + "\x07";
    terminal_->Write(marker);
    std::unique_lock<std::mutex> lock(mutex_);
    bool ok = arrived_.wait_for(lock, std::chrono::seconds(10),
                                [&] { return received_.find(marker) != std::string::npos; });
    if (!ok) std::abort();
    // Bytes before the marker are the answer; the marker itself is removed with them, so a call
    // with nothing new returns an empty string.
    std::string bytes = received_.substr(0, received_.find(marker));
    received_.erase(0, received_.find(marker) + marker.size());
    vterm_input_write(vt_, bytes.data(), bytes.size());
    vterm_input_write(vt_, marker.data(), marker.size());
    return bytes;
  }

  // The character shown at a cell, as UTF-8.
  std::string Text(int column, int row) {
    VTermScreenCell cell = Cell(column, row);
    std::string out;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i) AppendUtf8(out, cell.chars[i]);
    return out.empty() ? " " : out;
  }
  std::string Row(int row, int columns = 80) {
    std::string s;
    for (int c = 0; c < columns; ++c) s += Text(c, row);
    return s;
  }
  VTermScreenCell Cell(int column, int row) {
    VTermScreenCell cell{};
    // VTermPos holds the row first, the reverse of this method's arguments.
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    return cell;
  }
  VTermPos Cursor() {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }
  bool CursorVisible() const { return cursorVisible_; }
  bool AltScreen() const { return altScreen_; }

  // Changes the pty's size (the Terminal notices at CheckResize) and the screen's.
  void Resize(int columns, int rows) {
    struct winsize ws {};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &ws);
    vterm_set_size(vt_, rows, columns);
  }

 private:
  static void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // For example U+0161 gives C5h A1h: 161h >> 6 is 5, and the low six bits are 21h.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }

  void ReadLoop() {
    char buf[8192];
    while (!stop_) {
      struct pollfd p{master_, POLLIN, 0};
      // The 20 ms limit lets the loop look at stop_ again on a quiet pty; with an endless wait the
      // join in the destructor could hang.
      if (poll(&p, 1, 20) <= 0) continue;
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      received_.append(buf, static_cast<size_t>(n));
      arrived_.notify_all();
    }
  }

  int master_ = -1, slave_ = -1;
  struct termios original_ {};
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool cursorVisible_ = true;
  bool altScreen_ = false;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::string received_;
  int syncCount_ = 0;
  std::unique_ptr<pc::Machine> machine_;
  std::unique_ptr<Terminal> terminal_;
};

}  // namespace pc::term::testing
