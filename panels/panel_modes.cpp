// Changing what the panels show and where. Every operation that changes which panel is active,
// or edits one side, stores the working records first and loads them afterwards.
#include "panels/panel_modes.h"

#include "panels/drawing.h"
#include "panels/movement.h"
#include "panels/names.h"
#include "panels/program_state.h"
#include "panels/reading.h"
#include "pc/bios.h"
#include "pc/console.h"
#include "pc/mouse_driver.h"
#include "screen/clock.h"
#include "screen/mouse.h"
#include "screen/screen.h"

namespace panels {

void DrawSide(const PanelSettings& p) {
  ProgramState& s = Program();
  if (p.Side == s.ActiveSide) DrawPanel(p, false);
  else DrawPanel(p, true);
}

void SetPanelKind(PanelSettings& p, uint8_t kind) {
  p.PreviousKind = p.Kind;
  p.Kind = kind;
  if (kind == kBrief) p.Columns = 3;
  else if (kind == kFull) p.Columns = 1;
  KeepCursorInView(p);
  DrawFrame(p);
  DrawPathLine(p);
  DrawSide(p);
}

void RefreshInfoPanel() {
  ProgramState& s = Program();
  DrawFrame(s.PassivePanel);
  DrawPassive(false);
}

void SwitchPanels() {
  ProgramState& s = Program();
  if (s.PassivePanel.Kind == kInfo || s.PanelsHidden) return;
  StoreSides();
  s.ActiveSide = static_cast<uint8_t>(1 - s.ActiveSide);
  LoadSides();
  s.CurEntries = &EntriesOf(s.ActivePanel);
  DrawPassive(true);
  DrawActive();
  DrawPathLine(s.ActivePanel);
  ChangeToPanelDir(s.ActivePanel);
}

void RereadPanel() {
  ProgramState& s = Program();
  DrawFrame(s.ActivePanel);
  ReadDirectory(s.ActivePanel, DrawMode::Active);
  if (s.PassivePanel.Kind == kInfo) RefreshInfoPanel();
}

void ExchangePanels() {
  ProgramState& s = Program();
  StoreSides();
  s.LeftPanel.Column = 41;
  s.LeftPanel.Side = 1;
  s.RightPanel.Column = 1;
  s.RightPanel.Side = 0;
  LoadSides();
  s.ActiveSide = static_cast<uint8_t>(1 - s.ActiveSide);
  // The stored halves follow the panels to their new places.
  StoreSides();
  DrawFrame(s.ActivePanel);
  DrawFrame(s.PassivePanel);
  DrawActive();
  DrawPathLine(s.ActivePanel);
  DrawPassive(true);
}

void ToggleInfoPanel() {
  ProgramState& s = Program();
  if (s.PanelsHidden) return;
  PanelSettings& p = s.PassivePanel;
  if (p.Kind != kInfo) {
    SetPanelKind(p, kInfo);
  } else {
    uint8_t back = p.PreviousKind == kFull ? kFull : kBrief;
    p.Kind = back;
    p.Columns = back == kFull ? 1 : 3;
    KeepCursorInView(p);
    DrawFrame(p);
    DrawPassive(true);
  }
}

void TogglePanels(const std::array<uint8_t, pc::kScreenBufferBytes>& userScreen) {
  ProgramState& s = Program();
  if (!s.PanelsHidden) {
    screen::SaveScreen(s.PanelScreen.data());
    screen::RestoreScreen(userScreen.data());
    screen::DrawClock();
    s.PanelsHidden = true;
    DrawPathLine(s.ActivePanel);
    DrawKeyBar();
  } else {
    ShowPanels();
  }
}

void ShowPanels() {
  ProgramState& s = Program();
  if (!s.PanelsHidden) return;
  screen::RestoreScreen(s.PanelScreen.data());
  screen::DrawClock();
  s.PanelsHidden = false;
}

void ToggleLines() {
  ProgramState& s = Program();
  if (s.PanelsHidden) return;
  if (screen::MouseDetect()) screen::MouseHide();
  if (s.Is50Lines) {
    pc::console::TextMode(s.StartMode == pc::kMode50Lines ? pc::kModeColor80 : s.StartMode);
    s.Is50Lines = false;
  } else {
    pc::console::TextMode(pc::kMode50Lines);
    s.Is50Lines = true;
  }
  screen::ReadScreenSize();
  screen::LoadFont();
  KeepCursorInView(s.ActivePanel);
  KeepCursorInView(s.PassivePanel);
  DrawFrame(s.PassivePanel);
  DrawPassive(true);
  DrawFrame(s.ActivePanel);
  DrawActive();
  DrawPathLine(s.ActivePanel);  // the active path line sits on the frame just drawn
  DrawKeyBar();
  if (screen::MouseDetect()) {
    screen::MouseWheelEnable();  // the reset switched the wheel report off
    screen::MouseShow();
  }
  pc::MouseRegs r;
  r.ax = 0x0F;
  r.cx = 8;
  r.dx = 8;
  pc::MouseInterrupt(r);
}

}  // namespace panels
