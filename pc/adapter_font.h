// The display adapter's own glyphs: codes 0-255 as code page 437, in the 8 x 16 set of the
// 25-line mode and the 8 x 8 set of mode 0103h. A mode selection loads them into glyph RAM.
#pragma once

#include <cstdint>

namespace pc {

// 256 glyphs of `height` bytes each (height 16 or 8), row 0 at the top, bit 7 leftmost.
// Always valid: blank glyphs when no font could be found.
const uint8_t* AdapterGlyphs(uint8_t height);

}  // namespace pc
