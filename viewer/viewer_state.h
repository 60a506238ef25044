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
#include "viewer/text_layout.h"
#include "viewer/text_source.h"

namespace viewer {

inline constexpr uint32_t kFileBufferBytes = 65535;

struct ViewerState {
  pc::PString<255> FileName;                 // the file shown (first parameter, or pokus.txt)
  std::vector<uint8_t> FileBuffer;           // the window of the file held in memory: 65535 bytes
  uint64_t FileLength = 0;                   // the file's length in bytes
  uint64_t TopPos = 1;                       // position of the first byte of the top text row
  uint64_t SecondRowPos = 1;                 // where text row 2 began in the last layout
  uint16_t Percent = 0;                      // share of the file up to the end of the page
  uint16_t TextTop = 2;                      // first text row of the screen (from 1)
  uint16_t TextBottom = 24;                  // last text row of the screen: ScreenRows - 1
  std::array<uint8_t, pc::kScreenBufferBytes> ViewerScreen{};  // the screen found at start
  toolkit::DialogVar HelpDialog;             // the help window while it is open
  uint8_t StartCursorColumn = 0;             // the cursor found at start (from 0), put back at
  uint8_t StartCursorRow = 0;                // the end with the screen
  std::string ErrorReport;                   // the one-line report when the file was not read

  bool FileOpen = false;                     // the file stays open while it is shown
  FileWindow Window;                         // reads the file into FileBuffer, window by window
  Decoding Mode = Decoding::CodePage;        // F5: the bytes as the code page or as UTF-8
  uint64_t LastTop = 0;                      // top of the last page for Mode, 0 until computed

  pc::PString<76> SearchText;                // the text F7 asked for last (code page)
  uint64_t MatchPos = 0;                     // the last match: first position, 0 = none
  uint64_t MatchBytes = 0;                   // and its length in bytes
  toolkit::DialogVar SearchDialog;           // the F7 dialog and the search's small windows
};

ViewerState& Viewer();
// A fresh program start: every field back to its initial value, no file loaded.
void ResetViewer();

}  // namespace viewer
