// The real terminal the frontend runs on: raw input (no echo, no signals from keys, no flow
// control, CR kept as CR), the alternate screen through ncursesw, the mouse and keyboard modes
// the decoder expects, the size and its changes. The terminal is always put back as it was: by
// Close, at exit, on a terminating signal, on a crash (the restore bytes are prepared in advance
// so a signal handler can write them) and when std::terminate is called. One open Terminal per
// process.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pc::term {

struct TerminalSize {
  int Columns = 80;
  int Rows = 25;
  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

class Terminal {
 public:
  Terminal(int inputFd = 0, int outputFd = 1);
  ~Terminal();  // Close()
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Takes the terminal over: raw mode, alternate screen, mouse (button, drag and any-motion
  // reports in SGR form), application keypad and modifyOtherKeys (not on the Linux console),
  // bracketed paste, and a query whether the terminal speaks the kitty keyboard protocol.
  // False with a message when input or output is not a terminal or terminfo lacks TERM.
  bool Open(std::string* error = nullptr);
  // Puts everything back as Open found it. Safe to call more than once.
  void Close();
  bool IsOpen() const { return open_; }

  // Hands the terminal to a child for a while: normal screen, modes off, the original termios.
  // Resume takes it back; the next render repaints everything.
  void Suspend();
  void Resume();
  bool Suspended() const { return suspended_; }

  int InputFd() const { return inputFd_; }
  // Becomes readable after SIGWINCH; CheckResize drains it.
  int ResizeFd() const;
  // Reads the size again (and resizes ncurses); true when it changed.
  bool CheckResize();
  TerminalSize Size() const { return size_; }

  bool IsLinuxConsole() const { return linuxConsole_; }
  // The user's locale is UTF-8, so the terminal is taken to show any character; otherwise only
  // the code page's characters are sent (as UTF-8 still, which ncursesw needs).
  bool Utf8Locale() const { return utf8Locale_; }
  // The terminal reports the mouse (its terminfo entry knows mouse reports; not the Linux console).
  bool HasMouse() const { return hasMouse_; }

  // Called when the terminal answered the kitty keyboard query: asks it to report keys
  // unambiguously (keypad keys apart from the main keyboard, Esc as a sequence). Undone on Close.
  void EnableKittyKeyboard();
  bool KittyKeyboard() const { return kitty_; }

  // Off: the keyboard is left in the terminal's plain modes (no application keypad, no
  // modifyOtherKeys, no kitty flags, no bracketed paste), as a host command running in a pty
  // expects them.
  // On again: the frontend's modes. The mouse modes stay as they are.
  void SetProgramKeyModes(bool on);

  // Bumped whenever what the terminal shows can no longer be trusted (resize, resume); the
  // renderer repaints everything when it changes.
  uint32_t Generation() const { return generation_; }
  // Counts the Opens: each one starts a new ncurses screen (colour pairs included).
  uint32_t Opens() const { return opens_; }

  // Writes bytes to the terminal as they are (all of them, retrying on EINTR).
  void Write(std::string_view bytes);

 private:
  std::string KeyModesOn() const;
  std::string KeyModesOff() const;
  void PrepareRestore();
  // Open's steps: why the terminal cannot be opened (empty when it can; keeps the termios to
  // restore); ncurses started on duplicates of the descriptors (empty, or why not); what this
  // terminal is (the Linux console, mouse, meta key); raw input.
  std::string OpenRefusal(const char* termName);
  std::string StartCurses(const char* termName);
  void LearnTerminal(const char* termName);
  void EnterRawMode();

  int inputFd_ = 0;
  int outputFd_ = 1;
  bool open_ = false;
  bool suspended_ = false;
  bool linuxConsole_ = false;
  bool utf8Locale_ = false;
  bool hasMouse_ = false;
  bool kitty_ = false;
  bool keyModes_ = true;
  TerminalSize size_;
  uint32_t generation_ = 0;
  uint32_t opens_ = 0;
  void* screen_ = nullptr;  // the ncurses SCREEN
  void* outFile_ = nullptr; // FILE* ncurses writes to
  void* inFile_ = nullptr;  // FILE* ncurses was given for input (never read)
};

}  // namespace pc::term
