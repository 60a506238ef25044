// Building and showing dialog windows: the record's allocation, the window block, the double
// frame, the title, the shadow, texts, input fields and the three kinds of button, all drawn
// into the dialog's back page, and the copies between the back page, SavedPage and the screen.
#include "toolkit/dialog.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "pc/machine.h"
#include "pc/memory_map.h"
#include "pc/program_parts.h"

namespace toolkit {
namespace {

// Box-drawing characters of the code page.
constexpr uint8_t kBlock = 219;        // █
constexpr uint8_t kTopLeft = 201;      // ╔
constexpr uint8_t kTopRight = 187;     // ╗
constexpr uint8_t kBottomLeft = 200;   // ╚
constexpr uint8_t kBottomRight = 188;  // ╝
constexpr uint8_t kHorizontal = 205;   // ═
constexpr uint8_t kVertical = 186;     // ║
constexpr uint8_t kLowerHalf = 220;    // ▄
constexpr uint8_t kUpperHalf = 223;    // ▀

constexpr uint8_t kFieldAttr = 3 * 16 + 0;  // black on cyan
constexpr uint8_t kShadowAttr = 0x07;       // light grey on black

ToolkitState& TheState() { return pc::RecordIn<ToolkitState>(pc::Program().Toolkit); }

// Byte offset of cell (x, y) in a page; cells simply follow each other, so a column past 79 is a
// cell of the next row. Negative or past the 25 rows: no cell.
int CellOffset(int x, int y) {
  const int cell = kPageColumns * y + x;
  if (x < 0 || y < 0 || cell >= kPageColumns * kPageRows) return -1;
  return cell * 2;
}

void PutCell(uint8_t* page, int x, int y, uint8_t ch, uint8_t attr) {
  const int at = CellOffset(x, y);
  if (at < 0) return;
  page[at] = ch;
  page[at + 1] = attr;
}

void PutText(uint8_t* page, int x, int y, std::string_view text, uint8_t attr) {
  for (size_t i = 0; i < text.size(); ++i)
    PutCell(page, x + static_cast<int>(i), y, static_cast<uint8_t>(text[i]), attr);
}

// The rows of the screen page: what the BIOS reports, but never fewer than the record's 25 (a
// shorter page keeps the toolkit's 25-row behaviour) nor more than 50.
int ScreenPageRows() {
  return std::clamp<int>(pc::M().BdaByte(pc::bda::kRowsMinusOne) + 1, kPageRows, kMaxPageRows);
}

// A whole page as a dialog sees it: its first 25 rows and, on a taller page, the rows below them,
// which for the record's pages are kept beside the record.
struct PageView {
  uint8_t* Top;
  uint8_t* Lower;
  int Rows;
};

// Cell (x, y) of a page view; cells follow each other as in CellOffset. Null before or past it.
uint8_t* ViewCell(const PageView& page, int x, int y) {
  const int cell = kPageColumns * y + x;
  if (x < 0 || y < 0 || cell >= kPageColumns * page.Rows) return nullptr;
  constexpr int kTopCells = kPageColumns * kPageRows;
  return cell < kTopCells ? page.Top + cell * 2 : page.Lower + (cell - kTopCells) * 2;
}

int ViewRows(const LowerRows* lower) { return kPageRows + (lower ? lower->Rows : 0); }

PageView SavedView(Dialog& d, LowerRows* lower) {
  return {d.SavedPage, lower ? lower->Saved : nullptr, ViewRows(lower)};
}
PageView BackView(Dialog& d, LowerRows* lower) {
  return {d.BackPage, lower ? lower->Back : nullptr, ViewRows(lower)};
}
// The screen, as many rows as the dialog saved.
PageView ScreenView(const LowerRows* lower) {
  return {pc::M().Page(), pc::M().Page() + kPageBytes, ViewRows(lower)};
}

// Copies the cells from column x1 to x2 of rows y1 to y2 from one page to another.
void CopyRect(const PageView& from, const PageView& to, int x1, int y1, int x2, int y2) {
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) {
      const uint8_t* source = ViewCell(from, x, y);
      uint8_t* target = ViewCell(to, x, y);
      if (source == nullptr || target == nullptr) continue;
      target[0] = source[0];
      target[1] = source[1];
    }
}

uint8_t Attr(int background, int foreground) {
  return static_cast<uint8_t>(background * 16 + foreground);
}

// FrameBack and FrameFore of a style; other styles leave them as they are.
void LoadStyle(uint8_t style) {
  ToolkitState& state = TheState();
  if (style == kStyleNormal) {
    state.FrameBack = 7;
    state.FrameFore = 0;
  } else if (style == kStyleError) {
    state.FrameBack = 4;
    state.FrameFore = 15;
  }
}

bool ShadowsDrawn() { return TheState().Shadow == WindowShadow::Drawn; }

}  // namespace

