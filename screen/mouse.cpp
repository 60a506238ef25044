// The mouse layer: detection by software reset then reset, show and hide, the pointer's cell and
// buttons (with the new-press edge and a forgotten press), and the button test that answers
// false without a mouse.
#include "screen/mouse.h"

#include "pc/mouse_driver.h"
#include "screen/screen_state.h"

namespace screen {

namespace {

MouseDriverCall driverOverride;

void Driver(pc::MouseRegs& r) {
  if (driverOverride) {
    driverOverride(r);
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

void SetMouseDriver(MouseDriverCall driver) { driverOverride = std::move(driver); }

bool MouseDetect() {
  pc::MouseRegs soft = Call(0x21);
  pc::MouseRegs reset = Call(0x00);
  State().MousePresent = soft.ax == 0xFFFF && soft.bx == 2 && reset.ax == 0xFFFF;
  State().MouseLastButtons = 0;
  State().MousePressForgotten = false;
  return State().MousePresent;
}

void MouseShow() { Call(0x01); }

void MouseHide() { Call(0x02); }

MouseStatus MouseState() {
  pc::MouseRegs r = Call(0x03);
  ScreenState& st = State();
  uint16_t buttons = r.bx;
  if (st.MousePressForgotten) {
    if (buttons == 0) st.MousePressForgotten = false;
    buttons = 0;
  }
  const bool pressed = buttons != 0 && st.MouseLastButtons == 0;
  st.MouseLastButtons = buttons;
  return {static_cast<uint16_t>(r.cx / 8), static_cast<uint16_t>(r.dx / 8), buttons, pressed};
}

void MouseForgetPress() {
  if (State().MouseLastButtons != 0) State().MousePressForgotten = true;
}

bool MouseButtonDown() { return State().MousePresent && MouseState().Buttons != 0; }

bool MousePresent() { return State().MousePresent; }

void MouseSetRatio(uint16_t horizontal, uint16_t vertical) { Call(0x0F, horizontal, vertical); }

}  // namespace screen
