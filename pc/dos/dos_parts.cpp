// The DOS record of the program running in this process; see dos_parts.h.
#include "pc/dos/dos_parts.h"

#include "pc/program_parts.h"

namespace pc::dos {
namespace {

// Put into the program's record before main (ahead of the default-priority constructors, so
// before any thread), never replaced: ResetProgram leaves the slot alone.
struct MakeDosParts {
  MakeDosParts() { Program().Dos = std::make_unique<RecordPart<DosParts>>(); }
};
[[gnu::init_priority(200)]] const MakeDosParts made;

}  // namespace

DosParts& Dos() {
  return static_cast<RecordPart<DosParts>&>(*Program().Dos).Value;
}

}  // namespace pc::dos
