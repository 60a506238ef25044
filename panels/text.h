// Writing on the page through the console: a text at a 1-based cell in a colour pair, and the
// system's Slovak texts (kept as UTF-8 in the sources) turned into code-page bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace panels {

// Code-page bytes of a UTF-8 literal (characters outside the code page become "?").
std::string Cp(std::string_view utf8);
// Colour attribute: background x 16 + foreground.
constexpr uint8_t Attr(uint8_t background, uint8_t foreground) {
  return static_cast<uint8_t>(background * 16 + foreground);
}
// Writes code-page bytes at console column x, row y (1-based) in attribute attr.
void PutText(int x, int y, uint8_t attr, std::string_view bytes);

// The colours of the panels.
inline constexpr uint8_t kPanelAttr = Attr(1, 11);
inline constexpr uint8_t kCursorAttr = Attr(3, 0);
inline constexpr uint8_t kSelectedAttr = Attr(1, 14);
inline constexpr uint8_t kSelectedCursorAttr = Attr(4, 14);
inline constexpr uint8_t kPromptAttr = Attr(0, 7);

}  // namespace panels
