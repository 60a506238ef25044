// KLPANEL.EXE: the panel program as a binary, attached to kl's machine or on its own.
#include "pc/term/standalone.h"
#include "shell/startup.h"

int main(int argc, char** argv) { return pc::term::RunStandalone(argc, argv, shell::KlPanelMain); }
