// The xterm encodings of the PC keys.
#include "launcher/key_bytes.h"

namespace launcher {

// Turns a PC key code, character in the low byte and scan code in the high byte, into the bytes a
// terminal would send. Real characters go out as they are; otherwise the scan code picks an escape
// sequence, or an empty string if it has none.
std::string KeyBytes(uint16_t code) {
  uint8_t ch = static_cast<uint8_t>(code & 0xFF);
  uint8_t scan = static_cast<uint8_t>(code >> 8);
  if (ch != 0 && ch != 0xE0) {
    // The scan code tells Backspace (0x0E08) from Ctrl-H (0x2308), which stays 0x08.
    if (scan == 0x0E && ch == 0x08) return "\x7f";  // Backspace, as terminals send it
    return std::string(1, static_cast<char>(ch));
  }
  if (ch == 0xE0 && scan == 0x1C) return "\r";  // keypad Enter
  switch (scan) {
    case 0x48: return "\x1b[A";
    case 0x50: return "\x1b[B";
    case 0x4D: return "\x1b[C";
    case 0x4B: return "\x1b[D";
    case 0x47: return "\x1b[H";
    case 0x4F: return "\x1b[F";
    case 0x49: return "\x1b[5~";
    case 0x51: return "\x1b[6~";
    case 0x52: return "\x1b[2~";
    case 0x53: return "\x1b[3~";
    case 0x3B: return "\x1bOP";
    case 0x3C: return "\x1bOQ";
    case 0x3D: return "\x1bOR";
    case 0x3E: return "\x1bOS";
    case 0x3F: return "\x1b[15~";
    case 0x40: return "\x1b[17~";
    case 0x41: return "\x1b[18~";
    case 0x42: return "\x1b[19~";
    case 0x43: return "\x1b[20~";
    case 0x44: return "\x1b[21~";
    case 0x85: return "\x1b[23~";
    case 0x86: return "\x1b[24~";
    default: return {};
  }
}

}  // namespace launcher
