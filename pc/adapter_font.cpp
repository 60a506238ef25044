// Placeholder adapter glyphs (all blank) until a console font is read; see adapter_font.h.
#include "pc/adapter_font.h"

namespace pc {

const uint8_t* AdapterGlyphs(uint8_t height) {
  static const uint8_t kBlank16[256 * 16] = {};
  static const uint8_t kBlank8[256 * 8] = {};
  return height == 8 ? kBlank8 : kBlank16;
}

}  // namespace pc
