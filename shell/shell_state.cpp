// The shell's part of the program's record (pc/program_parts.h): the shell's own state and the
// panels', which the shell owns and hands down; see shell_state.h.
#include "shell/shell_state.h"

#include <cstdlib>
#include <memory>

#include "panels/program_state.h"
#include "pc/program_parts.h"
#include "toolkit/dialog.h"

namespace shell {
namespace {

// The shell's part of the program's record.
struct ShellPart : pc::ProgramPart {
  ShellState Shell;
  std::unique_ptr<panels::ProgramState> Panels = std::make_unique<panels::ProgramState>();
};

ShellPart& Part() { return pc::PartIn<ShellPart>(pc::Program().Shell); }

}  // namespace

ShellState& Shell() { return Part().Shell; }

panels::ProgramState& Panels() { return *Part().Panels; }

void TakeDialogsFromPanelHeap() {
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

void ResetPanels() {
  Part().Panels = std::make_unique<panels::ProgramState>();
  toolkit::ResetToolkitState(toolkit::WindowShadow::Drawn);
  TakeDialogsFromPanelHeap();
}

void ResetShell() {
  ResetPanels();
  Shell() = ShellState{};
}

}  // namespace shell
