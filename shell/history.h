// The list of launched commands: History holds 17 whole commands (up to 255 characters), oldest
// first. Every launch from the command line or the panel adds its command; Alt-F8 shows the list
// as "Spustene subory", and Up / Down bring entries back while the panels are hidden.
#pragma once

#include <string_view>

namespace shell {

// Adds a launched command unless it equals the newest entry; with 17 entries the oldest goes. HistPos is not moved.
void AddToHistory(std::string_view command);
// Up / Down while the panels are hidden: the previous / next entry from HistPos into CmdLine.
void RecallHistoryUp();
void RecallHistoryDown();
// Alt-F8: the list in a window; a chosen entry fills the command line without running it.
void HistoryDialog();

// The window's rows for a list of count entries (cells counted from 0).
struct HistoryLayout {
  int Top = 0, Bottom = 0;  // window rows
  int FirstEntry = 0;       // row of entry 1
  int CancelRow = 0;        // row of "Zrušiť"
};
HistoryLayout LayoutHistory(int count, int screenRows = 25);
// How many of count entries the window has room for on a screen of screenRows rows.
int HistoryEntriesShown(int count, int screenRows);

}  // namespace shell
