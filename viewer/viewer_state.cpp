// The running program's ViewerState, kept in the program's record (pc/program_parts.h).
#include "viewer/viewer_state.h"

#include "pc/program_parts.h"

namespace viewer {

ViewerState& Viewer() { return pc::RecordIn<ViewerState>(pc::Program().Viewer); }

void ResetViewer() { Viewer() = ViewerState{}; }

}  // namespace viewer
