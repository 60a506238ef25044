// The programs' thin layer over the mouse driver: detection (software reset, then reset), show,
// hide, the pointer's cell, buttons and wheel, and the button test. Nothing is event-driven:
// callers poll.
#pragma once

#include <cstdint>
#include <functional>

#include "pc/mouse_driver.h"

namespace screen {

struct MouseStatus {
  uint16_t Column = 0;   // cell, counted from 0
  uint16_t Row = 0;
  uint16_t Buttons = 0;  // bit 0 left, bit 1 right, bit 2 middle
  bool Pressed = false;  // a button is down and none was at the reading before: a new press
  int Wheel = 0;         // notches since the last status (after MouseWheelEnable): + down, - up
};

bool MouseDetect();
void MouseShow();
void MouseHide();
MouseStatus MouseState();
bool MouseButtonDown();
// Called when a dialog closes: a press seen at the last reading has been acted on, so readings
// report no button until one finds every button up again. A button held when a window closes
// (or a quick second click in that moment) thus never reaches what lies under the window.
void MouseForgetPress();
bool MousePresent();
// INT 33h function 11h: true when the driver has a wheel; from then until the next MouseDetect
// every MouseState reports (and clears) the notches turned since the previous one.
bool MouseWheelEnable();

// The driver the layer calls: the machine's (null, the default) or a stand-in (tests), kept with
// the program's screen state (a fresh one calls the machine's).
using MouseDriverCall = std::function<void(pc::MouseRegs&)>;
void SetMouseDriver(MouseDriverCall driver);

}  // namespace screen
