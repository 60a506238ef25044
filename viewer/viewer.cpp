// ROREDIDO: start-up, the main loop, drawing the page into video memory, line and page moves,
// the search, the UTF-8 switch and the mouse (held buttons and the wheel). The file is read in
// windows of 65535 bytes (FileWindow), so its size does not matter. The text area is written
// cell by cell straight into the page; header and key row go through the console. Row numbers
// here count from 1, as the console counts them.
#include "viewer/viewer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "pc/bios.h"
#include "pc/codepage.h"
#include "pc/console.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "pc/program_parts.h"
#include "screen/mouse.h"
#include "screen/screen.h"
#include "toolkit/dialog.h"
#include "toolkit/dialog_run.h"
#include "viewer/help_window.h"
#include "viewer/text_layout.h"
#include "viewer/text_search.h"
#include "viewer/viewer_state.h"

namespace viewer {

namespace {

constexpr uint8_t kTextAttr = 0x1B;    // light cyan on blue
constexpr uint8_t kMatchAttr = 0x30;   // a found text: black on cyan
constexpr uint8_t kHeaderAttr = 0x30;  // black on cyan
constexpr uint8_t kChosenAttr = 0x3F;  // the key row's Zap or Vyp that is in force: white on cyan
constexpr uint16_t kKeyEsc = 0x011B, kKeyF10 = 0x4400, kKeyF1 = 0x3B00, kKeyF5 = 0x3F00,
                   kKeyF7 = 0x4100, kKeyShiftF7 = 0x5A00;
constexpr uint16_t kKeyUp = 0x4800, kKeyUpGrey = 0x48E0, kKeyDown = 0x5000, kKeyDownGrey = 0x50E0;
constexpr uint16_t kKeyPgUp = 0x4900, kKeyPgUpGrey = 0x49E0, kKeyPgDn = 0x5100, kKeyPgDnGrey = 0x51E0;
constexpr uint16_t kKeyHome = 0x4700, kKeyHomeGrey = 0x47E0, kKeyEnd = 0x4F00, kKeyEndGrey = 0x4FE0;
constexpr std::string_view kHeaderPrefix = "Prezeram : ";
constexpr std::string_view kLengthLabel = "    Dlzka : ";
constexpr std::string_view kKeyRow =
    "F1 - Napoveda  F5 - Slovencina Zap/Vyp  F7 - Hladaj retazec   F10,Esc - Koniec";
constexpr size_t kHeaderColumns = 75;  // columns 76..79 hold the percentage
constexpr int kWheelRows = 3;          // rows per notch of the mouse wheel
// A search shows that it works once it has read this far without a match, and looks at the
// keyboard (Esc) and updates its window after every this many bytes.
constexpr uint64_t kSearchQuietBytes = uint64_t{4} << 20;
constexpr uint64_t kSearchPollBytes = uint64_t{1} << 20;

uint8_t Rows() { return screen::Sizes().ScreenRows; }
int PageRowCount() { return Viewer().TextBottom - Viewer().TextTop + 1; }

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

TextSource& Source() { return Viewer().Window; }

// Code-page bytes of a UTF-8 literal.
std::string Cp(std::string_view utf8) { return pc::Utf8ToCodePage(utf8).value_or(std::string(utf8)); }

// The file name as the header shows it: shortened from the left ("..." + its end) when the whole
// header would not fit before the percentage.
std::string HeaderName(std::string_view name, uint64_t length) {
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
  pc::console::Window(1, 1, kRowCells, Rows());
}

// The key row's "Zap" (UTF-8 decoding on) or "Vyp" (off) stands out.
void MarkDecoding() {
  const size_t zap = kKeyRow.find("Zap");
  const int row = Rows();
  for (size_t i = 0; i < 7; ++i) Cell(static_cast<int>(zap + 1 + i), row)[1] = kHeaderAttr;
  const size_t chosen = Viewer().Mode == Decoding::Utf8 ? zap : zap + 4;
  for (size_t i = 0; i < 3; ++i) Cell(static_cast<int>(chosen + 1 + i), row)[1] = kChosenAttr;
}

uint64_t LastTop() {
  ViewerState& v = Viewer();
  if (v.LastTop == 0) v.LastTop = LastPageTop(Source(), PageRowCount(), v.Mode);
  return v.LastTop;
}

// The page from top, drawn whole.
void ShowPageAt(uint64_t top) {
  ViewerState& v = Viewer();
  screen::MouseHide();
  v.TopPos = top;
  for (int row = v.TextTop; row <= v.TextBottom; ++row) ClearTextRow(row);
  LayOutPage(false, true, 0);
  screen::MouseShow();
}

void CloseFile() {
  ViewerState& v = Viewer();
  if (!v.FileOpen) return;
  pc::dos::Close(v.Window.Handle());
  v.FileOpen = false;
}

[[noreturn]] void EndViewer() {
  CloseFile();
  screen::ShowCursor();
  screen::MouseHide();
  screen::RestoreTextMode();
  screen::RestoreScreen(Viewer().ViewerScreen.data());
  // The user's cursor goes back where it was, so whatever is written next continues from there
  // instead of over the restored top row.
  pc::SetCursorPosition(Viewer().StartCursorColumn, Viewer().StartCursorRow);
  pc::ExitProgram(0);
}

// A small window with one line of text and a button, until it is closed.
void Message(std::string_view line) {
  ViewerState& v = Viewer();
  // The frame lies 3 cells inside the window's sides and 1 inside its top and bottom.
  const int width = static_cast<int>(line.size()) + 12;
  const auto x1 = static_cast<uint8_t>((80 - width) / 2);
  toolkit::DlgOpen(v.SearchDialog, toolkit::kStyleNormal, x1, 9, static_cast<uint8_t>(x1 + width - 1), 15,
                   Cp("Hľadanie"));
  toolkit::DlgText(v.SearchDialog, x1 + 6, 11, 7, 0, line);
  toolkit::DlgButton(v.SearchDialog, toolkit::kPushButton, static_cast<uint8_t>(x1 + width / 2 - 3), 13, " OK ");
  std::string ignored;
  toolkit::DlgRun(v.SearchDialog, 1, ignored);
  toolkit::DlgClose(v.SearchDialog);
  screen::HideCursor();
}

// Asks for the text to look for; false when the user cancelled or typed nothing.
bool AskSearchText() {
  ViewerState& v = Viewer();
  toolkit::DlgOpen(v.SearchDialog, toolkit::kStyleNormal, 10, 8, 69, 16, Cp("Hľadanie"));
  toolkit::DlgText(v.SearchDialog, 16, 11, 7, 0, Cp("Hľadaný reťazec:"));
  toolkit::DlgInput(v.SearchDialog, toolkit::kInputNormal, 16, 12, 63, v.SearchText.View());
  toolkit::DlgButton(v.SearchDialog, toolkit::kPushButton, 24, 14, Cp("Hľadaj"));
  toolkit::DlgButton(v.SearchDialog, toolkit::kPushButton, 42, 14, Cp("Zrušiť"));
  std::string text;
  const uint8_t choice = toolkit::DlgRun(v.SearchDialog, 1, text);
  toolkit::DlgClose(v.SearchDialog);
  screen::HideCursor();
  if (choice != 1 || text.empty()) return false;
  v.SearchText.Set(text);
  return true;
}

// The working window of a long search: how far it has come, and that Esc ends it.
void ShowSearchProgress(bool open, uint64_t pos) {
  ViewerState& v = Viewer();
  if (open) {
    toolkit::DlgOpen(v.SearchDialog, toolkit::kStyleNormal, 24, 9, 55, 14, Cp("Hľadanie"));
    toolkit::DlgText(v.SearchDialog, 30, 12, 7, 0, Cp("Esc - prerušiť"));
  }
  const uint16_t percent = PercentShown(pos, v.FileLength);
  std::string line = Cp("Hľadám... ") + std::to_string(percent) + " %  ";
  toolkit::DlgText(v.SearchDialog, 30, 11, 7, 0, line);
  if (open) {
    toolkit::DlgShow(v.SearchDialog);
  } else {
    toolkit::DlgShowInside(v.SearchDialog);
  }
}

// Looks for SearchText from position from on; shows the found row near the top of the page with
// the match marked, or says that there is none.
void RunSearch(uint64_t from) {
  ViewerState& v = Viewer();
  const SearchPattern pattern(v.SearchText.View(), v.Mode);
  if (pattern.Empty()) return;
  screen::MouseHide();
  bool working = false;
  uint64_t nextPoll = from + kSearchQuietBytes;
  const SearchResult found = SearchText(Source(), pattern, from, [&](uint64_t pos) {
    if (pos < nextPoll) return true;
    nextPoll = pos + kSearchPollBytes;
    ShowSearchProgress(!working, pos);
    working = true;
    // Keys typed meanwhile are read; Esc ends the search.
    while (screen::KeyWaiting())
      if (pc::ReadKey() == kKeyEsc) return false;
    return true;
  });
  if (working) {
    toolkit::DlgClose(v.SearchDialog);
    screen::HideCursor();
  }
  switch (found.Outcome) {
    case SearchOutcome::Found: {
      v.MatchPos = found.Pos;
      v.MatchBytes = found.Bytes;
      // One row of what comes before stays above the found row, as long as the page does not
      // go past the last page.
      uint64_t top = RowStartOf(Source(), found.Pos, v.Mode);
      if (top > 1) top = RowAbove(Source(), top, v.Mode);
      ShowPageAt(std::min(top, LastTop()));
      break;
    }
    case SearchOutcome::NotFound:
      Message(Cp("Reťazec sa nenašiel."));
      break;
    case SearchOutcome::Stopped:
      break;
  }
  screen::MouseShow();
}

void SearchCommand(bool again) {
  ViewerState& v = Viewer();
  if (!again || v.SearchText.Len == 0) {
    if (!AskSearchText()) return;
    RunSearch(v.TopPos);
    return;
  }
  RunSearch(v.MatchPos != 0 ? v.MatchPos + std::max<uint64_t>(v.MatchBytes, 1) : v.TopPos);
}

void ToggleDecoding() {
  ViewerState& v = Viewer();
  v.Mode = v.Mode == Decoding::Utf8 ? Decoding::CodePage : Decoding::Utf8;
  v.LastTop = 0;
  MarkDecoding();
  // The top row starts where the row holding the same byte starts in the other decoding.
  ShowPageAt(RowStartOf(Source(), v.TopPos, v.Mode));
}

void Wheel(int notches) {
  for (int i = 0; i < kWheelRows * std::abs(notches); ++i) {
    if (notches < 0) {
      ScrollUp();
    } else {
      ScrollDown();
    }
  }
}

}  // namespace

uint16_t LoadFile() {
  ViewerState& v = Viewer();
  CloseFile();
  v.FileBuffer.assign(kFileBufferBytes, 0);
  v.FileLength = 0;
  v.Window = FileWindow();
  auto opened = pc::dos::Open(v.FileName.View(), pc::dos::kOpenRead);
  if (!opened.Ok()) return pc::dos::Code(opened.Err);
  const uint16_t handle = opened.Value;
  auto size = pc::dos::FileSize(handle);
  if (!size.Ok()) {
    pc::dos::Close(handle);
    return pc::dos::Code(size.Err);
  }
  v.FileLength = size.Value;
  v.Window = FileWindow(handle, v.FileLength, v.FileBuffer);
  // The first window is read now: an unreadable file ends the viewer before anything is drawn.
  const std::span<const uint8_t> first = v.Window.WindowAt(1);
  if (v.Window.ReadError() != 0) {
    const uint16_t error = v.Window.ReadError();
    pc::dos::Close(handle);
    v.Window = FileWindow();
    v.FileLength = 0;
    return error;
  }
  v.FileOpen = true;
  v.Mode = LooksLikeUtf8(first, first.size() >= v.FileLength) ? Decoding::Utf8 : Decoding::CodePage;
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
  con::Write(std::to_string(v.FileLength));
  con::Window(1, rows, kRowCells, rows);
  con::ClrScr();
  con::Write(kKeyRow);
  con::Window(1, static_cast<uint8_t>(v.TextTop), kRowCells, static_cast<uint8_t>(v.TextBottom));
  con::SetTextAttr(kTextAttr);
  con::ClrScr();
  con::Window(1, 1, kRowCells, rows);
  MarkDecoding();
}

void LayOutPage(bool stepBack, bool all, uint16_t onlyRow) {
  ViewerState& v = Viewer();
  if (stepBack && v.TopPos > 1) v.TopPos = RowAbove(Source(), v.TopPos, v.Mode);
  const uint64_t matchEnd = v.MatchPos + v.MatchBytes;
  const PageExtent extent = LayOutRows(
      Source(), v.TopPos, PageRowCount(), v.Mode, [&](int column, int textRow, uint8_t glyph, uint64_t pos) {
        const int screenRow = v.TextTop + textRow - 1;
        if (!all && screenRow != onlyRow) return;
        uint8_t* cell = Cell(column, screenRow);
        cell[0] = glyph;
        cell[1] = pos >= v.MatchPos && pos < matchEnd ? kMatchAttr : kTextAttr;
      });
  // One past the end is never scrolled to, since the page then reaches the end.
  if (extent.SecondRowPos != 0) v.SecondRowPos = extent.SecondRowPos;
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

void PageUp() {
  ViewerState& v = Viewer();
  if (v.TopPos <= 1) return;
  ShowPageAt(PageUpFrom(Source(), v.TopPos, PageRowCount(), v.Mode));
}

void PageDown() {
  ViewerState& v = Viewer();
  if (v.Percent >= 100) return;
  ShowPageAt(PageDownFrom(Source(), v.TopPos, PageRowCount(), v.Mode));
}

void GoHome() {
  if (Viewer().TopPos != 1) ShowPageAt(1);
}

void GoEnd() {
  if (Viewer().Percent < 100) ShowPageAt(LastTop());
}

void ShowHelp() { RunHelpWindow(Viewer().HelpDialog); }

uint16_t OpenViewer(std::string_view fileName) {
  CloseFile();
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

namespace {

// After the terminal was resized: the page takes the rows the mode has now, and the same text
// is laid out on it from the same top. True when it did so.
bool FollowScreenSize() {
  if (pc::WantedTextRows() == Rows()) return false;
  ViewerState& v = Viewer();
  screen::MouseHide();
  pc::console::TextMode(pc::CurrentModeWord());
  screen::ReadScreenSize();
  screen::LoadFont();
  screen::HideCursor();
  v.TextBottom = static_cast<uint16_t>(Rows() - 1);
  DrawFrameRows();
  ShowPageAt(v.TopPos);
  return true;
}

// Ends the viewer as a file unreadable at the start does: the report at the cursor, the DOS
// error number as the exit code, the screen left as it is.
[[noreturn]] void EndUnreadable(uint16_t error) {
  ViewerState& v = Viewer();
  v.ErrorReport = "Subor " + v.FileName.Str() + " sa neda precitat, chyba DOS " + std::to_string(error);
  pc::console::WriteLn(v.ErrorReport);
  pc::ExitProgram(error);
}

// A window read after the start that failed (a bad disk, a drive whose server went away) ends
// the viewer too, rather than showing what it could not read as empty text.
void EndIfAWindowFailed() {
  if (const uint16_t error = Viewer().Window.ReadError(); error != 0) EndUnreadable(error);
}

}  // namespace

void RunViewerLoop() {
  uint8_t rows = Rows();
  uint16_t key = 0;
  do {
    if (screen::MouseDetect()) {
      // The detection resets the driver; the wheel's notches are asked for again after it.
      screen::MouseWheelEnable();
      screen::MouseShow();
    }
    while (!screen::KeyWaiting()) {
      EndIfAWindowFailed();
      if (FollowScreenSize()) rows = Rows();
      if (!screen::MousePresent()) continue;
      const screen::MouseStatus mouse = screen::MouseState();
      if (mouse.Wheel != 0) {
        Wheel(mouse.Wheel);
        pc::NoteActivity();
      }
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
      case kKeyPgUp: case kKeyPgUpGrey: PageUp(); break;
      case kKeyPgDn: case kKeyPgDnGrey: PageDown(); break;
      case kKeyHome: case kKeyHomeGrey: GoHome(); break;
      case kKeyEnd: case kKeyEndGrey: GoEnd(); break;
      case kKeyF1: ShowHelp(); break;
      case kKeyF5: ToggleDecoding(); break;
      case kKeyF7: SearchCommand(false); break;
      case kKeyShiftF7: SearchCommand(true); break;
      default: break;
    }
    EndIfAWindowFailed();
  } while (key != kKeyEsc && key != kKeyF10);
}

void ViewerMain(const pc::ProgramArgs& args) {
  pc::ResetProgram();  // nothing of a previous program in this process is kept
  const std::string_view name =
      !args.empty() && !args[0].empty() ? std::string_view(args[0]) : std::string_view("pokus.txt");
  // Screen, glyphs and the hidden cursor stay as they are when the file cannot be read.
  if (const uint16_t error = OpenViewer(name); error != 0) EndUnreadable(error);
  RunViewerLoop();
  EndViewer();
}

}  // namespace viewer
