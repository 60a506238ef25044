// The code page chart: all 256 codes of KL's code page with their hex labels, drawn into the text
// page of the current machine in the mode it is in, with samples of joined frames, blocks and
// Slovak text below. Used by `klshot --chart`, which loads ProgramFont first as the programs do.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace pc::screenshot {

// Writes the chart into the page (direct video-memory writes; the glyphs are whatever glyph RAM
// holds). `title` is UTF-8 and goes on the top row.
void DrawCodePageChart(pc::Machine& machine, const char* title);

}  // namespace pc::screenshot
