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
    if (!HeapTake(Program(), static_cast<int64_t>(bytes))) return nullptr;
    void* block = std::malloc(bytes);
    if (!block) HeapGive(Program(), static_cast<int64_t>(bytes));
    return block;
  };
  toolkit::State().Release = [](void* block, size_t bytes) {
    std::free(block);
    HeapGive(Program(), static_cast<int64_t>(bytes));
  };
}

int64_t FreeHeapBytes(const ProgramState& s) { return kHeapBytes - s.HeapUsed; }

bool HeapTake(ProgramState& s, int64_t bytes) {
  if (s.HeapUsed + bytes > kHeapBytes) return false;
  s.HeapUsed += bytes;
  return true;
}

void HeapGive(ProgramState& s, int64_t bytes) {
  s.HeapUsed -= bytes;
  if (s.HeapUsed < 0) s.HeapUsed = 0;
}

}  // namespace panels
