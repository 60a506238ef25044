// The panels' state in one object: the two sides (each a Panel: its record and its entries) with
// the index of the active one, the key-bar labels, the hidden panels and their screen, the prompt
// width, the two masks, the text-mode pair, the two dialog variables and the fixed heap's budget.
// It lives here, below the shell, because the panels, the file operations and the shell all work
// on it; the shell's own state is in shell/shell_state.h. The one object of a program belongs to
// the shell (shell::Panels()), which hands it to what needs it: nothing here reaches for it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "panels/panel_model.h"
#include "pc/memory_map.h"
#include "pc/pstring.h"
#include "toolkit/dialog.h"

namespace panels {

inline constexpr int64_t kHeapBytes = 230000;     // the program's fixed heap
inline constexpr int64_t kEntryArrayBytes = 65527;  // 2849 x 23, as the heap accounts for it

struct KeyLabel {
  pc::PString<20> Text;
  uint16_t Start = 0;  // 1-based screen column
};

struct ProgramState {
  // The left (0) and the right (1) side, in the order the state file keeps them. The active and
  // the passive panel are these two seen through ActiveSide, never copies of them.
  std::array<Panel, 2> Sides{Panel(FreshPanel(0)), Panel(FreshPanel(1))};
  uint8_t ActiveSide = 0;  // 0 left active, 1 right active
  Panel& Side(int i) { return Sides[i == 0 ? 0 : 1]; }
  Panel& Active() { return Sides[ActiveSide == 0 ? 0 : 1]; }
  Panel& Passive() { return Sides[ActiveSide == 0 ? 1 : 0]; }
  const Panel& Side(int i) const { return Sides[i == 0 ? 0 : 1]; }
  const Panel& Active() const { return Sides[ActiveSide == 0 ? 0 : 1]; }
  const Panel& Passive() const { return Sides[ActiveSide == 0 ? 1 : 0]; }
  std::array<KeyLabel, 6> KeyLabels{};
  std::array<uint8_t, pc::kScreenBufferBytes> PanelScreen{};  // the panels while hidden
  bool PanelsHidden = false;  // the user screen is shown in their place (Ctrl-O)
  uint8_t PromptWidth = 0;    // the active path's width before the command line, as drawn
  pc::PString<12> SelectMask;    // the masks grey + and grey - last asked for
  pc::PString<12> UnselectMask;
  uint16_t StartMode = 3;   // text mode word found at start (or restored low byte)
  bool Is50Lines = false;
  toolkit::DialogVar CommandDialog;
  toolkit::DialogVar ErrorDialog;
  int64_t HeapUsed = 0;     // bytes of the fixed heap in use
  std::string InfoHostName;  // the host name the information panel shows now (empty = none)
};

// Bytes of the fixed heap not in use.
int64_t FreeHeapBytes(const ProgramState& s);
// Takes / gives back heap bytes; false when the budget does not hold them.
bool HeapTake(ProgramState& s, int64_t bytes);
void HeapGive(ProgramState& s, int64_t bytes);

}  // namespace panels
