// Pictures of the text page: renders the machine's page as the display adapter would show it,
// with the glyphs now in glyph RAM (so a loaded ProgramFont shows), to an RGB image or a PNG file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace pc::screenshot {

// An RGB picture, 3 bytes per pixel, rows from the top.
struct Image {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Rgb;
};

// The 16 colours of the VGA text modes as 0xRRGGBB, by colour number.
extern const uint32_t kVgaPalette[16];

// Renders the page: 80 columns by (BIOS data 84h + 1) rows, each cell 8 pixels wide and
// GlyphHeight pixels high (16 in 25-line mode, 8 in 50-line mode), drawn from the machine's
// glyph RAM. Attribute bit 7 is shown as a bright background (the picture is a still, so
// blinking has no meaning there). The cursor is not drawn.
Image RenderPage(pc::Machine& machine);

// Writes an image as an 8-bit RGB PNG. False (with a message on stderr) on failure; a file
// left half-written is removed.
bool WritePng(const Image& image, const std::string& path);

// RenderPage then WritePng.
bool WriteScreenshotPng(pc::Machine& machine, const std::string& path);

// Decodes a PNG written by WritePng (or any 8-bit RGB/RGBA PNG) back into an image; for tests
// and tools that compare pictures. False when the file cannot be read as PNG.
bool ReadPng(const std::string& path, Image& image);

}  // namespace pc::screenshot
