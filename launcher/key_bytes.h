// BIOS key codes to the bytes a terminal sends for them, for handing keys from the machine's
// keyboard buffer to a host command when there is no real terminal (the headless mode).
#pragma once

#include <cstdint>
#include <string>

namespace launcher {

// The bytes for one key (scan code x 256 + character); empty for keys a terminal cannot send.
std::string KeyBytes(uint16_t code);

}  // namespace launcher
