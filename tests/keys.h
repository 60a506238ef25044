// BIOS key codes (scan code x 256 + character) of the keys the tests press, as the keyboard
// buffer holds them: the grey cursor keys of the 101-key keyboard carry E0h as their character,
// the keypad ones 00h. One list for every test, in place of a copy in each.
#pragma once

#include <cstdint>

namespace testkeys {

inline constexpr uint16_t kEnter = 0x1C0D, kEsc = 0x011B, kTab = 0x0F09, kBackspace = 0x0E08;
inline constexpr uint16_t kCtrlEnter = 0x1C0A, kCtrlJ = 0x240A;

inline constexpr uint16_t kUp = 0x4800, kDown = 0x5000, kLeft = 0x4B00, kRight = 0x4D00;
inline constexpr uint16_t kHome = 0x4700, kEnd = 0x4F00, kPgUp = 0x4900, kPgDn = 0x5100;
inline constexpr uint16_t kInsert = 0x5200;
inline constexpr uint16_t kGreyUp = 0x48E0, kGreyDown = 0x50E0, kGreyLeft = 0x4BE0, kGreyRight = 0x4DE0;
inline constexpr uint16_t kGreyHome = 0x47E0, kGreyEnd = 0x4FE0, kGreyPgUp = 0x49E0, kGreyPgDn = 0x51E0;
inline constexpr uint16_t kGreyPlus = 0x4E2B, kGreyMinus = 0x4A2D, kGreyStar = 0x372A;

inline constexpr uint16_t kF1 = 0x3B00, kF2 = 0x3C00, kF3 = 0x3D00, kF4 = 0x3E00, kF5 = 0x3F00;
inline constexpr uint16_t kF6 = 0x4000, kF7 = 0x4100, kF8 = 0x4200, kF9 = 0x4300, kF10 = 0x4400;
inline constexpr uint16_t kShiftF1 = 0x5400, kShiftF2 = 0x5500, kShiftF3 = 0x5600, kShiftF7 = 0x5A00;
inline constexpr uint16_t kCtrlF1 = 0x5E00, kCtrlF2 = 0x5F00;
inline constexpr uint16_t kAltF1 = 0x6800, kAltF2 = 0x6900, kAltF5 = 0x6C00, kAltF6 = 0x6D00;
inline constexpr uint16_t kAltF8 = 0x6F00, kAltF9 = 0x7000;

inline constexpr uint16_t kCtrlC = 0x2E03, kCtrlL = 0x260C, kCtrlO = 0x180F, kCtrlR = 0x1312;
inline constexpr uint16_t kCtrlS = 0x1F13, kCtrlU = 0x1615;
inline constexpr uint16_t kAltA = 0x1E00, kAltC = 0x2E00, kAltR = 0x1300;

}  // namespace testkeys
