// The single shell-state object; see shell_state.h.
#include "shell/shell_state.h"

#include "panels/program_state.h"

namespace shell {

ShellState& Shell() {
  static ShellState state;
  return state;
}

panels::ProgramState& Panels() { return panels::Program(); }

void ResetShell() {
  panels::ResetProgram();
  Shell() = ShellState{};
}

}  // namespace shell
