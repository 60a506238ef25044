// A headless PC for tests: a private machine with no terminal, a PC program run in a thread of
// the test process, and the test's side of the keyboard, mouse, clock and screen. Rows read back
// as UTF-8 text through the code page, so assertions read like the screen.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pc/clock.h"
#include "pc/host_input.h"
#include "pc/machine.h"
#include "pc/program.h"

namespace pc::testing {

class HeadlessPc {
 public:
  // Makes a private machine (mode 3, 80 x 25, mouse available, Headless = 1) and makes it
  // current for this process. One HeadlessPc at a time per process.
  HeadlessPc();
  ~HeadlessPc();  // stops a program still running (ExitProgram through a wake-up), joins it

  pc::Machine& Machine() { return *machine_; }
  HostArea& Host() { return machine_->Host(); }

  // The terminal has a mouse (the default) or not; set before Start for the program's detection.
  void SetMouseAvailable(bool available);
  // The machine clock: frozen at t (the default), or running from t on.
  void SetTime(const LocalTime& t, bool frozen = true);

  // Starts main in a thread; returns at once.
  void Start(ProgramMain main, ProgramArgs args = {});
  // Waits until the program has ended and returns its exit code (nullopt on timeout, or when
  // an exception ended it: Failure() says which).
  std::optional<int> WaitExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool Running() const;
  // What ended the program when it was not ExitProgram or a return (an exception), else empty.
  std::string Failure() const;

  // Keys into the ring (kept and fed as room appears). Text: one key per byte, each given the
  // scan code of the US layout.
  void Key(uint16_t code);
  void Keys(std::initializer_list<uint16_t> codes);
  void Type(std::string_view text);
  void Mouse(uint16_t column, uint16_t row, uint16_t buttons = 0);
  void Wheel(int notches);  // + toward the user (down), - away (up)

  // Waits until every key has been taken and the program sleeps in a poll with nothing waiting,
  // having started that sleep after the last key or mouse report was given. False on timeout or
  // when the program has ended.
  bool WaitIdle(std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // Screen, counted from 0.
  std::string Row(int row) const;                 // 80 cells as UTF-8
  std::string RowRange(int row, int column, int count) const;
  uint8_t Char(int column, int row) const;
  uint8_t Attr(int column, int row) const;
  std::vector<std::string> Screen() const;        // every row of the current mode
  uint8_t CursorColumn() const;                   // 0-based
  uint8_t CursorRow() const;

 private:
  void Pushed();  // notes the idle sequence after a key or mouse report

  std::unique_ptr<pc::Machine> machine_;
  std::thread thread_;
  KeyFeeder feeder_;
  std::optional<int> exitCode_;
  std::string failure_;
  std::atomic<bool> done_{false};
  bool started_ = false;
  uint32_t idleSeqAtPush_ = 0;
};

// A key code for a printable ASCII character on the US layout (scan x 256 + char).
uint16_t KeyFor(char c);

}  // namespace pc::testing
