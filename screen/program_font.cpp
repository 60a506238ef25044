// ProgramFont: the programs' own glyphs for codes 128-255 (blank until they are drawn).
#include "screen/screen.h"

namespace screen {

const uint8_t ProgramFont[2048] = {};

}  // namespace screen
