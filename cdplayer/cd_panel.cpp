// The CD player panel and its two error windows; see cd_panel.h.
#include "cdplayer/cd_panel.h"

#include <string>

#include "cdplayer/cd_module.h"
#include "panels/text.h"
#include "pc/console.h"
#include "toolkit/toolkit.h"

namespace cdplayer {
namespace {

void ErrorWindow(toolkit::DialogVar& dialog, uint8_t x1, uint8_t x2, uint8_t textX,
                 const char* text) {
  toolkit::DlgOpen(dialog, toolkit::kStyleError, x1, 6, x2, 13, "Chyba");
  toolkit::DlgText(dialog, textX, 8, 4, 15, text);
  toolkit::DlgButton(dialog, toolkit::kPushButton, 35, 10, panels::Cp("Zrušiť"));
  std::string ignored;
  toolkit::DlgRun(dialog, 1, ignored);
  toolkit::DlgClose(dialog);
}

}  // namespace

TrackChoice TrackFromField(const std::string& field) {
  if (field.empty() || field[0] < '1' || field[0] > '9') return {};
  unsigned value = 0;
  for (const char c : field) {
    if (c < '0' || c > '9') return {0, true};
    value = (value * 10 + static_cast<unsigned>(c - '0')) % 256;
  }
  return {static_cast<uint8_t>(value), true};
}

void CdPlayerCommand(const std::string& homeDir, toolkit::DialogVar& dlg,
                     toolkit::DialogVar& errorDialog) {
  if (!Module().Loaded) {
    if (!CdLoadModule(homeDir)) {
      ErrorWindow(errorDialog, 21, 59, 26, "Nemozem nacitat ovladac CDROM");
      return;
    }
    if (!CdInit()) {
      ErrorWindow(errorDialog, 22, 58, 27, "Nemozem inicializovat CDROM");
      CdRelease();
      return;
    }
  }

  // Two rows of buttons: in one row the five captions do not fit inside the frame without the
  // long pause caption covering "Stop", so a click there would choose the wrong button. The
  // track field takes two digits (tracks 1 to 99).
  toolkit::DlgOpen(dlg, toolkit::kStyleNormal, 4, 8, 76, 18, panels::Cp("Panel CD prehrávača"));
  toolkit::DlgText(dlg, 12, 10, 7, 0, panels::Cp("Číslo piesne na prehratie: "));
  toolkit::DlgInput(dlg, toolkit::kInputNormal, 39, 10, 41, "1");
  toolkit::DlgButton(dlg, toolkit::kPushButton, 12, 12, "Hraj  >");
  toolkit::DlgButton(dlg, toolkit::kPushButton, 27, 12, "Pauza || \\ Znova ..>");
  toolkit::DlgButton(dlg, toolkit::kPushButton, 53, 12, "Stop  --");
  toolkit::DlgButton(dlg, toolkit::kPushButton, 20, 14, "Dopredu  >>");
  toolkit::DlgButton(dlg, toolkit::kPushButton, 41, 14, "Dozadu  <<");

  std::string nameBuf;
  uint8_t result = 0;
  do {
    result = toolkit::DlgRun(dlg, 1, nameBuf);
    const TrackChoice choice = TrackFromField(nameBuf);
    if (choice.FromField) {
      pc::console::GotoXY(10, 1);
      pc::console::WriteNumber(choice.Track);
    }
    switch (result) {
      case 1: CdPlay(choice.Track, false, false); break;
      case 2: CdIsPlaying() ? CdPause() : CdResume(); break;
      case 3: CdStop(); break;
      case 4: CdSkip(10); break;
      case 5: CdSkip(-10); break;
      default: break;
    }
  } while (result != 0);
  toolkit::DlgClose(dlg);
}

}  // namespace cdplayer
