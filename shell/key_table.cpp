// The key table. One row per key; where two codes share a row both call its handler, which is
// given the code it was matched on to tell them apart. A feature is plugged in by binding its
// handler in its key's row; a handler that needs no code is bound through IgnoringCode.
#include "shell/key_table.h"

#include <array>

#include "cdplayer/cd_module.h"
#include "cdplayer/cd_panel.h"
#include "fileops/copy.h"
#include "fileops/delete.h"
#include "fileops/dir_size.h"
#include "fileops/rename_create.h"
#include "panels/movement.h"
#include "panels/panel_dialogs.h"
#include "panels/panel_modes.h"
#include "panels/program_state.h"
#include "panels/quick_search.h"
#include "pc/bios.h"
#include "panels/selection.h"
#include "screen/saver.h"
#include "shell/command_line.h"
#include "shell/help.h"
#include "shell/history.h"
#include "shell/launching.h"
#include "shell/launcher_link.h"
#include "shell/quit.h"
#include "shell/shell_state.h"

namespace shell {

void DoNothing(uint16_t) {}

// ---- bindings used outside the table as well ----
// Up / Down while the panels are hidden: the previous / next History entry.
void RecallPrevious() { RecallHistoryUp(); }
void RecallNext() { RecallHistoryDown(); }
// Alt with a letter and the other keys with character 0 below scan code 59: "Hladaj meno".
void QuickSearchKey() { panels::QuickSearch(Panels()); }
// F10 confirmed with the CD-audio module loaded: its memory released before the end.
void ReleaseCdModule() { cdplayer::CdRelease(); }

namespace {

// A row's handler for an operation that does not ask which key called it.
template <void (*Operation)()>
void IgnoringCode(uint16_t) {
  Operation();
}

bool Hidden() { return Panels().PanelsHidden; }

void UpKey() {
  if (Hidden()) RecallPrevious();
  else panels::MoveUp(Panels());
}
void DownKey() {
  if (Hidden()) RecallNext();
  else panels::MoveDown(Panels(), false);
}
// These draw whole panels: with the user screen shown, the panels come back first so the screen
// and the panel records never disagree.
void RereadKey() {
  panels::ShowPanels(Panels());
  panels::RereadPanel(Panels());
}
void ExchangeKey() {
  panels::ShowPanels(Panels());
  panels::ExchangePanels(Panels());
}
// Which half a panel dialog's key asks for: 0 left (the F1 variant), 1 right (the F2 variant).
uint8_t EditedSide(uint16_t code, uint16_t f1Key) { return code == f1Key ? 0 : 1; }
void KindKey(uint16_t code) {
  panels::ShowPanels(Panels());
  panels::KindDialog(Panels(), EditedSide(code, 0x5E00));
}
void SortKey(uint16_t code) {
  panels::ShowPanels(Panels());
  panels::SortDialog(Panels(), EditedSide(code, 0x5400));
}
void DriveKey(uint16_t code) { panels::DriveDialog(Panels(), EditedSide(code, 0x6800)); }
void TogglePanelsKey() { panels::TogglePanels(Panels(), Shell().UserScreen); }
void CdPlayerKey() {
  cdplayer::CdPlayerCommand(Shell().HomeDir.Str(), Panels().CommandDialog, Panels().ErrorDialog);
}
void SysInfoKey() { RunSysInfo(); }
// The file commands draw both panels when they end: the panels come back first. Those that act
// on the selection or the cursor entry do nothing on an information panel, whose own listing
// (and whatever is selected in it) is not shown.
bool ListingHidden() { return Panels().Active().Kind == panels::kInfo; }
void CopyKey() {
  if (ListingHidden()) return;
  panels::ShowPanels(Panels());
  fileops::CopyCommand(Panels());
}
void RenameKey() {
  if (ListingHidden()) return;
  panels::ShowPanels(Panels());
  fileops::RenameCommand(Panels());
}
void CreateKey() {
  panels::ShowPanels(Panels());
  fileops::CreateCommand(Panels());
}
void DeleteKey() {
  if (ListingHidden()) return;
  panels::ShowPanels(Panels());
  fileops::DeleteCommand(Panels());
}
void MeasureKey() {
  if (ListingHidden()) return;
  panels::ShowPanels(Panels());
  fileops::MeasureDirectories(Panels());
}
void ViewKey() { ViewFile(0); }
void ViewNamedKey() { ViewFile(1); }

const auto kTable = std::to_array<KeyRow>({
    {{0x48E0, 0x4800}, "MoveUp", IgnoringCode<UpKey>},
    {{0x4BE0, 0x4B00}, "MoveLeft", [](uint16_t) { panels::MoveLeft(Panels()); }},
    {{0x4DE0, 0x4D00}, "MoveRight", [](uint16_t) { panels::MoveRight(Panels()); }},
    {{0x50E0, 0x5000}, "MoveDown", IgnoringCode<DownKey>},
    {{0x4E2B, 0}, "SelectByMask", [](uint16_t) { panels::SelectByMask(Panels()); }},
    {{0x4A2D, 0}, "UnselectByMask", [](uint16_t) { panels::UnselectByMask(Panels()); }},
    {{0x5200, 0x52E0}, "ToggleEntry", [](uint16_t) { panels::ToggleEntry(Panels()); }},
    {{0x372A, 0}, "InvertSelection", [](uint16_t) { panels::InvertSelection(Panels()); }},
    {{0x47E0, 0x4700}, "MoveHome", [](uint16_t) { panels::MoveHome(Panels()); }},
    {{0x4FE0, 0x4F00}, "MoveEnd", [](uint16_t) { panels::MoveEnd(Panels()); }},
    {{0x49E0, 0x4900}, "MovePageUp", [](uint16_t) { panels::MovePageUp(Panels()); }},
    {{0x51E0, 0x5100}, "MovePageDown", [](uint16_t) { panels::MovePageDown(Panels()); }},
    {{0x1C0D, 0xE00D}, "EnterKey", IgnoringCode<EnterKey>},
    {{0x76E0, 0x7600}, "EnterArchive", IgnoringCode<EnterArchiveKey>},
    {{0x0F09, 0}, "SwitchPanels", [](uint16_t) { panels::SwitchPanels(Panels()); }},
    {{0x3B00, 0}, "ShowHelp", IgnoringCode<ShowHelp>},
    {{0x3D00, 0}, "ViewFile(0)", IgnoringCode<ViewKey>},
    {{0x5600, 0}, "ViewFile(1)", IgnoringCode<ViewNamedKey>},
    {{0x3F00, 0}, "CopyCommand", IgnoringCode<CopyKey>},
    {{0x4000, 0}, "RenameCommand", IgnoringCode<RenameKey>},
    {{0x4100, 0}, "CreateCommand", IgnoringCode<CreateKey>},
    {{0x4200, 0}, "DeleteCommand", IgnoringCode<DeleteKey>},
    {{0x4400, 0}, "QuitProgram", IgnoringCode<QuitProgram>},
    {{0x6800, 0x6900}, "DriveDialog", DriveKey},
    {{0x6C00, 0}, "RunSysInfo", IgnoringCode<SysInfoKey>},
    {{0x6D00, 0}, "MeasureDirectories", IgnoringCode<MeasureKey>},
    {{0x6F00, 0}, "HistoryDialog", IgnoringCode<HistoryDialog>},
    {{0x7000, 0}, "ToggleLines", [](uint16_t) { panels::ToggleLines(Panels()); }},
    {{0x2E00, 0}, "CdPlayer", IgnoringCode<CdPlayerKey>},
    {{0x2E03, 0}, "ComparePanels", [](uint16_t) { panels::ComparePanels(Panels()); }},
    {{0x180F, 0}, "TogglePanels", IgnoringCode<TogglePanelsKey>},
    {{0x1312, 0}, "RereadPanel", IgnoringCode<RereadKey>},
    {{0x1615, 0}, "ExchangePanels", IgnoringCode<ExchangeKey>},
    {{0x1F13, 0}, "ScreenSaver", IgnoringCode<screen::ScreenSaver>},
    {{0x260C, 0}, "ToggleInfoPanel", [](uint16_t) { panels::ToggleInfoPanel(Panels()); }},
    {{0x1C0A, 0x240A}, "InsertEntryName", IgnoringCode<InsertEntryName>},
    {{0x1A1B, 0x1B1D}, "Ctrl-[ Ctrl-]", DoNothing},
    {{0x5E00, 0x5F00}, "KindDialog", KindKey},
    {{0x5400, 0x5500}, "SortDialog", SortKey},
    {{0x0E08, 0}, "Backspace", IgnoringCode<BackspaceKey>},
    {{0x011B, 0}, "Esc", IgnoringCode<EscKey>},
    {{pc::kKeyNotInCodePage, pc::kKeyPasteTooLong}, "UndeliveredText", UndeliveredTextKey},
    {{pc::kKeyPasteMoreLines, 0}, "UndeliveredText", UndeliveredTextKey},
});

}  // namespace

std::span<const KeyRow> KeyTable() { return kTable; }

const KeyRow* FindKeyRow(uint16_t code) {
  for (const KeyRow& row : kTable)
    if (row.Codes[0] == code || (row.Codes[1] != 0 && row.Codes[1] == code)) return &row;
  return nullptr;
}

void DispatchKey(uint16_t code) {
  if (const KeyRow* row = FindKeyRow(code)) row->Handler(code);
  else DefaultKeyHandling(code);
}

void DefaultKeyHandling(uint16_t code) {
  // 0xE0 under a scan code marks a grey key of the cursor block (Ctrl-PgUp, Ctrl-Left, ...),
  // not the letter of that code: such a key without a row of its own types nothing.
  const bool greyKey = (code & 0xFF) == 0xE0 && (code >> 8) != 0;
  const auto character = greyKey ? uint8_t{0} : static_cast<uint8_t>(code & 0xFF);
  TypeCharacter(character);
  if (character == 0 && (code >> 8) < 59) QuickSearchKey();
}

}  // namespace shell
