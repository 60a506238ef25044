// The help window's texts and layout. Texts are code-page bytes ("\xA0" is á, "\xE7" is š,
// "\x9C" is ť).
#include "viewer/help_window.h"

#include <string>

#include "screen/screen.h"
#include "toolkit/dialog_run.h"

namespace viewer {

namespace {

struct HelpLine {
  uint8_t Column;
  uint8_t Row;
  const char* Text;
};

constexpr HelpLine kHelpLines[] = {
    {17, 5, "Tremolix, program na prezeranie obsahu suborov"},
    {17, 7, "Autori: t\xA1m KL"},
    {17, 9, "Funkcie kl\xA0ves:"},
    {18, 10, "PgUp...........Posun o stranku vzad"},
    {18, 11, "PgDn...........Posun o stranku vpred"},
    {18, 12, "Home...........Posun na zaciatok suboru"},
    {18, 13, "End............Posun na koniec suboru"},
    {18, 14, "F1.............Informacie o programe"},
    {18, 15, "F7.............Vyhladaj retazec"},
    {18, 16, "Shift - F7.....Vyhladaj retazec opat"},
    {18, 17, "F10, Esc.......Ukoncenie programu"},
};

}  // namespace

void RunHelpWindow(toolkit::DialogVar& dialog) {
  toolkit::DlgOpen(dialog, toolkit::kStyleNormal, 12, 3, 69, 22, "N\xA0poveda");
  for (const HelpLine& line : kHelpLines) toolkit::DlgText(dialog, line.Column, line.Row, 7, 0, line.Text);
  toolkit::DlgButton(dialog, toolkit::kPushButton, 35, 19, "Zru\xE7i\x9C");
  std::string result;
  toolkit::DlgRun(dialog, 1, result);
  toolkit::DlgClose(dialog);
  screen::HideCursor();
}

}  // namespace viewer
