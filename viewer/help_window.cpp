// The help window's texts and layout. Texts are code-page bytes ("\xA0" is á, "\xE7" is š,
// "\x9C" is ť). The window takes rows 3 to 22 of the first 25 rows (where the toolkit's windows
// live); on pages of 20 to 22 rows, which have no room for it there, it moves up into the middle
// of the page whole, with every text and the button.
#include "viewer/help_window.h"

#include <algorithm>
#include <string>

#include "screen/screen.h"
#include "toolkit/dialog_run.h"

namespace viewer {

namespace {

constexpr int kTop = 3;      // the window's top row where the page has room
constexpr int kHeight = 20;  // rows 3 to 22: margin, frame, texts, button, frame, margin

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
  // The toolkit's windows live on the first 25 rows, also in 50-line mode.
  const int rows = std::min<int>(screen::Sizes().ScreenRows, 25);
  const int top = rows >= kTop + kHeight ? kTop : std::max(0, (rows - kHeight) / 2);
  const auto at = [top](int row) { return static_cast<uint8_t>(row - kTop + top); };
  toolkit::DlgOpen(dialog, toolkit::kStyleNormal, 12, at(3), 69, at(22), "N\xA0poveda");
  for (const HelpLine& line : kHelpLines)
    toolkit::DlgText(dialog, line.Column, at(line.Row), 7, 0, line.Text);
  toolkit::DlgButton(dialog, toolkit::kPushButton, 35, at(19), "Zru\xE7i\x9C");
  std::string result;
  toolkit::DlgRun(dialog, 1, result);
  toolkit::DlgClose(dialog);
  screen::HideCursor();
}

}  // namespace viewer
