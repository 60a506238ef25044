// The display adapter's own glyphs: codes 0-255 as code page 437, in the 8 x 16 set of the
// 25-line mode and the 8 x 8 set of mode 0103h. A mode selection loads them into glyph RAM.
// They are read at run time from the Linux console fonts (PSF, usually gzip-compressed) that
// Debian's console-setup-linux package installs, through each font's Unicode table.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace pc {

// 256 glyphs of `height` bytes each (height 16 or 8), row 0 at the top, bit 7 leftmost.
// Always valid: blank glyphs when no font could be found. Loaded once, on the first call.
const uint8_t* AdapterGlyphs(uint8_t height);

// Both sets as read from one font directory, and whether any font was found for each height.
struct AdapterFontSet {
  std::array<uint8_t, 256 * 16> Glyphs16{};
  std::array<uint8_t, 256 * 8> Glyphs8{};
  bool Found16 = false;
  bool Found8 = false;
};

// Reads the adapter glyphs from `directory` (the console-font folder). A code that no font of
// one height has is made from the other height's glyph (odd rows of the 8 x 16 one, or each row
// of the 8 x 8 one twice); blank when neither has it.
AdapterFontSet LoadAdapterFonts(const std::string& directory);

// The folder AdapterGlyphs reads: $KL_CONSOLE_FONTS when set, else /usr/share/consolefonts.
std::string AdapterFontDirectory();

}  // namespace pc
