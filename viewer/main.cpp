// ROREDIDO.EXE: runs the viewer on kl's machine or, from a plain shell, on a private one. From a
// shell, an error report is repeated on the terminal once it is back to what it was.
#include <cstdio>
#include <cstdlib>

#include "pc/term/standalone.h"
#include "viewer/shell_start.h"
#include "viewer/viewer.h"

int main(int argc, char** argv) {
  if (std::getenv("KL_MACHINE") != nullptr) {
    return pc::term::RunStandalone(argc, argv, viewer::ViewerMain);
  }
  const int code = pc::term::RunStandalone(argc, argv, viewer::ShellViewerMain);
  if (const std::string report = viewer::ErrorReportText(); code != 0 && !report.empty()) {
    std::fprintf(stderr, "%s\n", report.c_str());
  }
  return code;
}
