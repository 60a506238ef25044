// Dialog windows: the Dialog record (saved screen, back page, corners, style, input fields and
// buttons), the per-program toolkit state (the style colours FrameBack/FrameFore, whether windows
// cast a shadow, where records come from), and the operations that build a window in its back page
// and copy it to the screen. Coordinates are cells counted from 0 on the first 25 rows of the
// 80-column page; on a taller page (50-line mode) a window's shadow may fall on row 25, and the
// rows from 25 on are saved, shaded and put back beside the record. The modal loop that runs a
// built dialog is in dialog_run.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "pc/pstring.h"

namespace toolkit {

inline constexpr int kPageColumns = 80;
inline constexpr int kPageRows = 25;
inline constexpr int kPageBytes = kPageColumns * kPageRows * 2;  // 4000
inline constexpr int kMaxPageRows = 50;  // the tallest text page (50-line mode)
inline constexpr int kLowerPageBytes = kPageColumns * (kMaxPageRows - kPageRows) * 2;  // 4000
inline constexpr int kMaxInputs = 2;
inline constexpr int kMaxButtons = 18;
inline constexpr int kInputTextMax = 76;
inline constexpr int kCaptionMax = 25;

// The records keep styles and kinds as plain bytes (Dialog::Style, InputField::Kind,
// ButtonItem::Kind), and the operations take bytes: another value is kept and draws as none.

// Window styles.
enum WindowStyle : uint8_t {
  kStyleNormal = 1,  // black on light grey
  kStyleError = 2,   // white on red
};

// Input field kinds.
enum InputKind : uint8_t {
  kInputNormal = 1,
  kInputIncremental = 2,  // DlgRun returns 255 after every change
};

// Button kinds.
enum ButtonKind : uint8_t {
  kPushButton = 1,
  kListItem = 2,
  kCheckBox = 3,
};

struct InputField {
  uint8_t Kind = 0;   // an InputKind
  uint8_t X = 0;      // first column
  uint8_t Y = 0;      // row
  uint8_t XEnd = 0;   // last column
  uint8_t Length = 0; // characters in Text; the editing position is right after them
  pc::PString<kInputTextMax> Text;
};

struct ButtonItem {
  uint8_t X = 0;
  uint8_t Y = 0;
  pc::PString<kCaptionMax> Caption;
  uint8_t Kind = 0;  // a ButtonKind
};

// One open window. The byte layout is the record's: 8693 bytes, every field byte-aligned.
struct Dialog {
  uint8_t SavedPage[kPageBytes] = {};  // rows 0-24 of the screen when the dialog was opened
  uint8_t BackPage[kPageBytes] = {};   // the drawing surface, laid out like the screen
  uint8_t X1 = 0, Y1 = 0;              // top-left cell of the window
  uint8_t X2 = 0, Y2 = 0;              // bottom-right cell (inclusive)
  uint8_t Style = 0;                   // a WindowStyle
  uint8_t InputCount = 0;
  InputField Inputs[kMaxInputs];
  uint8_t ButtonCount = 0;
  ButtonItem Buttons[kMaxButtons];
};
static_assert(sizeof(Dialog) == 8693, "the Dialog record is byte-packed");

// Whether windows cast a shadow: KLPANEL draws one, ROREDIDO does not.
enum class WindowShadow { Drawn, None };

// The toolkit's global state of one program.
struct ToolkitState {
  uint8_t FrameBack = 0;  // colours of the window being worked on (DlgSetStyle)
  uint8_t FrameFore = 0;
  WindowShadow Shadow = WindowShadow::Drawn;
  // Where Dialog records come from. Unset: the host heap. A program that keeps a fixed heap
  // budget installs its own pair; Allocate returns null when the budget is spent.
  std::function<void*(size_t bytes)> Allocate;
  std::function<void(void* block, size_t bytes)> Release;
};
ToolkitState& State();
// A fresh program start: colours 0, the given shadow setting, host-heap records.
void ResetToolkitState(WindowShadow shadow = WindowShadow::Drawn);

// The rows from 25 on of a page taller than 25 rows, which the record's two pages do not hold:
// the screen's as they were at DlgOpen and the back page's (where the shadow is drawn).
struct LowerRows {
  int Rows = 0;  // rows of the page below row 24 at DlgOpen
  uint8_t Saved[kLowerPageBytes] = {};
  uint8_t Back[kLowerPageBytes] = {};
};

// Gives a record back to the allocator it came from. It also owns the record's LowerRows
// (host memory, so the record's size and the heap budget it takes stay those of 25 rows).
struct DialogRelease {
  std::function<void(void* block, size_t bytes)> Release;
  std::unique_ptr<LowerRows> Lower;  // null on a page of 25 rows or fewer
  void operator()(Dialog* dialog) const;
};
// A dialog variable: holds its record from DlgOpen to DlgClose, empty otherwise (also when the
// record could not be allocated; every operation on an empty variable does nothing).
using DialogVar = std::unique_ptr<Dialog, DialogRelease>;

// Creates the record, saves the screen (every row of the page), and draws window, frame, title
// and (with shadows) the shadow into the back page. Shows nothing. Without memory the variable stays empty and the
// screen is untouched.
void DlgOpen(DialogVar& dialog, uint8_t style, uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2,
             std::string_view title);
// Loads FrameBack and FrameFore from the dialog's style (other styles leave them as they are).
void DlgSetStyle(const DialogVar& dialog);
// Writes text from cell (x, y) rightwards into the back page; cells follow each other in the page,
// so a text running past column 79 continues on the next row. Nothing is written past row 24.
void DlgText(const DialogVar& dialog, uint16_t x, uint16_t y, uint16_t background,
             uint16_t foreground, std::string_view text);
// Draws an input field (a cyan bar from x to xEnd holding the text) and adds it. A third field is
// refused: nothing is drawn or added.
void DlgInput(const DialogVar& dialog, uint8_t kind, uint8_t x, uint8_t y, uint8_t xEnd,
              std::string_view text);
// Adds a button and draws it (focused when it is button 1). A 19th button is refused.
void DlgButton(const DialogVar& dialog, uint8_t kind, uint8_t x, uint8_t y, std::string_view caption);
// Copies the window (with its shadow when shadows are drawn) from the back page to the screen.
void DlgShow(const DialogVar& dialog);
// Copies the cells inside the frame from the back page to the screen.
void DlgShowInside(const DialogVar& dialog);
// Puts SavedPage (and the saved rows below it) back on the screen and releases the record.
void DlgClose(DialogVar& dialog);

// Draws button number (1-based) into the back page, focused or not. Used by DlgButton and DlgRun.
void DrawButton(Dialog& dialog, int number, bool focused);

}  // namespace toolkit
