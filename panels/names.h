// Names and small strings of the panels: the 12-character column form of a DOS name and back,
// ASCII-only case mapping, dropping a path's last character, and the centring column of dialogs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace panels {

// "README.TXT" -> "README   TXT"; always 12 characters; case unchanged.
std::string FormatName(std::string_view dosName);
// "README   TXT" -> "README.TXT"; ".." stays "..".
std::string DisplayName(std::string_view columnForm);
// A-Z <-> a-z only; every other byte (accented letters included) unchanged.
std::string LowerName(std::string_view s);
std::string UpperName(std::string_view s);
// The string without its last character ("C:\WORK\" -> "C:\WORK").
std::string StripLast(std::string_view s);
// (left + right - length) div 2: where a text starts to stand centred between two columns.
uint8_t CenterStart(uint8_t left, uint8_t right, std::string_view text);

// The ".." entry in column form.
inline constexpr std::string_view kParentName = "..          ";

}  // namespace panels
