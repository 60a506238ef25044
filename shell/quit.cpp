// Quitting the panel program.
#include "shell/quit.h"

#include "cdplayer/cd_module.h"
#include "panels/program_state.h"
#include "panels/text.h"
#include "pc/console.h"
#include "pc/launcher_block_layout.h"
#include "pc/program.h"
#include "screen/mouse.h"
#include "screen/screen.h"
#include "shell/key_table.h"
#include "shell/launcher_link.h"
#include "shell/shell_state.h"
#include "shell/state_file.h"
#include "toolkit/toolkit.h"

namespace shell {

// Puts the question in a window and goes on only when DlgRun answers 1, the first button added;
// any other answer just closes the window and returns. After a yes the order matters: ExitProgram
// does not come back, so the screen, the CD module and the state file are all dealt with before
// it.
void QuitProgram() {
  namespace con = pc::console;
  panels::ProgramState& s = Panels();
  toolkit::DlgOpen(s.CommandDialog, toolkit::kStyleNormal, 16, 6, 63, 14,
                   panels::Cp("Ukončenie programu"));
  toolkit::DlgText(s.CommandDialog, 21, 9, 7, 0, panels::Cp("Chceš naozaj ukončiť Kvadrolumenator ?"));
  toolkit::DlgButton(s.CommandDialog, toolkit::kPushButton, 29, 11, panels::Cp("Ukončiť"));
  toolkit::DlgButton(s.CommandDialog, toolkit::kPushButton, 42, 11, panels::Cp("Zrušiť"));
  std::string result;
  uint8_t r = toolkit::DlgRun(s.CommandDialog, 1, result);
  toolkit::DlgClose(s.CommandDialog);
  if (r != 1) return;
  SetExitRequest(pc::kLauncherQuit);
  screen::MouseHide();
  screen::RestoreTextMode();
  con::TextColor(7);
  con::TextBackground(0);
  con::WriteLn();
  screen::RestoreScreen(Shell().UserScreen.data());
  // The row is counted from the bottom: 23 on a 25-row screen, 48 on a 50-row one.
  con::GotoXY(1, static_cast<uint8_t>(screen::Sizes().ScreenRows - 2));
  if (cdplayer::Module().Loaded) ReleaseCdModule();
  // With the file gone, a later RestoreState returns false and that start gets fresh panels.
  DeleteStateFile();
  pc::ExitProgram(0);
}

}  // namespace shell
