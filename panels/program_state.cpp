// The fixed heap's accounting of the panels' state (dialog records are taken from it through the
// toolkit's allocator hook the shell installs, so the information panel shows what is really
// free).
#include "panels/program_state.h"

namespace panels {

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
