// The mouse driver of the machine, modelled on the INT 33h interface: software reset (21h) and
// reset (0) with the answers a detection tests, show/hide counter, position and buttons in
// driver coordinates (cell x 8), mickey ratio (0Fh) and the wheel (11h). The position comes
// from the terminal's reports (HostArea mouse words); a reset puts the pointer in the middle
// until the next report. When the terminal has no mouse the driver is absent: function 21h leaves AX unchanged and
// function 0 returns AX = 0, and every other call does nothing.
//
// The wheel, as wheel-aware DOS drivers offer it: function 11h answers AX = 574Dh ("WM"),
// CX bit 0 = 1 (a wheel is there) and switches wheel reporting on until the next reset (0 or
// 21h). While it is on, function 3 also returns in BH the notches turned since the previous
// call, as a signed byte (positive = toward the user, i.e. scroll down; negative = away, up),
// and clears them. A program that never calls 11h sees BH = 0, so BX stays a plain button mask.
#pragma once

#include <cstdint>

namespace pc {

struct MouseRegs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
};

// INT 33h with the registers in r; results come back in r.
void MouseInterrupt(MouseRegs& r);

// True while the driver's show counter says the pointer is visible (the frontend draws it then).
bool MousePointerVisible();
// The pointer's cell (driver coordinates / 8), as the frontend should draw it.
uint16_t MousePointerColumn();
uint16_t MousePointerRow();

}  // namespace pc