ToolkitState& State() { return TheState(); }

void ResetToolkitState(WindowShadow shadow) {
  TheState() = ToolkitState{};
  TheState().Shadow = shadow;
}

void DialogRelease::operator()(Dialog* dialog) const {
  if (dialog == nullptr) return;
  dialog->~Dialog();
  if (Release)
    Release(dialog, sizeof(Dialog));
  else
    ::operator delete(dialog, std::nothrow);
}

namespace {

// A fresh dialog record in the variable, from the toolkit's allocator, with the rows below row 24
// of a taller page (without memory for them the dialog keeps the first 25 rows only). False, the
// variable empty, when there is no memory for the record.
bool AllocateDialog(DialogVar& dialog, ToolkitState& state) {
  dialog.reset();
  dialog.get_deleter().Lower.reset();
  void* block = state.Allocate ? state.Allocate(sizeof(Dialog))
                               : ::operator new(sizeof(Dialog), std::nothrow);
  if (block == nullptr) return false;
  std::unique_ptr<LowerRows> lower;
  if (const int rows = ScreenPageRows(); rows > kPageRows) {
    lower.reset(new (std::nothrow) LowerRows);
    if (lower) lower->Rows = rows - kPageRows;
  }
  dialog = DialogVar(new (block) Dialog{}, DialogRelease{state.Release, std::move(lower)});
  return true;
}

// The page as it stands, into the saved copy (put back at the close) and the back page drawn on.
void SavePage(Dialog& d, LowerRows* below) {
  const uint8_t* screen = pc::M().Page();
  std::memcpy(d.SavedPage, screen, kPageBytes);
  std::memcpy(d.BackPage, screen, kPageBytes);
  if (below) {
    const size_t bytes = static_cast<size_t>(below->Rows) * kPageColumns * 2;
    std::memcpy(below->Saved, screen + kPageBytes, bytes);
    std::memcpy(below->Back, screen + kPageBytes, bytes);
  }
}

// The window area, a solid block in the frame's background colour, and the double frame inset
// three columns and one row.
void DrawWindow(uint8_t* page, const ToolkitState& state, int x1, int y1, int x2, int y2) {
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) PutCell(page, x, y, kBlock, state.FrameBack);
  const uint8_t frame = Attr(state.FrameBack, state.FrameFore);
  PutCell(page, x1 + 3, y1 + 1, kTopLeft, frame);
  PutCell(page, x1 + 3, y2 - 1, kBottomLeft, frame);
  PutCell(page, x2 - 3, y1 + 1, kTopRight, frame);
  PutCell(page, x2 - 3, y2 - 1, kBottomRight, frame);
  for (int x = x1 + 4; x <= x2 - 4; ++x) {
    PutCell(page, x, y1 + 1, kHorizontal, frame);
    PutCell(page, x, y2 - 1, kHorizontal, frame);
  }
  for (int y = y1 + 2; y <= y2 - 2; ++y) {
    PutCell(page, x1 + 3, y, kVertical, frame);
    PutCell(page, x2 - 3, y, kVertical, frame);
  }
}

// Shadow cells keep the character under them, in light grey on black; on a taller page the
// shadow of a window ending on row 24 falls on row 25.
void DrawShadow(Dialog& d, LowerRows* below, int x1, int y1, int x2, int y2) {
  const PageView saved = SavedView(d, below), back = BackView(d, below);
  auto shade = [&](int x, int y) {
    const uint8_t* from = ViewCell(saved, x, y);
    uint8_t* to = ViewCell(back, x, y);
    if (from == nullptr || to == nullptr) return;
    to[0] = from[0];
    to[1] = kShadowAttr;
  };
  for (int y = y1 + 1; y <= y2 + 1; ++y) {
    shade(x2 + 1, y);
    shade(x2 + 2, y);
  }
  for (int x = x1 + 2; x <= x2 + 2; ++x) shade(x, y2 + 1);
  // The corners of the bounding rectangle outside the shadow stay as they were, so DlgShow can
  // copy the rectangle whole.
  CopyRect(saved, back, x2 + 1, y1, x2 + 2, y1);
  CopyRect(saved, back, x1, y2 + 1, x1 + 1, y2 + 1);
}

}  // namespace

void DlgOpen(DialogVar& dialog, uint8_t style, uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2,
             std::string_view title) {
  ToolkitState& state = TheState();
  // No memory: the variable stays empty, the screen untouched.
  if (!AllocateDialog(dialog, state)) return;
  Dialog& d = *dialog;
  LowerRows* below = dialog.get_deleter().Lower.get();
  d.X1 = x1;
  d.Y1 = y1;
  d.X2 = x2;
  d.Y2 = y2;
  d.Style = style;
  SavePage(d, below);
  DlgSetStyle(dialog);
  uint8_t* page = d.BackPage;
  DrawWindow(page, state, x1, y1, x2, y2);
  if (ShadowsDrawn()) DrawShadow(d, below, x1, y1, x2, y2);

  // The title over the top frame line: its first character at (x1 + x2 - L) div 2, a blank on
  // each side of it.
  const int titleStart = (x1 + x2 - static_cast<int>(title.size())) / 2;
  std::string padded = " ";
  padded.append(title);
  padded.push_back(' ');
  PutText(page, titleStart - 1, y1 + 1, padded, Attr(state.FrameBack, state.FrameFore));

  d.InputCount = 0;
  d.ButtonCount = 0;
}

