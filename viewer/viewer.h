// The ROREDIDO program: start-up (screen, file), the main loop over keys and the mouse, the page
// layout on the screen, line and page moves, search, the UTF-8 switch and the help window.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/program.h"

namespace viewer {

// The program's main: shows the file named by the first parameter (pokus.txt without one) and
// ends by ExitProgram: 0 after Esc or F10, the DOS error number when the file cannot be read.
void ViewerMain(const pc::ProgramArgs& args);

// Start-up up to the first page: a fresh state, screen size, font, hidden cursor, the screen
// saved, the file read, header, key row and the first page drawn. Returns the DOS error number
// when the file cannot be read (nothing is drawn then), 0 otherwise.
uint16_t OpenViewer(std::string_view fileName);
// The main loop: keys and held mouse buttons until Esc or F10.
void RunViewerLoop();

// Opens FileName (it stays open while it is shown), takes its length and reads its first window
// into FileBuffer, choosing UTF-8 decoding when that window is UTF-8; the DOS error number, or 0.
uint16_t LoadFile();
// Header, key row and the cleared text area.
void DrawFrameRows();

// Lays out the page from TopPos (after stepping one display row back when stepBack) onto the
// text area: every row when all, else only screen row onlyRow (from 1). Records SecondRowPos and
// Percent and writes the percentage into the header.
void LayOutPage(bool stepBack, bool all, uint16_t onlyRow);
void ScrollUp();    // one display row towards the start; nothing at the top
void ScrollDown();  // one display row towards the end; nothing when the page reaches the end
void PageUp();      // the page above (as many Ups as the page has rows)
void PageDown();    // the page below (as many Downs), never past the last page
void GoHome();      // the first page
void GoEnd();       // the last page: the one repeated Down reaches
void ShowHelp();    // the help window, until it is closed

}  // namespace viewer
