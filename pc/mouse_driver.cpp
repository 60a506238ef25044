// The mouse driver (INT 33h model) over the host area: the terminal's reports come in through
// MouseSeq/MouseCell/MouseButtons/MouseWheel, the driver keeps its own position (taken from a
// report newer than the last reset), show counter, mickey ratio and whether a program asked for
// the wheel. Absent when the terminal has no mouse.
#include "pc/mouse_driver.h"

#include "pc/bios.h"
#include "pc/bios_state.h"
#include "pc/machine.h"

namespace pc {

namespace {

constexpr uint16_t kButtonCount = 2;

bool Available() { return M().Host().MouseAvailable.load(std::memory_order_acquire) != 0; }

int ScreenRows() { return M().BdaByte(bda::kRowsMinusOne) + 1; }

void Reset() {
  HostArea& h = M().Host();
  h.MouseShowCount = -1;
  h.MouseX = 320;
  h.MouseY = static_cast<uint16_t>(ScreenRows() * 8 / 2);
  h.MouseSeenSeq = h.MouseSeq.load(std::memory_order_acquire);
  h.MousePressed.store(0, std::memory_order_release);  // clicks from before the reset are gone
  h.MickeyX = 8;
  h.MickeyY = 8;
  h.MouseWheel.store(0, std::memory_order_release);  // so are notches nobody read
  h.MouseWheelOn = 0;
}

// The wheel notches since the last report, as the signed byte function 3 returns in BH; what
// does not fit into the byte stays for the next call.
uint8_t TakeWheel() {
  HostArea& h = M().Host();
  int32_t all = h.MouseWheel.exchange(0, std::memory_order_acq_rel);
  int32_t now = all > 127 ? 127 : all < -128 ? -128 : all;
  if (now != all) h.MouseWheel.fetch_add(all - now, std::memory_order_acq_rel);
  return static_cast<uint8_t>(static_cast<int8_t>(now));
}

// The driver position: the latest report once one newer than the last reset came in, kept on
// the screen. `take` stores it as the driver's own.
void Position(bool take, uint16_t& x, uint16_t& y) {
  HostArea& h = M().Host();
  x = h.MouseX;
  y = h.MouseY;
  uint32_t seq = h.MouseSeq.load(std::memory_order_acquire);
  if (seq != h.MouseSeenSeq) {
    uint32_t cell = h.MouseCell.load(std::memory_order_acquire);
    uint32_t column = cell & 0xFFFF, row = cell >> 16;
    uint32_t rows = static_cast<uint32_t>(ScreenRows());
    if (column > 79) column = 79;
    if (row > rows - 1) row = rows - 1;
    x = static_cast<uint16_t>(column * 8);
    y = static_cast<uint16_t>(row * 8);
    if (take) {
      h.MouseX = x;
      h.MouseY = y;
      h.MouseSeenSeq = seq;
    }
  }
}

// Function 3: position and buttons (a wheel's notches in BH once enabled), after the poll.
void GetStatus(HostArea& h, MouseRegs& r) {
  bool news = h.MouseSeq.load(std::memory_order_acquire) != Bios().MousePollSeq;
  PollPoint(!news);
  NoteMousePoll();  // after the sleep: what this call returns is what the program has seen
  uint16_t x = 0, y = 0;
  Position(true, x, y);
  // A button pressed and released again between two status calls is reported as down once,
  // so a quick click reaches a program that only polls the status.
  const uint32_t pressed = h.MousePressed.exchange(0, std::memory_order_acq_rel);
  r.bx = static_cast<uint16_t>((h.MouseButtons.load(std::memory_order_acquire) | pressed) & 7);
  if (h.MouseWheelOn) r.bx = static_cast<uint16_t>(r.bx | TakeWheel() << 8);
  r.cx = x;
  r.dx = y;
}

// Function 4, set position: kept until the next report.
void SetPosition(HostArea& h, const MouseRegs& r) {
  uint16_t x = r.cx > 639 ? 639 : r.cx;
  uint16_t maxY = static_cast<uint16_t>(ScreenRows() * 8 - 1);
  uint16_t y = r.dx > maxY ? maxY : r.dx;
  h.MouseX = static_cast<uint16_t>(x & ~7u);
  h.MouseY = static_cast<uint16_t>(y & ~7u);
  h.MouseSeenSeq = h.MouseSeq.load(std::memory_order_acquire);
}

}  // namespace

void MouseInterrupt(MouseRegs& r) {
  const uint16_t function = r.ax;
  if (!Available()) {
    if (function == 0x0000) r.ax = 0;  // reset: "no driver"
    if (function == 0x0003) PollPoint(true);
    return;  // every other call leaves the registers as they were
  }
  HostArea& h = M().Host();
  switch (function) {
    case 0x0000:
    case 0x0021:
      Reset();
      r.ax = 0xFFFF;
      r.bx = kButtonCount;
      break;
    case 0x0001:
      if (h.MouseShowCount < 0) ++h.MouseShowCount;
      break;
    case 0x0002:
      if (h.MouseShowCount > -32768) --h.MouseShowCount;
      break;
    case 0x0003:
      GetStatus(h, r);
      break;
    case 0x0004:
      SetPosition(h, r);
      break;
    case 0x000F:
      h.MickeyX = r.cx;
      h.MickeyY = r.dx;
      break;
    case 0x0011:
      // Wheel check, as wheel-aware drivers answer it: "WM" and capability bit 0 (a wheel).
      // From now until the next reset function 3 returns the notches in BH and clears them.
      h.MouseWheelOn = 1;
      r.ax = 0x574D;
      r.bx = 0;
      r.cx = 1;
      break;
    default:
      break;
  }
}

bool MousePointerVisible() { return Available() && M().Host().MouseShowCount >= 0; }

uint16_t MousePointerColumn() {
  uint16_t x = 0, y = 0;
  Position(false, x, y);
  return x / 8;
}

uint16_t MousePointerRow() {
  uint16_t x = 0, y = 0;
  Position(false, x, y);
  return y / 8;
}

}  // namespace pc