void DlgSetStyle(const DialogVar& dialog) {
  if (!dialog) return;
  LoadStyle(dialog->Style);
}

void DlgText(const DialogVar& dialog, uint16_t x, uint16_t y, uint16_t background,
             uint16_t foreground, std::string_view text) {
  if (!dialog) return;
  PutText(dialog->BackPage, x, y, text, Attr(background, foreground));
}

void DlgInput(const DialogVar& dialog, uint8_t kind, uint8_t x, uint8_t y, uint8_t xEnd,
              std::string_view text) {
  if (!dialog || dialog->InputCount >= kMaxInputs) return;
  uint8_t* page = dialog->BackPage;
  for (int c = x + static_cast<int>(text.size()); c <= xEnd; ++c) PutCell(page, c, y, ' ', kFieldAttr);
  PutText(page, x, y, text, kFieldAttr);

  InputField& field = dialog->Inputs[dialog->InputCount++];
  field.Kind = kind;
  field.X = x;
  field.Y = y;
  field.XEnd = xEnd;
  field.Text.Set(text);
  // Length counts the characters the field holds, so editing and Result stay in step with Text.
  field.Length = field.Text.Len;
}

void DlgButton(const DialogVar& dialog, uint8_t kind, uint8_t x, uint8_t y, std::string_view caption) {
  if (!dialog || dialog->ButtonCount >= kMaxButtons) return;
  ButtonItem& button = dialog->Buttons[dialog->ButtonCount++];
  button.X = x;
  button.Y = y;
  button.Caption.Set(caption);
  button.Kind = kind;
  DrawButton(*dialog, dialog->ButtonCount, dialog->ButtonCount == 1);
}

void DrawButton(Dialog& dialog, int number, bool focused) {
  if (number < 1 || number > dialog.ButtonCount) return;
  LoadStyle(dialog.Style);
  const ToolkitState& state = TheState();
  const ButtonItem& button = dialog.Buttons[number - 1];
  const std::string_view caption = button.Caption.View();
  const int n = static_cast<int>(caption.size());
  const int x = button.X;
  const int y = button.Y;
  uint8_t* page = dialog.BackPage;
  std::string face = " ";
  face.append(caption);
  face.push_back(' ');

  switch (button.Kind) {
    case kPushButton: {
      PutText(page, x, y, face, Attr(2, focused ? 14 : 0));
      const uint8_t shadow = Attr(state.FrameBack, state.FrameFore);
      PutCell(page, x + n + 2, y, kLowerHalf, shadow);
      for (int c = x + 1; c <= x + n + 2; ++c) PutCell(page, c, y + 1, kUpperHalf, shadow);
      break;
    }
    case kListItem:
      PutText(page, x, y, face, Attr(state.FrameBack, focused ? 4 : 0));
      break;
    case kCheckBox:
      PutText(page, x, y, "[ ]" + face, Attr(state.FrameBack, focused ? 4 : 0));
      break;
    default:
      break;
  }
}

void DlgShow(const DialogVar& dialog) {
  if (!dialog) return;
  Dialog& d = *dialog;
  LowerRows* below = dialog.get_deleter().Lower.get();
  const PageView back = BackView(d, below), screen = ScreenView(below);
  if (ShadowsDrawn())
    CopyRect(back, screen, d.X1, d.Y1, d.X2 + 2, d.Y2 + 1);
  else
    CopyRect(back, screen, d.X1, d.Y1, d.X2, d.Y2);
}

void DlgShowInside(const DialogVar& dialog) {
  if (!dialog) return;
  Dialog& d = *dialog;
  LowerRows* below = dialog.get_deleter().Lower.get();
  CopyRect(BackView(d, below), ScreenView(below), d.X1 + 4, d.Y1 + 2, d.X2 - 4, d.Y2 - 2);
}

void DlgClose(DialogVar& dialog) {
  if (!dialog) return;
  uint8_t* screen = pc::M().Page();
  std::memcpy(screen, dialog->SavedPage, kPageBytes);
  if (const LowerRows* below = dialog.get_deleter().Lower.get())
    std::memcpy(screen + kPageBytes, below->Saved, static_cast<size_t>(below->Rows) * kPageColumns * 2);
  dialog.reset();
  dialog.get_deleter().Lower.reset();
}

}  // namespace toolkit
