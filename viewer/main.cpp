// ROREDIDO.EXE: runs the viewer on kl's machine or, from a plain shell, on a private one.
#include "pc/term/standalone.h"
#include "viewer/viewer.h"

int main(int argc, char** argv) { return pc::term::RunStandalone(argc, argv, viewer::ViewerMain); }
