// The entry points through which the host side (the launcher's terminal frontend, a program's own
// frontend, tests) feeds the machine: keys into the BIOS keyboard ring and mouse reports into the
// driver's words. One producer per machine. Each entry point bumps InputSeq and wakes a program
// sleeping in a poll.
#pragma once

#include <cstdint>
#include <cstddef>
#include <deque>
#include <optional>

namespace pc {

// Stores a key in the BIOS ring (15 keys). False when the ring is full.
bool KeyboardPush(uint16_t code);
// Number of keys waiting in the ring.
int KeyboardPending();
// Empties the ring.
void KeyboardClear();
// Takes the oldest key out of the ring, as the BIOS does for a program: for a host side that is
// the ring's consumer (the launcher, while a host command that reads no ring runs). None when empty.
std::optional<uint16_t> KeyboardTake();

// Keeps what does not fit into the ring and hands it over as room appears.
class KeyFeeder {
 public:
  void Push(uint16_t code);  // into the ring, or kept
  void Flush();              // moves kept keys into the ring while there is room
  bool Empty() const { return kept_.empty(); }
  size_t Kept() const { return kept_.size(); }
  void Clear() { kept_.clear(); }

 private:
  std::deque<uint16_t> kept_;
};

void SetMouseAvailable(bool available);
// The pointer is over the cell (column, row), counted from 0.
void MouseMoved(uint16_t column, uint16_t row);
// The buttons now held: bit 0 left, bit 1 right, bit 2 middle.
void MouseButtonsChanged(uint16_t mask);
// One report of both: the program never sees the new cell with the old buttons.
void MouseReport(uint16_t column, uint16_t row, uint16_t buttons);
// The wheel turned by `notches`: positive toward the user (scroll down), negative away (up).
// The driver adds them up until a program reads them (function 3 after function 11h).
void MouseWheelMoved(int notches);

// Wakes a program sleeping in a poll without giving it input.
void WakeProgram();

}  // namespace pc
