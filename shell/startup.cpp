// Startup and MainLoop. The idle pass polls the keyboard through the machine's idling polls, so
// waiting for a key costs no processor time.
#include "shell/startup.h"

#include "panels/drawing.h"
#include "panels/panel_modes.h"
#include "panels/program_state.h"
#include "panels/reading.h"
#include "panels/text.h"
#include "pc/bios.h"
#include "pc/console.h"
#include "pc/dos/dos.h"
#include "pc/program_parts.h"
#include "screen/clock.h"
#include "screen/mouse.h"
#include "screen/saver.h"
#include "screen/screen.h"
#include "shell/command_line.h"
#include "shell/key_table.h"
#include "shell/launcher_link.h"
#include "shell/mouse_dispatch.h"
#include "shell/shell_state.h"
#include "shell/state_file.h"
#include "toolkit/toolkit.h"

namespace shell {

void ResetForStart() {
  // Nothing of a previous run in this process is kept: its CD module is forgotten too, as DOS
  // frees an ended program's blocks.
  pc::ResetProgram();
  TakeDialogsFromPanelHeap();
}

void StartupError() {
  panels::ProgramState& s = Panels();
  toolkit::DlgOpen(s.ErrorDialog, toolkit::kStyleError, 15, 5, 65, 14,
                   "Spustenie Kvadrolumenatora");
  toolkit::DlgText(s.ErrorDialog, 23, 8, 4, 15, panels::Cp("Chyba pri spúšťaní Kvadrolumenatora"));
  toolkit::DlgText(s.ErrorDialog, 24, 9, 4, 15, panels::Cp("Kvadrolumenator sa spúšťa : KL.EXE"));
  toolkit::DlgButton(s.ErrorDialog, toolkit::kPushButton, 35, 11, panels::Cp("Zrušiť"));
  std::string result;
  // The answer is not looked at: however the window is closed, the program ends with 255.
  toolkit::DlgRun(s.ErrorDialog, 1, result);
  toolkit::DlgClose(s.ErrorDialog);
  if (screen::MousePresent()) screen::MouseHide();
  screen::RestoreTextMode();
  pc::ExitProgram(255);
}

void ReadRestoredPanels(panels::ProgramState& s) {
  // The command may have removed the directory it ran in: read the nearest one that is left.
  panels::PanelSettings here;
  here.Path.Set(pc::dos::CurrentDosPath() + "\\");
  panels::ChangeToPanelDir(here);
  panels::ReadDirectory(s, s.Active(), panels::DrawMode::Active);
  panels::ChangeToPanelDir(s.Passive());
  panels::ReadDirectory(s, s.Passive(), panels::DrawMode::Passive);
}

void Startup(const pc::ProgramArgs& args) {
  namespace con = pc::console;
  panels::ProgramState& s = Panels();
  auto& sh = Shell();
  screen::ReadScreenSize();
  screen::LoadFont();
  if (!ReadLaunchParameters(args)) StartupError();
  s.StartMode = con::LastMode();
  s.Is50Lines = s.StartMode == pc::kMode50Lines;
  con::WriteLn();
  con::WriteLn();
  panels::HeapTake(s, 2 * pc::kScreenBufferBytes);
  screen::SaveScreen(sh.UserScreen.data());
  screen::SaveScreen(s.PanelScreen.data());
  s.PanelsHidden = false;
  sh.HistCount = 0;
  sh.HistPos = 1;
  sh.CmdLen = 0;
  panels::SetKeyLabel(s, 1, "F1 Pomoc");
  panels::SetKeyLabel(s, 2, "F3 Prezri");
  panels::SetKeyLabel(s, 3, panels::Cp("F5 Kopíruj"));
  panels::SetKeyLabel(s, 4, panels::Cp("F6 Prepíš"));
  panels::SetKeyLabel(s, 5, "F7 Vytvor");
  panels::SetKeyLabel(s, 6, panels::Cp("F8 Zmaž"));
  ReadHomeDir();
  panels::HeapTake(s, 2 * panels::kEntryArrayBytes);
  s.Side(0).Entries = 0;
  s.Side(1).Entries = 1;
  bool restored = sh.LaunchMode == 2 && RestoreState();
  if (!restored) {
    s.Side(0) = panels::FreshPanel(0);
    s.Side(1) = panels::FreshPanel(1);
    s.ActiveSide = 0;
  }
  panels::DrawFrame(s, s.Side(0));
  panels::DrawFrame(s, s.Side(1));
  panels::DrawKeyBar(s);
  if (sh.LaunchMode == 2) TakeCommandReport();
  if (restored) {
    ReadRestoredPanels(s);
  } else {
    panels::ReadDirectory(s, s.Active(), panels::DrawMode::Active);
    panels::ReadDirectory(s, s.Passive(), panels::DrawMode::Passive);
    s.SelectMask.Set("*.*");
    s.UnselectMask.Set("*.*");
    sh.SpareMask.Set("*.*");
  }
  panels::ChangeToPanelDir(s.Active());
  sh.CmdScroll = 1;
  if (screen::MouseDetect()) {
    screen::MouseWheelEnable();
    screen::MouseShow();
  }
}

void HandleKey(uint16_t code) {
  auto& sh = Shell();
  sh.CmdMessage.clear();  // a report stays until the next key
  screen::MouseHide();
  screen::HideCursor();
  DispatchKey(code);
  screen::ShowCursor();
  RedrawCommandLine();
}

void MainLoop(const pc::ProgramArgs& args) {
  pc::console::SetCheckBreak(false);
  Startup(args);
  RedrawCommandLine();
  for (;;) {
    screen::MouseShow();
    while (!screen::KeyWaiting()) {
      screen::UpdateClock();
      DispatchMouse();
      // A resized terminal: the page takes its new height.
      if (panels::FollowScreenSize(Panels())) RedrawCommandLine();
    }
    HandleKey(pc::ReadKey());
  }
}

void KlPanelMain(const pc::ProgramArgs& args) {
  ResetForStart();
  MainLoop(args);
}

}  // namespace shell
