// The screen layer's per-program state (the screen-size variables, the mouse layer's readings and driver,
// the clock's and the saver's variables: one record, one reset) and LoadFont's row derivation,
// apart so tests can check it on any font. Internal to screen/.
#pragma once

#include <cstdint>
#include <vector>

#include "screen/clock.h"
#include "screen/mouse.h"
#include "screen/saver.h"
#include "screen/screen.h"

namespace screen {

struct ScreenState {
  ScreenSizes Sizes;
  bool MousePresent = false;
  uint16_t MouseLastButtons = 0;  // the buttons the last reading reported
  bool MousePressForgotten = false;  // report no button until every button is up
  int MouseWheelKept = 0;  // notches read while forgetting a press, for the next reading
  MouseDriverCall MouseDriver;  // a test's stand-in for the mouse driver (SetMouseDriver)
  ClockState Clock;
  SaverState Saver;
};
ScreenState& State();

// LoadFont's glyph rows for a character height of 16 or 8: output byte j is byte
// (j + 1) x step - 1 of the 16-line font, step = 16 / height. Gives 128 x height bytes.
std::vector<uint8_t> DeriveGlyphRows(const uint8_t* font16, int height);

}  // namespace screen
