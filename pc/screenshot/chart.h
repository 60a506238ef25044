// The code page chart: all 256 codes of KL's code page with their hex labels, drawn into the text
// page of the current machine in the mode it is in, with samples of joined frames, blocks and
// Slovak text below. Used by `klshot --chart` to show ProgramFont as the programs load it.
#pragma once

#include <cstdint>
#include <string>

#include "pc/machine.h"

namespace pc::screenshot {

// Writes the chart into the page (direct video-memory writes; the glyphs are whatever glyph RAM
// holds). `title` is UTF-8 and goes on the top row.
void DrawCodePageChart(pc::Machine& machine, const char* title);

// On a fresh private machine: selects `modeWord` (3 or 0103h), reads the screen size, loads
// ProgramFont as the programs do (screen::ReadScreenSize, screen::LoadFont), draws the chart and
// writes it as PNG. The process's current machine is restored afterwards.
bool WriteChartPng(uint16_t modeWord, const std::string& path);

}  // namespace pc::screenshot
