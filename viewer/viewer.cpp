// ROREDIDO: start-up, the main loop, drawing the page into video memory and the two scrolls.
// The text area is written cell by cell straight into the page; header and key row go through
// the console. Row numbers here count from 1, as the console counts them.
#include "viewer/viewer.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "pc/bios.h"
#include "pc/console.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "screen/mouse.h"
#include "screen/screen.h"
#include "toolkit/dialog.h"
#include "viewer/help_window.h"
#include "viewer/text_layout.h"
#include "viewer/viewer_state.h"

namespace viewer {

namespace {

constexpr uint8_t kTextAttr = 0x1B;    // light cyan on blue
constexpr uint8_t kHeaderAttr = 0x30;  // black on cyan
constexpr uint16_t kKeyEsc = 0x011B, kKeyF10 = 0x4400, kKeyF1 = 0x3B00;
constexpr uint16_t kKeyUp = 0x4800, kKeyUpGrey = 0x48E0, kKeyDown = 0x5000, kKeyDownGrey = 0x50E0;
constexpr std::string_view kHeaderPrefix = "Prezeram : ";
constexpr std::string_view kLengthLabel = "    Dlzka : ";
constexpr std::string_view kKeyRow =
    "F1 - Napoveda  F5 - Slovencina Zap/Vyp  F7 - Hladaj retazec   F10,Esc - Koniec";
constexpr size_t kHeaderColumns = 75;  // columns 76..79 hold the percentage

uint8_t Rows() { return screen::Sizes().ScreenRows; }

uint8_t* Cell(int column, int row) {
  return pc::M().Page() + 2 * (kRowCells * (row - 1) + (column - 1));
}

void ClearTextRow(int row) {
  uint8_t* cell = Cell(1, row);
  for (int c = 0; c < kRowCells; ++c) {
    cell[2 * c] = ' ';
    cell[2 * c + 1] = kTextAttr;
  }
}

std::span<const uint8_t> Text() {
  const ViewerState& v = Viewer();
  return {v.FileBuffer.data(), v.FileLength};
}

// The file name as the header shows it: shortened from the left ("..." + its end) when the whole
// header would not fit before the percentage.
std::string HeaderName(std::string_view name, uint16_t length) {
  const size_t digits = std::to_string(length).size();
  const size_t room = kHeaderColumns - kHeaderPrefix.size() - kLengthLabel.size() - digits;
  if (name.size() <= room) return std::string(name);
  return "..." + std::string(name.substr(name.size() - (room - 3)));
}

void WritePercent() {
  pc::console::Window(1, 1, kRowCells, 1);
  pc::console::SetTextAttr(kHeaderAttr);
  pc::console::GotoXY(76, 1);
  pc::console::WriteNumber(Viewer().Percent, 3);
  pc::console::Write("%");
}

[[noreturn]] void EndViewer() {
  screen::ShowCursor();
  screen::MouseHide();
  screen::RestoreTextMode();
  screen::RestoreScreen(Viewer().ViewerScreen.data());
  // The user's cursor goes back where it was, so whatever is written next continues from there
  // instead of over the restored top row.
  pc::SetCursorPosition(Viewer().StartCursorColumn, Viewer().StartCursorRow);
  pc::ExitProgram(0);
}

}  // namespace

uint16_t LoadFile() {
  ViewerState& v = Viewer();
  v.FileBuffer.assign(kFileBufferBytes, 0);
  v.FileLength = 0;
  auto opened = pc::dos::Open(v.FileName.View(), pc::dos::kOpenRead);
  if (!opened.Ok()) return pc::dos::Code(opened.Err);
  const uint16_t handle = opened.Value;
  auto size = pc::dos::FileSize(handle);
  if (!size.Ok()) {
    pc::dos::Close(handle);
    return pc::dos::Code(size.Err);
  }
  const auto count = static_cast<uint16_t>(std::min<uint64_t>(size.Value, kFileBufferBytes));
  auto read = pc::dos::Read(handle, v.FileBuffer.data(), count);
  pc::dos::Close(handle);
  if (!read.Ok()) return pc::dos::Code(read.Err);
  v.FileLength = read.Value;
  return 0;
}

void DrawFrameRows() {
  const ViewerState& v = Viewer();
  const uint8_t rows = Rows();
  namespace con = pc::console;
  con::Window(1, 1, kRowCells, 1);
  con::SetTextAttr(kHeaderAttr);
  con::ClrScr();
  con::Write(kHeaderPrefix);
  con::Write(HeaderName(v.FileName.View(), v.FileLength));
  con::Write(kLengthLabel);
  con::WriteNumber(v.FileLength);
  con::Window(1, rows, kRowCells, rows);
  con::ClrScr();
  con::Write(kKeyRow);
  con::Window(1, static_cast<uint8_t>(v.TextTop), kRowCells, static_cast<uint8_t>(v.TextBottom));
  con::SetTextAttr(kTextAttr);
  con::ClrScr();
  con::Window(1, 1, kRowCells, rows);
}

void LayOutPage(bool stepBack, bool all, uint16_t onlyRow) {
  ViewerState& v = Viewer();
  if (stepBack && v.TopPos > 1) v.TopPos = static_cast<uint16_t>(RowAbove(Text(), v.TopPos));
  const int rowCount = v.TextBottom - v.TextTop + 1;
  const PageExtent extent =
      LayOutRows(Text(), v.TopPos, rowCount, [&](int column, int textRow, uint8_t glyph) {
        const int screenRow = v.TextTop + textRow - 1;
        if (!all && screenRow != onlyRow) return;
        uint8_t* cell = Cell(column, screenRow);
        cell[0] = glyph;
        cell[1] = kTextAttr;
      });
  // A second row that starts inside the file always fits 16 bits; one past the end is never
  // scrolled to, since the page then reaches the end.
  if (extent.SecondRowPos != 0) v.SecondRowPos = static_cast<uint16_t>(extent.SecondRowPos);
  v.Percent = PercentShown(extent.EndPos, v.FileLength);
  WritePercent();
}

void ScrollUp() {
  ViewerState& v = Viewer();
  if (v.TopPos <= 1) return;
  const uint8_t rows = Rows();
  screen::MouseHide();
  // Rows 2..R-2 move to 3..R-1; the blocks overlap, so copy from the end.
  std::memmove(Cell(1, v.TextTop + 1), Cell(1, v.TextTop), size_t{160} * (rows - 3));
  ClearTextRow(v.TextTop);
  LayOutPage(true, false, v.TextTop);
  screen::MouseShow();
}

void ScrollDown() {
  ViewerState& v = Viewer();
  if (v.Percent >= 100) return;
  const uint8_t rows = Rows();
  screen::MouseHide();
  std::memmove(Cell(1, v.TextTop), Cell(1, v.TextTop + 1), size_t{160} * (rows - 3));
  ClearTextRow(v.TextBottom);
  v.TopPos = v.SecondRowPos;
  LayOutPage(false, false, v.TextBottom);
  screen::MouseShow();
}

void ShowHelp() { RunHelpWindow(Viewer().HelpDialog); }

uint16_t OpenViewer(std::string_view fileName) {
  ResetViewer();
  toolkit::ResetToolkitState(toolkit::WindowShadow::None);
  ViewerState& v = Viewer();
  v.StartCursorColumn = pc::CursorColumn();
  v.StartCursorRow = pc::CursorRow();
  screen::ReadScreenSize();
  screen::LoadFont();
  screen::HideCursor();
  screen::SaveScreen(v.ViewerScreen.data());
  v.TextBottom = static_cast<uint16_t>(Rows() - 1);
  v.TextTop = 2;
  v.FileName.Set(fileName);
  if (const uint16_t error = LoadFile(); error != 0) return error;
  v.TopPos = 1;
  DrawFrameRows();
  LayOutPage(false, true, 0);
  return 0;
}

void RunViewerLoop() {
  const uint8_t rows = Rows();
  uint16_t key = 0;
  do {
    if (screen::MouseDetect()) screen::MouseShow();
    while (!screen::KeyWaiting()) {
      if (!screen::MousePresent()) continue;
      const screen::MouseStatus mouse = screen::MouseState();
      if (mouse.Buttons == 0) continue;
      switch (ZoneOfRow(mouse.Row, rows)) {
        case MouseZone::ScrollUp: ScrollUp(); break;
        case MouseZone::ScrollDown: ScrollDown(); break;
        case MouseZone::None: continue;
      }
      // A held button scrolls once per pass; noting the work keeps the next key test from
      // idling too, so the pace is one row per clock tick.
      pc::NoteActivity();
    }
    key = pc::ReadKey();
    screen::MouseHide();
    switch (key) {
      case kKeyUp: case kKeyUpGrey: ScrollUp(); break;
      case kKeyDown: case kKeyDownGrey: ScrollDown(); break;
      case kKeyF1: ShowHelp(); break;
      default: break;  // PgUp, PgDn, Home, End, F5, F7, ... are named but do nothing
    }
  } while (key != kKeyEsc && key != kKeyF10);
}

void ViewerMain(const pc::ProgramArgs& args) {
  const std::string_view name =
      !args.empty() && !args[0].empty() ? std::string_view(args[0]) : std::string_view("pokus.txt");
  if (const uint16_t error = OpenViewer(name); error != 0) {
    // Screen, glyphs and the hidden cursor stay as they are; the report goes at the cursor.
    ViewerState& v = Viewer();
    v.ErrorReport = "Subor " + v.FileName.Str() + " sa neda precitat, chyba DOS " + std::to_string(error);
    pc::console::WriteLn(v.ErrorReport);
    pc::ExitProgram(error);
  }
  RunViewerLoop();
  EndViewer();
}

}  // namespace viewer
