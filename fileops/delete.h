// The delete command (F8): the cursor entry or every selected entry of the active panel, after
// one question; directories with everything below them (any depth), read-only, hidden and system
// files too, without changing the mode of anything.
#pragma once

namespace panels {
struct ProgramState;
}

namespace fileops {

void DeleteCommand(panels::ProgramState& s);

}  // namespace fileops
