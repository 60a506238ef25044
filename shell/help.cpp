// The help window of F1: the keys of the panels in two columns, in the toolkit's normal style,
// placed in the middle of the first 25 rows (where the toolkit's windows live). It fits every screen height from 20 rows; on screens of
// fewer than 23 rows it has no "Zrušiť" button (Esc and Enter still close it).
#include "shell/help.h"

#include <algorithm>
#include <string>

#include "panels/program_state.h"
#include "panels/text.h"
#include "screen/screen.h"
#include "shell/shell_state.h"
#include "toolkit/toolkit.h"

namespace shell {
namespace {

struct HelpEntry {
  const char* Key;
  const char* Text;
};

// UTF-8; a key takes 12 columns, its text at most 25 (the code page has every letter used).
constexpr HelpEntry kLeft[] = {
    {"Tab", "druhý panel"},
    {"Enter", "spusť, vstúp do adresára"},
    {"Ctrl-Enter", "vlož meno do príkazu"},
    {"Insert", "označ alebo odznač súbor"},
    {"Sivé + -", "označ, odznač podľa masky"},
    {"Sivé *", "obráť označenie"},
    {"Ctrl-C", "porovnaj panely"},
    {"Alt-písmeno", "hľadaj meno"},
    {"F3 Shift-F3", "prezri súbor"},
    {"F5", "kopíruj"},
    {"F6", "premenuj alebo presuň"},
    {"F7", "vytvor adresár, súbor"},
    {"F8", "zmaž"},
    {"F10", "koniec programu"},
};
constexpr HelpEntry kRight[] = {
    {"Šípky PgUp", "PgDn Home End: pohyb"},
    {"Alt-F1 F2", "disk ľavého, pravého"},
    {"Ctrl-F1 F2", "typ ľavého, pravého"},
    {"Shift-F1 F2", "usporiadanie panelu"},
    {"Ctrl-L", "informácie o disku"},
    {"Ctrl-R", "načítaj panel znova"},
    {"Ctrl-U", "vymeň panely"},
    {"Ctrl-O Esc", "obrazovka príkazov"},
    {"Alt-F5", "informácie o počítači"},
    {"Alt-F6", "veľkosť adresárov"},
    {"Alt-F8", "spustené súbory"},
    {"Alt-F9", "25 alebo 50 riadkov"},
    {"Alt-C", "CD prehrávač"},
    {"Ctrl-S", "šetrič obrazovky"},
};
constexpr int kLines = static_cast<int>(std::size(kLeft));
static_assert(std::size(kLeft) == std::size(kRight));

}  // namespace

void ShowHelp() {
  panels::ProgramState& s = Panels();
  // The toolkit's windows live on the first 25 rows, also in 50-line mode.
  const int rows = std::min<int>(screen::Sizes().ScreenRows, 25);
  // The window's margin and frame, the lines, a blank row, the button and its shadow, frame and
  // margin; the window's shadow below it.
  const bool button = rows >= 23;
  const int height = 2 + kLines + (button ? 3 : 0) + 2;
  const int top = std::max(0, (rows - height - 1) / 2);
  const int bottom = top + height - 1;
  auto& dlg = s.CommandDialog;
  toolkit::DlgOpen(dlg, toolkit::kStyleNormal, 1, static_cast<uint8_t>(top), 78,
                   static_cast<uint8_t>(bottom), "Pomoc");
  for (int i = 0; i < kLines; ++i) {
    const uint8_t row = static_cast<uint8_t>(top + 2 + i);
    toolkit::DlgText(dlg, 3, row, 7, 4, panels::Cp(kLeft[i].Key));
    toolkit::DlgText(dlg, 15, row, 7, 0, panels::Cp(kLeft[i].Text));
    toolkit::DlgText(dlg, 41, row, 7, 4, panels::Cp(kRight[i].Key));
    toolkit::DlgText(dlg, 53, row, 7, 0, panels::Cp(kRight[i].Text));
  }
  if (button)
    toolkit::DlgButton(dlg, toolkit::kPushButton, 36, static_cast<uint8_t>(top + 3 + kLines),
                       panels::Cp("Zrušiť"));
  std::string result;
  toolkit::DlgRun(dlg, 1, result);
  toolkit::DlgClose(dlg);
}

}  // namespace shell
