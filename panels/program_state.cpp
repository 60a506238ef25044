// The single program-state object and the fixed heap's accounting (dialog records are taken from
// it through the toolkit's allocator hook, so the information panel shows what is really free).
#include "panels/program_state.h"

#include <cstdlib>

namespace panels {
namespace {
std::unique_ptr<ProgramState>& Holder() {
  static std::unique_ptr<ProgramState> state = std::make_unique<ProgramState>();
  return state;
}
}  // namespace

ProgramState& Program() { return *Holder(); }

void ResetProgram() {
  Holder() = std::make_unique<ProgramState>();
  toolkit::ResetToolkitState(toolkit::WindowShadow::Drawn);
  toolkit::State().Allocate = [](size_t bytes) -> void* {
    if (!HeapTake(static_cast<int64_t>(bytes))) return nullptr;
    void* block = std::malloc(bytes);
    if (!block) HeapGive(static_cast<int64_t>(bytes));
    return block;
  };
  toolkit::State().Release = [](void* block, size_t bytes) {
    std::free(block);
    HeapGive(static_cast<int64_t>(bytes));
  };
}

int64_t FreeHeapBytes() { return kHeapBytes - Program().HeapUsed; }

bool HeapTake(int64_t bytes) {
  if (Program().HeapUsed + bytes > kHeapBytes) return false;
  Program().HeapUsed += bytes;
  return true;
}

void HeapGive(int64_t bytes) {
  Program().HeapUsed -= bytes;
  if (Program().HeapUsed < 0) Program().HeapUsed = 0;
}

}  // namespace panels
