// The panel dialogs over the toolkit. Each works on the panel of the side it is given, in place:
// nothing changes before the choice is made, and a choice changes the panel itself. The current
// DOS directory stays the active panel's.
#include "panels/panel_dialogs.h"

#include <algorithm>

#include "panels/drawing.h"
#include "panels/movement.h"
#include "panels/names.h"
#include "panels/panel_modes.h"
#include "panels/program_state.h"
#include "panels/reading.h"
#include "panels/sorting.h"
#include "panels/text.h"
#include "pc/dos/dos.h"
#include "screen/screen.h"
#include "toolkit/toolkit.h"

namespace panels {
namespace {

// Redraw after a dialog changed one side.
void RedrawEdited(ProgramState& s, uint8_t side) {
  if (side != s.ActiveSide) {
    DrawPassive(s, true);
  } else {
    DrawPathLine(s, s.Active());
    DrawActive(s);
  }
}

}  // namespace

void KindDialog(ProgramState& s, uint8_t side) {
  Panel& edited = s.Side(side);
  int c = edited.Column;
  toolkit::DlgOpen(s.CommandDialog, toolkit::kStyleNormal, static_cast<uint8_t>(c + 4), 4,
                   static_cast<uint8_t>(c + 28), 14, "Typ okna");
  toolkit::DlgButton(s.CommandDialog, toolkit::kPushButton, static_cast<uint8_t>(c + 10), 7,
                     "Skratene");
  toolkit::DlgButton(s.CommandDialog, toolkit::kPushButton, static_cast<uint8_t>(c + 10), 9,
                     "Vsetko");
  toolkit::DlgButton(s.CommandDialog, toolkit::kPushButton, static_cast<uint8_t>(c + 10), 11,
                     "Informacie");
  uint8_t focus = edited.Kind == kFull ? 2 : edited.Kind == kInfo ? 3 : 1;
  std::string result;
  uint8_t r = toolkit::DlgRun(s.CommandDialog, focus, result);
  toolkit::DlgClose(s.CommandDialog);
  if (r >= 1 && r <= 3) SetPanelKind(s, edited, r == 3 ? uint8_t{kInfo} : r);
  DrawFrame(s, edited);
  RedrawEdited(s, side);
}

void SortDialog(ProgramState& s, uint8_t side) {
  Panel& edited = s.Side(side);
  int c = edited.Column;
  auto at = [c](int dx) { return static_cast<uint8_t>(c + dx); };
  // Rows 4 to 19 and the shadow below: a screen of 20 rows has the window one row higher.
  const int up = std::max(0, 19 + 1 - (screen::Sizes().ScreenRows - 1));
  auto row = [up](int y) { return static_cast<uint8_t>(y - up); };
  toolkit::DlgOpen(s.CommandDialog, toolkit::kStyleNormal, at(2), row(4), at(35), row(19),
                   "Typ usporiadania");
  toolkit::DlgText(s.CommandDialog, at(7), row(6), 7, 0, "Usporiadat subory podla:");
  const char* captions[] = {"Neusporiadane", "Dlzky", "Mena", "Pripony", "Casu a datumu"};
  for (int i = 0; i < 5; ++i)
    toolkit::DlgButton(s.CommandDialog, toolkit::kPushButton, at(10), row(8 + 2 * i), captions[i]);
  static constexpr uint8_t kFocusOfOrder[] = {1, 2, 4, 3, 5};  // SortOrder 0..4 -> button
  static constexpr uint8_t kOrderOfButton[] = {0, kUnsorted, kBySize, kByName, kByExtension,
                                               kByTime};
  uint8_t order = edited.SortOrder;
  uint8_t focus = order <= 4 ? kFocusOfOrder[order] : 1;
  std::string result;
  uint8_t r = toolkit::DlgRun(s.CommandDialog, focus, result);
  toolkit::DlgClose(s.CommandDialog);
  if (r == 1) {
    edited.SortOrder = kUnsorted;
    if (side != s.ActiveSide) {
      ChangeToPanelDir(edited);
      ReadDirectory(s, edited, DrawMode::None);
      ChangeToPanelDir(s.Active());
    } else {
      ReadDirectory(s, edited, DrawMode::None);
    }
  } else if (r >= 2 && r <= 5) {
    edited.SortOrder = kOrderOfButton[r];
    SortFiles(edited, edited.Items);
  }
  // A listing read again may be shorter than the one on screen: the frame is drawn empty first,
  // so no name of a removed file stays behind.
  if (r == 1) DrawFrame(s, edited);
  RedrawEdited(s, side);
}

std::string AvailableDrives(const ProgramState& s) {
  namespace dos = pc::dos;
  const PanelSettings& a = s.Active();
  uint8_t activeDrive = a.Path.Len > 0 ? static_cast<uint8_t>(a.Path.Data[0] - 'A')
                                       : dos::CurrentDrive();
  uint8_t n = dos::SelectDrive(activeDrive);
  std::string letters;
  for (uint8_t d = 0; d < n && d < 26 && letters.size() < 20; ++d) {
    dos::SelectDrive(d);
    if (dos::CurrentDrive() == d) letters += static_cast<char>('A' + d);
  }
  dos::SelectDrive(activeDrive);
  return letters;
}

DriveWindow DriveWindowFor(uint8_t side, int c, int n, int screenColumns) {
  DriveWindow w;
  w.Step = n > 13 ? 3 : 5;
  if (side == 0) {
    w.X1 = c + 4;
    w.X2 = c + 12 + w.Step * n;
  } else {
    w.X1 = screenColumns - 12 - w.Step * n;
    w.X2 = screenColumns - 4;
  }
  // The window and its shadow (two columns) stay on the screen.
  if (w.X2 > screenColumns - 3) {
    w.X1 -= w.X2 - (screenColumns - 3);
    w.X2 = screenColumns - 3;
  }
  if (w.X1 < 0) w.X1 = 0;
  return w;
}

namespace {

// The drive window over the edited panel: one button a drive, the panel's own drive in focus.
// The chosen button's number (1 to letters' count), or 0.
uint8_t ChooseDriveButton(ProgramState& s, const Panel& edited, uint8_t side,
                          const std::string& letters) {
  const int n = static_cast<int>(letters.size());
  const DriveWindow w = DriveWindowFor(side, edited.Column, n, screen::Sizes().ScreenColumns);
  toolkit::DlgOpen(s.CommandDialog, toolkit::kStyleNormal, static_cast<uint8_t>(w.X1), 6,
                   static_cast<uint8_t>(w.X2), 12, "Nastav disk");
  int focus = 1;
  for (int i = 1; i <= n; ++i) {
    toolkit::DlgButton(s.CommandDialog, toolkit::kPushButton, static_cast<uint8_t>(w.X1 + w.Step * i),
                       static_cast<uint8_t>(edited.Row + 8),
                       std::string(1, letters[static_cast<size_t>(i - 1)]));
    if (edited.Path.Len > 0 && letters[static_cast<size_t>(i - 1)] == edited.Path.Data[0])
      focus = i;
  }
  std::string result;
  const uint8_t r = toolkit::DlgRun(s.CommandDialog, static_cast<uint8_t>(focus), result);
  toolkit::DlgClose(s.CommandDialog);
  return r <= n ? r : 0;
}

// Selects drive d; one that cannot be selected is said, with a field for another letter. The
// letter selected, or 0 when the user gave it up (an emptied field, Esc or "Zrušiť").
char SelectDriveOrAsk(ProgramState& s, char d) {
  namespace dos = pc::dos;
  for (;;) {
    if (d >= 'a' && d <= 'z') d = static_cast<char>(d - 'a' + 'A');
    if (d >= 'A' && d <= 'Z') {
      const auto drive = static_cast<uint8_t>(d - 'A');
      dos::SelectDrive(drive);
      if (dos::CurrentDrive() == drive) return d;
    }
    toolkit::DlgOpen(s.ErrorDialog, toolkit::kStyleError, 24, 5, 57, 14, "Nastavenie disku");
    toolkit::DlgText(s.ErrorDialog, 29, 8, 4, 15, Cp("Nemôžem nastaviť disk ") + d + ":");
    toolkit::DlgText(s.ErrorDialog, 29, 9, 4, 15, Cp("Nový disk :"));
    toolkit::DlgInput(s.ErrorDialog, toolkit::kInputNormal, 41, 9, 42, std::string(1, d));
    toolkit::DlgButton(s.ErrorDialog, toolkit::kPushButton, 36, 11, Cp("Zrušiť"));
    std::string text(1, d);
    const uint8_t er = toolkit::DlgRun(s.ErrorDialog, 1, text);
    toolkit::DlgClose(s.ErrorDialog);
    if (text.empty() || er == 0) return 0;
    d = text[0];
  }
}

// The panels after the drive window: the edited side shown again, the active panel's directory
// current.
void RedrawAfterDriveDialog(ProgramState& s, uint8_t side) {
  if (s.PanelsHidden) {
    // Left without a new drive over the user screen: nothing changed to draw, and the panels
    // must not be drawn over the user's screen.
    ChangeToPanelDir(s.Active());
  } else if (side != s.ActiveSide) {
    DrawPassive(s, true);
    ChangeToPanelDir(s.Active());
  } else {
    DrawPathLine(s, s.Active());
    DrawActive(s);
    if (s.Passive().Kind == kInfo) RefreshInfoPanel(s);
  }
}

}  // namespace

void DriveDialog(ProgramState& s, uint8_t side) {
  const std::string letters = AvailableDrives(s);
  Panel& edited = s.Side(side);
  if (const uint8_t r = ChooseDriveButton(s, edited, side, letters); r != 0) {
    if (SelectDriveOrAsk(s, letters[static_cast<size_t>(r - 1)]) != 0) {
      // The new drive's current directory, in a brief listing.
      edited.RememberedName.Set("");
      edited.Kind = kBrief;
      edited.Columns = 3;
      if (s.PanelsHidden) ShowPanels(s);
      DrawFrame(s, edited);
      ReadDirectory(s, edited, DrawMode::None);
    } else {
      ChangeToPanelDir(s.Active());
    }
  }
  RedrawAfterDriveDialog(s, side);
}

}  // namespace panels
