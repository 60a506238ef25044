// The viewer's global state: the records the program names, grouped in one object with a reset,
// so a test can start a fresh viewer in the same process.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/memory_map.h"
#include "pc/pstring.h"
#include "toolkit/dialog.h"

namespace viewer {

inline constexpr uint32_t kFileBufferBytes = 65535;

struct ViewerState {
  pc::PString<255> FileName;                 // the file shown (first parameter, or pokus.txt)
  std::vector<uint8_t> FileBuffer;           // the file's bytes, up to 65535
  uint16_t FileLength = 0;                   // bytes read into FileBuffer
  uint16_t TopPos = 1;                       // position of the first byte of the top text row
  uint16_t SecondRowPos = 1;                 // where text row 2 began in the last layout
  uint16_t Percent = 0;                      // share of the file up to the end of the page
  uint16_t TextTop = 2;                      // first text row of the screen (from 1)
  uint16_t TextBottom = 24;                  // last text row of the screen: ScreenRows - 1
  std::array<uint8_t, pc::kScreenBufferBytes> ViewerScreen{};  // the screen found at start
  toolkit::DialogVar HelpDialog;             // the help window while it is open
  uint8_t StartCursorColumn = 0;             // the cursor found at start (from 0), put back at
  uint8_t StartCursorRow = 0;                // the end with the screen
  std::string ErrorReport;                   // the one-line report when the file was not read
};

ViewerState& Viewer();
// A fresh program start: every field back to its initial value, no file loaded.
void ResetViewer();

}  // namespace viewer
