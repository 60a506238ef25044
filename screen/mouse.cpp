// The mouse layer: detection by software reset then reset, show and hide, the pointer's cell and
// buttons (with the new-press edge and a forgotten press), and the button test that answers
// false without a mouse.
#include "screen/mouse.h"

#include "pc/mouse_driver.h"
#include "screen/screen_state.h"

namespace screen {

namespace {

void Driver(pc::MouseRegs& r) {
  if (const MouseDriverCall& driver = State().MouseDriver) {
    driver(r);
  } else {
    pc::MouseInterrupt(r);
  }
}

pc::MouseRegs Call(uint16_t function, uint16_t cx = 0, uint16_t dx = 0) {
  pc::MouseRegs r;
  r.ax = function;
  r.cx = cx;
  r.dx = dx;
  Driver(r);
  return r;
}

}  // namespace

void SetMouseDriver(MouseDriverCall driver) { State().MouseDriver = std::move(driver); }

bool MouseDetect() {
  pc::MouseRegs soft = Call(0x21);
  pc::MouseRegs reset = Call(0x00);
  State().MousePresent = soft.ax == 0xFFFF && soft.bx == 2 && reset.ax == 0xFFFF;
  State().MouseLastButtons = 0;
  State().MousePressForgotten = false;
  State().MouseWheelKept = 0;
  return State().MousePresent;
}

void MouseShow() { Call(0x01); }

void MouseHide() { Call(0x02); }

MouseStatus MouseState() {
  pc::MouseRegs r = Call(0x03);
  ScreenState& st = State();
  // The low byte is the button mask; the high byte the wheel's notches, once switched on.
  uint16_t buttons = static_cast<uint16_t>(r.bx & 0xFF);
  const int wheel = static_cast<int8_t>(r.bx >> 8) + State().MouseWheelKept;
  State().MouseWheelKept = 0;
  if (st.MousePressForgotten) {
    if (buttons == 0) st.MousePressForgotten = false;
    buttons = 0;
  }
  const bool pressed = buttons != 0 && st.MouseLastButtons == 0;
  st.MouseLastButtons = buttons;
  return {static_cast<uint16_t>(r.cx / 8), static_cast<uint16_t>(r.dx / 8), buttons, pressed,
          wheel};
}

void MouseForgetPress() {
  ScreenState& st = State();
  if (!st.MousePresent || st.MouseLastButtons == 0) return;
  // The press last seen may have been a quick tap that is over already: look again, and forget
  // only a button still held, so the next tap is never taken for the one a window used.
  const pc::MouseRegs r = Call(0x03);
  st.MouseWheelKept += static_cast<int8_t>(r.bx >> 8);
  st.MouseLastButtons = static_cast<uint16_t>(r.bx & 0xFF);
  st.MousePressForgotten = st.MouseLastButtons != 0;
}

bool MouseWheelEnable() {
  if (!State().MousePresent) return false;
  pc::MouseRegs r = Call(0x11);
  return r.ax == 0x574D && (r.cx & 1) != 0;
}

bool MouseButtonDown() { return State().MousePresent && MouseState().Buttons != 0; }

bool MousePresent() { return State().MousePresent; }

}  // namespace screen
