// The single shell-state object; see shell_state.h.
#include "shell/shell_state.h"

#include <memory>

#include "panels/program_state.h"

namespace shell {
namespace {
std::unique_ptr<ShellState>& Holder() {
  static std::unique_ptr<ShellState> state = std::make_unique<ShellState>();
  return state;
}
}  // namespace

ShellState& Shell() { return *Holder(); }

void ResetShell() {
  panels::ResetProgram();
  Holder() = std::make_unique<ShellState>();
}

}  // namespace shell
