// History of launched commands, kept whole (up to 255 characters), and its two ways back to the
// command line. A window for 16 or 17 entries would reach row 24, leaving no row for its shadow;
// it is then one row shorter with its contents one row higher, so window and shadow both stay on
// the 25 rows. A shorter screen packs the window from the top row and, when even that is too
// tall, shows the newest entries only.
#include "shell/history.h"

#include <algorithm>
#include <string>

#include "panels/program_state.h"
#include "panels/text.h"
#include "shell/command_line.h"
#include "screen/screen.h"
#include "shell/shell_state.h"
#include "toolkit/toolkit.h"

namespace shell {

namespace {

// An entry's button runs from column 29 with a blank on each side; the frame stands at column 52.
constexpr size_t kShownCharacters = 21;

// After CmdLine was replaced: the cursor after its last character stays on the row, and a line
// that fits is shown from its start (a scroll left from a long line would hide a short one).
void KeepScrollFitting() {
  auto& sh = Shell();
  uint8_t scroll = sh.CmdScroll;
  sh.CmdScroll = 1;
  if (!CommandLineOverflows()) return;
  sh.CmdScroll = scroll;
  while (CommandLineOverflows()) ++sh.CmdScroll;
}

void Recall(int position) {
  auto& sh = Shell();
  sh.HistPos = static_cast<uint8_t>(position);
  SetCommandLine(sh.History[position - 1].View());
  KeepScrollFitting();
}

}  // namespace

void AddToHistory(std::string_view command) {
  auto& sh = Shell();
  if (sh.HistCount > kHistorySize) sh.HistCount = kHistorySize;
  if (sh.HistCount > 0 && command == sh.History[sh.HistCount - 1].View()) return;
  if (sh.HistCount == kHistorySize) {
    for (int i = 1; i < kHistorySize; ++i) sh.History[i - 1] = sh.History[i];
  } else {
    ++sh.HistCount;
  }
  sh.History[sh.HistCount - 1].Set(command.substr(0, 255));
}

void RecallHistoryUp() {
  auto& sh = Shell();
  if (sh.HistPos <= 1 || sh.HistCount == 0) return;
  // A position past the list (a state file from elsewhere) comes back to the newest entry.
  int position = std::min<int>(sh.HistPos, sh.HistCount + 1) - 1;
  Recall(position);
}

void RecallHistoryDown() {
  auto& sh = Shell();
  if (sh.HistPos >= sh.HistCount) return;
  Recall(sh.HistPos + 1);
}

HistoryLayout LayoutHistory(int count, int screenRows) {
  const int lastRow = screenRows - 1;  // counted from 0
  int h = count / 2;
  HistoryLayout l;
  l.Top = 8 - h;
  l.Bottom = 16 + h;
  l.FirstEntry = 11 - h;
  l.CancelRow = 13 + h;
  if (l.Bottom + 1 > lastRow) {  // the shadow's row must be on the page too
    int up = l.Bottom + 1 - lastRow;
    l.Bottom -= up;
    l.FirstEntry -= up;
    l.CancelRow -= up;
    if (l.Top < 0) l.Top = 0;
    if (l.FirstEntry < l.Top + 2) {
      // A short screen: the window from the top row, "Zrušiť" right below the entries.
      l.Top = 0;
      l.FirstEntry = 2;
      l.CancelRow = l.FirstEntry + count;
      l.Bottom = std::min(lastRow - 1, l.CancelRow + 3);
    }
  }
  return l;
}

int HistoryEntriesShown(int count, int screenRows) {
  return std::max(0, std::min(count, screenRows - 7));
}

void HistoryDialog() {
  panels::ProgramState& s = Panels();
  auto& sh = Shell();
  int count = std::min<int>(sh.HistCount, kHistorySize);
  // A screen too short for every entry shows the newest ones.
  const int rows = screen::Sizes().ScreenRows;
  const int shown = HistoryEntriesShown(count, rows);
  const int skipped = count - shown;
  HistoryLayout l = LayoutHistory(shown, rows);
  toolkit::DlgOpen(s.CommandDialog, toolkit::kStyleNormal, 25, static_cast<uint8_t>(l.Top), 55,
                   static_cast<uint8_t>(l.Bottom), "Spustene subory");
  toolkit::DlgButton(s.CommandDialog, toolkit::kPushButton, 36, static_cast<uint8_t>(l.CancelRow),
                     panels::Cp("Zrušiť"));
  // Each entry is shown as far as its button fits inside the frame; choosing it gives it whole.
  for (int i = 1; i <= shown; ++i)
    toolkit::DlgButton(s.CommandDialog, toolkit::kListItem, 29,
                       static_cast<uint8_t>(l.FirstEntry + i - 1),
                       sh.History[skipped + i - 1].View().substr(0, kShownCharacters));
  std::string result;
  int r = toolkit::DlgRun(s.CommandDialog, 1, result);
  if (r > 1 && r <= shown + 1) {
    SetCommandLine(sh.History[skipped + r - 2].View());
    KeepScrollFitting();
  }
  toolkit::DlgClose(s.CommandDialog);
}

}  // namespace shell
