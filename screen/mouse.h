// The programs' thin layer over the mouse driver: detection (software reset, then reset), show,
// hide, the pointer's cell and buttons, and the button test. Nothing is event-driven: callers poll.
#pragma once

#include <cstdint>

namespace screen {

struct MouseStatus {
  uint16_t Column = 0;   // cell, counted from 0
  uint16_t Row = 0;
  uint16_t Buttons = 0;  // bit 0 left, bit 1 right, bit 2 middle
};

bool MouseDetect();
void MouseShow();
void MouseHide();
MouseStatus MouseState();
bool MouseButtonDown();
bool MousePresent();

}  // namespace screen
