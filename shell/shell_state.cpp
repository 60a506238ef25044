// The program's state objects: the shell's own and the panels', which the shell owns and hands
// down; see shell_state.h.
#include "shell/shell_state.h"

#include <cstdlib>
#include <memory>

#include "panels/program_state.h"
#include "toolkit/dialog.h"

namespace shell {
namespace {
std::unique_ptr<panels::ProgramState>& PanelsHolder() {
  static std::unique_ptr<panels::ProgramState> state = std::make_unique<panels::ProgramState>();
  return state;
}
}  // namespace

ShellState& Shell() {
  static ShellState state;
  return state;
}

panels::ProgramState& Panels() { return *PanelsHolder(); }

void ResetPanels() {
  PanelsHolder() = std::make_unique<panels::ProgramState>();
  toolkit::ResetToolkitState(toolkit::WindowShadow::Drawn);
  // Dialog records come out of the panels' fixed heap, so the information panel shows what is
  // really free.
  toolkit::State().Allocate = [](size_t bytes) -> void* {
    if (!panels::HeapTake(Panels(), static_cast<int64_t>(bytes))) return nullptr;
    void* block = std::malloc(bytes);
    if (!block) panels::HeapGive(Panels(), static_cast<int64_t>(bytes));
    return block;
  };
  toolkit::State().Release = [](void* block, size_t bytes) {
    std::free(block);
    panels::HeapGive(Panels(), static_cast<int64_t>(bytes));
  };
}

void ResetShell() {
  ResetPanels();
  Shell() = ShellState{};
}

}  // namespace shell
