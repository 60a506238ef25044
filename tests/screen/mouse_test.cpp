// The mouse layer's detection and state over the machine's driver and over stand-in drivers.
#include "screen/mouse.h"

#include <gtest/gtest.h>

#include <memory>

#include "pc/bios.h"
#include "pc/host_input.h"
#include "pc/machine.h"
#include "screen/screen.h"

namespace screen {
namespace {

class MouseLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine = pc::Machine::CreatePrivate();
    pc::SetCurrentMachine(machine.get());
    ResetScreenState();
  }
  void TearDown() override {
    SetMouseDriver(nullptr);
    pc::SetCurrentMachine(nullptr);
  }
  std::unique_ptr<pc::Machine> machine;
};

// A driver answering the two resets with fixed registers; function 3 reports buttons down.
MouseDriverCall FakeDriver(uint16_t softAx, uint16_t softBx, uint16_t resetAx) {
  return [=](pc::MouseRegs& r) {
    if (r.ax == 0x21) {
      r.ax = softAx;
      r.bx = softBx;
    } else if (r.ax == 0) {
      r.ax = resetAx;
      r.bx = 2;
    } else if (r.ax == 3) {
      r.bx = 1;
      r.cx = 632;
      r.dx = 392;
    }
  };
}

TEST_F(MouseLayerTest, DetectionNeedsBothResetsToAnswer) {
  struct Case {
    const char* what;
    uint16_t softAx, softBx, resetAx;
    bool present;
  };
  const Case cases[] = {
      {"two buttons", 0xFFFF, 2, 0xFFFF, true},
      {"three buttons", 0xFFFF, 3, 0xFFFF, false},
      {"no function 21h", 0x21, 2, 0xFFFF, false},
      {"reset fails", 0xFFFF, 2, 0, false},
  };
  for (const Case& c : cases) {
    SetMouseDriver(FakeDriver(c.softAx, c.softBx, c.resetAx));
    EXPECT_EQ(MouseDetect(), c.present) << c.what;
    EXPECT_EQ(MousePresent(), c.present) << c.what;
    EXPECT_EQ(MouseButtonDown(), c.present) << c.what;  // the fake always has a button down
  }
  SetMouseDriver(FakeDriver(0xFFFF, 2, 0xFFFF));
  MouseStatus s = MouseState();
  EXPECT_EQ(s.Column, 79);
  EXPECT_EQ(s.Row, 49);
  EXPECT_EQ(s.Buttons, 1);
}

TEST_F(MouseLayerTest, MachineDriverWithAndWithoutMouse) {
  EXPECT_FALSE(MousePresent());  // before the first detection
  pc::SetMouseAvailable(false);
  EXPECT_FALSE(MouseDetect());
  MouseShow();
  MouseHide();
  pc::MouseButtonsChanged(1);
  EXPECT_FALSE(MouseButtonDown());
  EXPECT_FALSE(pc::MousePointerVisible());

  pc::SetMouseAvailable(true);
  pc::MouseMoved(10, 10);
  EXPECT_TRUE(MouseDetect());
  EXPECT_FALSE(pc::MousePointerVisible());  // detection hides the pointer
  MouseShow();
  EXPECT_TRUE(pc::MousePointerVisible());
  pc::NoteActivity();
  MouseStatus s = MouseState();  // the middle: no report since the reset
  EXPECT_EQ(s.Column, 40);
  EXPECT_EQ(s.Row, 12);
  pc::MouseMoved(79, 24);
  pc::MouseButtonsChanged(2);
  pc::NoteActivity();
  EXPECT_TRUE(MouseButtonDown());
  pc::NoteActivity();
  s = MouseState();
  EXPECT_EQ(s.Column, 79);
  EXPECT_EQ(s.Row, 24);
  EXPECT_EQ(s.Buttons, 2);
  MouseHide();
  EXPECT_FALSE(pc::MousePointerVisible());
}

TEST_F(MouseLayerTest, WheelNotchesAfterTheWheelIsSwitchedOn) {
  pc::SetMouseAvailable(false);
  MouseDetect();
  EXPECT_FALSE(MouseWheelEnable());
  pc::SetMouseAvailable(true);
  ASSERT_TRUE(MouseDetect());
  ASSERT_TRUE(MouseWheelEnable());
  pc::MouseWheelMoved(-3);
  pc::MouseButtonsChanged(1);
  pc::NoteActivity();
  MouseStatus s = MouseState();
  EXPECT_EQ(s.Wheel, -3);
  EXPECT_EQ(s.Buttons, 1) << "the notches stay out of the button mask";
  pc::NoteActivity();
  EXPECT_EQ(MouseState().Wheel, 0);
  pc::MouseButtonsChanged(0);
  pc::MouseWheelMoved(2);
  pc::NoteActivity();
  EXPECT_FALSE(MouseButtonDown()) << "a turned wheel is no button";
}

// A window chosen by a quick tap forgets the press it took, but the tap is over: the next tap,
// even one that comes in before anything looks at the mouse again, is a press of its own. A
// button still held when the window goes stays forgotten until it is let go.
TEST_F(MouseLayerTest, ForgettingATapNeverSwallowsTheNextTap) {
  pc::SetMouseAvailable(true);
  ASSERT_TRUE(MouseDetect());
  auto tap = [] {
    pc::MouseButtonsChanged(1);
    pc::MouseButtonsChanged(0);
    pc::NoteActivity();
  };
  tap();
  ASSERT_EQ(MouseState().Buttons, 1) << "a tap between two readings is seen once";
  MouseForgetPress();
  tap();
  const MouseStatus next = MouseState();
  EXPECT_EQ(next.Buttons, 1) << "the second tap was taken for the first one";
  EXPECT_TRUE(next.Pressed);

  pc::MouseButtonsChanged(1);
  pc::NoteActivity();
  ASSERT_EQ(MouseState().Buttons, 1);
  MouseForgetPress();
  pc::NoteActivity();
  EXPECT_EQ(MouseState().Buttons, 0) << "a press still held is forgotten";
  pc::MouseButtonsChanged(0);
  pc::NoteActivity();
  EXPECT_EQ(MouseState().Buttons, 0);
  tap();
  EXPECT_EQ(MouseState().Buttons, 1) << "after its release the next tap counts";
}

}  // namespace
}  // namespace screen
