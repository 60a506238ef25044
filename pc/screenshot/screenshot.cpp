// Renders the text page with the glyph RAM, and reads and writes PNG files with libpng.
#include "pc/screenshot/screenshot.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pc/memory_map.h"

namespace pc::screenshot {

const uint32_t kVgaPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

namespace {
constexpr int kColumns = 80;
// Glyph slots are 32 bytes apart whatever the cell height, so code 65 starts at byte 2080 even
// when only 8 or 16 of its rows are drawn.
constexpr int kGlyphSlotBytes = 32;
}  // namespace

Image RenderPage(pc::Machine& machine) {
  const HostArea& host = machine.Host();
  // The clamp keeps at least one pixel row per cell and stops glyph reads from running into the
  // next code's slot.
  const int cellHeight = std::clamp<int>(host.GlyphHeight, 1, kGlyphSlotBytes);
  // The stored byte is one less than the row count: 24 gives 25 rows. The upper limit of 50 keeps
  // page reads within 8000 bytes.
  const int rows = std::clamp<int>(machine.BdaByte(bda::kRowsMinusOne) + 1, 1, 50);
  Image image;
  image.Width = kColumns * 8;
  image.Height = rows * cellHeight;
  image.Rgb.assign(size_t(image.Width) * image.Height * 3, 0);
  const uint8_t* page = machine.Page();
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      // Each cell is a character byte followed by its attribute byte; row 1, column 2 starts at
      // byte 164.
      const size_t cell = 2 * (size_t(row) * kColumns + column);
      const uint8_t code = page[cell];
      const uint8_t attr = page[cell + 1];
      const uint32_t fg = kVgaPalette[attr & 0x0F];
      // The whole high nibble picks the background, so attribute 0x1F gives colour 15 on colour 1.
      const uint32_t bg = kVgaPalette[attr >> 4];
      const uint8_t* glyph = host.Glyphs + size_t(code) * kGlyphSlotBytes;
      for (int y = 0; y < cellHeight; ++y) {
        uint8_t* out = &image.Rgb[((size_t(row) * cellHeight + y) * image.Width + column * 8) * 3];
        for (int x = 0; x < 8; ++x) {
          const uint32_t colour = (glyph[y] & (0x80 >> x)) ? fg : bg;
          *out++ = uint8_t(colour >> 16);
          *out++ = uint8_t(colour >> 8);
          *out++ = uint8_t(colour);
        }
      }
    }
  }
  return image;
}

bool WritePng(const Image& image, const std::string& path) {
  // The size check guarantees that every row pointer passed to libpng below has a full row behind
  // it.
  if (image.Width <= 0 || image.Height <= 0 ||
      image.Rgb.size() != size_t(image.Width) * image.Height * 3) {
    std::fprintf(stderr, "%s: no picture to write\n", path.c_str());
    return false;
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  // With no error handlers given, libpng reports a fatal error by jumping back here, so this must
  // come before the calls that write.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    std::remove(path.c_str());
    std::fprintf(stderr, "%s: could not write the PNG\n", path.c_str());
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, image.Width, image.Height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.Height; ++y) {
    png_write_row(png, const_cast<png_bytep>(&image.Rgb[size_t(y) * image.Width * 3]));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes buffered bytes, so a full disk may show up only now.
  if (std::fclose(file) != 0) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

bool WriteScreenshotPng(pc::Machine& machine, const std::string& path) {
  return WritePng(RenderPage(machine), path);
}

bool ReadPng(const std::string& path, Image& image) {
  png_image reader;
  std::memset(&reader, 0, sizeof reader);
  reader.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&reader, path.c_str())) return false;
  // Asking for RGB makes libpng convert other PNG formats, and it must precede PNG_IMAGE_SIZE,
  // which depends on the format.
  reader.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(reader));
  // Stride 0 means tightly packed rows, as Image expects. Without a background colour, transparent
  // pixels blend onto the zeroed buffer, that is, black.
  if (!png_image_finish_read(&reader, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&reader);
    return false;
  }
  // The caller's image is changed only after decoding succeeds.
  image.Width = int(reader.width);
  image.Height = int(reader.height);
  image.Rgb = std::move(pixels);
  return true;
}

}  // namespace pc::screenshot
