// The one ViewerState of the process.
#include "viewer/viewer_state.h"

namespace viewer {

namespace {
ViewerState& Storage() {
  static ViewerState state;
  return state;
}
}  // namespace

ViewerState& Viewer() { return Storage(); }

void ResetViewer() { Storage() = ViewerState{}; }

}  // namespace viewer
