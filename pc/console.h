// The text console the programs draw through, in the manner of a Crt unit: a current window,
// the cursor (kept in the BIOS data area), the current text attribute, character and string
// output with scrolling inside the window, clearing, key test and key read with the 0 prefix for
// extended keys, and text-mode selection. Columns and rows count from 1, relative to the window,
// as the console counts them. Output writes the video page directly.
#pragma once

#include <cstdint>
#include <string_view>

namespace pc::console {

// The console state of one program (reset by TextMode and by ResetConsole).
struct ConsoleState {
  uint8_t WindowLeft = 1, WindowTop = 1;      // 1-based, inclusive, absolute screen cells
  uint8_t WindowRight = 80, WindowBottom = 25;
  uint8_t TextAttr = 0x07;                    // background x 16 + foreground
  uint16_t LastMode = 3;                      // mode word last selected
  bool CheckBreak = true;
  uint8_t PendingScan = 0;                    // second half of an extended key for ReadKey
  bool HasPendingScan = false;
};
ConsoleState& State();
// Fresh console for a program start: window = whole screen (rows from the BIOS data), attribute
// 07h, LastMode = the mode in force.
void ResetConsole();

void Window(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom);
void GotoXY(uint8_t column, uint8_t row);  // window-relative; ignored when outside the window
uint8_t WhereX();                          // window-relative column of the cursor
uint8_t WhereY();
void TextColor(uint8_t foreground);        // 0..15 (bit 4 = blink)
void TextBackground(uint8_t background);   // 0..7
uint8_t TextAttr();
void SetTextAttr(uint8_t attr);
void ClrScr();   // the window filled with blanks in TextAttr, cursor to 1,1
void ClrEol();   // from the cursor to the window's right edge

// Writes bytes at the cursor in TextAttr. 7 (BEL) sounds nothing and moves nothing, 8 (BS) moves
// one column left inside the window, 10 (LF) goes one row down (scrolling the window at its
// bottom), 13 (CR) goes to the window's first column; every other byte is shown with its glyph.
// Past the window's right edge output continues on the next row.
void Write(std::string_view bytes);
void WriteChar(uint8_t ch);
void WriteLn(std::string_view bytes = {});  // bytes, then CR LF
// A number right-aligned in `width` columns (no padding when it is wider).
void WriteNumber(int64_t value, int width = 0);

bool KeyPressed();  // a key is waiting (it stays)
// One character: an extended key gives 0 first and its scan code at the next call.
uint8_t ReadKey();

// Selects a text mode (mode word: 3 or 0103h), then resets the window to the whole screen and the
// attribute to 07h.
void TextMode(uint16_t modeWord);
uint16_t LastMode();
void SetCheckBreak(bool on);

}  // namespace pc::console
