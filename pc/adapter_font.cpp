// Reads the adapter's code-page-437 glyphs from the console fonts; see adapter_font.h.
//
// A console font (PSF version 1 or 2) holds up to 512 glyphs and a table naming the Unicode
// characters each glyph shows. No single Debian font covers all 256 characters of code page 437,
// so several fonts of the VGA design are tried in order and each code takes its glyph from the
// first one that has its character (or an accepted stand-in, such as ▶ for ►).
#include "pc/adapter_font.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

#include "pc/codepage.h"

namespace pc {
namespace {

// A parsed console font: glyph bitmaps (8 pixels wide) and the glyph of each character.
struct ConsoleFont {
  int Height = 0;
  std::vector<uint8_t> Bitmaps;  // glyph g at bytes g * Height ...
  std::unordered_map<char32_t, int> GlyphOf;
};

std::optional<std::vector<uint8_t>> ReadCompressedFile(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");  // also reads files that are not compressed
  if (file == nullptr) return std::nullopt;
  std::vector<uint8_t> data;
  uint8_t buffer[16384];
  for (;;) {
    const int n = gzread(file, buffer, sizeof buffer);
    if (n < 0) {
      gzclose(file);
      return std::nullopt;
    }
    if (n == 0) break;
    data.insert(data.end(), buffer, buffer + n);
    if (data.size() > (8u << 20)) {  // no console font is this large
      gzclose(file);
      return std::nullopt;
    }
  }
  gzclose(file);
  return data;
}

uint32_t Le32(const std::vector<uint8_t>& d, size_t at) {
  return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (uint32_t{d[at + 3]} << 24);
}

// Decodes one UTF-8 character of a PSF2 table at d[i]; advances i. Returns nullopt when the bytes
// are not a character (the table's separators 0xFE and 0xFF included).
std::optional<char32_t> NextUtf8(const std::vector<uint8_t>& d, size_t& i, size_t end) {
  const uint8_t b0 = d[i];
  int extra = 0;
  char32_t ch = 0;
  if (b0 < 0x80) { ch = b0; }
  else if ((b0 & 0xE0) == 0xC0) { extra = 1; ch = b0 & 0x1F; }
  else if ((b0 & 0xF0) == 0xE0) { extra = 2; ch = b0 & 0x0F; }
  else if ((b0 & 0xF8) == 0xF0) { extra = 3; ch = b0 & 0x07; }
  else return std::nullopt;
  if (i + extra >= end) return std::nullopt;
  for (int k = 1; k <= extra; ++k) {
    if ((d[i + k] & 0xC0) != 0x80) return std::nullopt;
    ch = (ch << 6) | (d[i + k] & 0x3F);
  }
  i += extra + 1;
  return ch;
}

std::optional<ConsoleFont> ParsePsf(const std::vector<uint8_t>& d) {
  ConsoleFont font;
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    const uint8_t mode = d[2];
    font.Height = d[3];
    const size_t count = (mode & 0x01) ? 512 : 256;
    const size_t glyphBytes = count * font.Height;
    if (font.Height == 0 || d.size() < 4 + glyphBytes) return std::nullopt;
    font.Bitmaps.assign(d.begin() + 4, d.begin() + 4 + glyphBytes);
    if ((mode & 0x06) == 0) return std::nullopt;  // no Unicode table: glyph order unknown
    size_t i = 4 + glyphBytes;
    size_t glyph = 0;
    bool inSequence = false;
    while (glyph < count && i + 1 < d.size()) {
      const char32_t u = d[i] | (d[i + 1] << 8);
      i += 2;
      if (u == 0xFFFF) {
        ++glyph;
        inSequence = false;
      } else if (u == 0xFFFE) {
        inSequence = true;  // combining sequences follow; only single characters are used
      } else if (!inSequence) {
        font.GlyphOf.emplace(u, static_cast<int>(glyph));
      }
    }
    return font;
  }
  if (d.size() >= 32 && Le32(d, 0) == 0x864AB572) {
    const uint32_t headerSize = Le32(d, 8), flags = Le32(d, 12), count = Le32(d, 16);
    const uint32_t bytesPerGlyph = Le32(d, 20), height = Le32(d, 24), width = Le32(d, 28);
    if (width != 8 || height == 0 || height > 32 || bytesPerGlyph != height || count > 4096) return std::nullopt;
    const size_t glyphEnd = size_t{headerSize} + size_t{count} * bytesPerGlyph;
    if (d.size() < glyphEnd || (flags & 1) == 0) return std::nullopt;
    font.Height = static_cast<int>(height);
    font.Bitmaps.assign(d.begin() + headerSize, d.begin() + glyphEnd);
    size_t i = glyphEnd;
    uint32_t glyph = 0;
    bool inSequence = false;
    while (glyph < count && i < d.size()) {
      if (d[i] == 0xFF) {
        ++glyph;
        inSequence = false;
        ++i;
      } else if (d[i] == 0xFE) {
        inSequence = true;
        ++i;
      } else if (const auto ch = NextUtf8(d, i, d.size())) {
        if (!inSequence) font.GlyphOf.emplace(*ch, static_cast<int>(glyph));
      } else {
        ++i;
      }
    }
    return font;
  }
  return std::nullopt;
}

// What code page 437 has at the 27 places where KL's code page carries Slovak letters.
constexpr std::pair<uint8_t, char32_t> kCp437AtSlovak[] = {
    {145, U'æ'}, {146, U'Æ'}, {149, U'ò'}, {150, U'û'}, {155, U'¢'}, {156, U'£'}, {159, U'ƒ'},
    {166, U'ª'}, {167, U'º'}, {168, U'¿'}, {172, U'¼'}, {181, U'╡'}, {210, U'╥'}, {212, U'╘'},
    {213, U'╒'}, {214, U'╓'}, {224, U'α'}, {226, U'Γ'}, {229, U'σ'}, {230, U'µ'}, {231, U'τ'},
    {232, U'Φ'}, {233, U'Θ'}, {234, U'Ω'}, {236, U'∞'}, {237, U'φ'}, {253, U'²'}};

// The characters that may show code `code` of code page 437, best first.
std::vector<char32_t> Cp437Candidates(int code) {
  if (code == 0) return {};  // blank
  for (const auto& [c, ch] : kCp437AtSlovak) {
    if (c == code) return {ch, ch == U'µ' ? U'μ' : ch};
  }
  const char32_t ch = CodePageToUnicode(static_cast<uint8_t>(code));
  switch (ch) {
    case U'►': return {ch, U'▶', U'▸'};
    case U'◄': return {ch, U'◀', U'◂'};
    case U'ß': return {ch, U'β'};
    case U'∙': return {ch, U'•', U'·'};
    case 0x00A0: return {ch, U' '};
    default: return {ch};
  }
}

// Fonts of the VGA design tried in order, by height.
const char* const kFonts16[] = {"FullGreek-VGA16", "Uni2-VGA16", "Uni1-VGA16", "Lat15-VGA16",
                                "default8x16", "Uni3-TerminusBoldVGA16"};
const char* const kFonts8[] = {"FullGreek-VGA8", "Uni2-VGA8", "Uni1-VGA8", "Lat15-VGA8",
                               "default8x8", "Lat2-VGA8"};

std::optional<ConsoleFont> OpenFont(const std::string& directory, const char* name, int height) {
  for (const char* suffix : {".psf.gz", ".psfu.gz", ".psf", ".psfu"}) {
    const auto data = ReadCompressedFile(directory + "/" + name + suffix);
    if (!data) continue;
    auto font = ParsePsf(*data);
    if (font && font->Height == height) return font;
  }
  return std::nullopt;
}

// Fills glyphs (256 x height) from the fonts; `have[code]` tells which codes found one.
bool FillFromFonts(const std::string& directory, const char* const* names, size_t nameCount, int height,
                   uint8_t* glyphs, std::array<bool, 256>& have) {
  bool any = false;
  for (size_t n = 0; n < nameCount; ++n) {
    const auto font = OpenFont(directory, names[n], height);
    if (!font) continue;
    any = true;
    for (int code = 0; code < 256; ++code) {
      if (have[code]) continue;
      for (const char32_t ch : Cp437Candidates(code)) {
        const auto it = font->GlyphOf.find(ch);
        if (it == font->GlyphOf.end()) continue;
        const size_t at = size_t(it->second) * height;
        if (at + height > font->Bitmaps.size()) continue;
        std::memcpy(glyphs + code * height, font->Bitmaps.data() + at, height);
        have[code] = true;
        break;
      }
    }
  }
  have[0] = true;  // code 0 is blank by definition
  return any;
}

}  // namespace

std::string AdapterFontDirectory() {
  const char* env = std::getenv("KL_CONSOLE_FONTS");
  return env != nullptr && *env != '\0' ? std::string(env) : std::string("/usr/share/consolefonts");
}

AdapterFontSet LoadAdapterFonts(const std::string& directory) {
  AdapterFontSet set;
  std::array<bool, 256> have16{}, have8{};
  set.Found16 = FillFromFonts(directory, kFonts16, std::size(kFonts16), 16, set.Glyphs16.data(), have16);
  set.Found8 = FillFromFonts(directory, kFonts8, std::size(kFonts8), 8, set.Glyphs8.data(), have8);
  for (int code = 0; code < 256; ++code) {
    if (!have8[code] && have16[code]) {
      for (int r = 0; r < 8; ++r) set.Glyphs8[code * 8 + r] = set.Glyphs16[code * 16 + 2 * r + 1];
    } else if (!have16[code] && have8[code]) {
      for (int r = 0; r < 16; ++r) set.Glyphs16[code * 16 + r] = set.Glyphs8[code * 8 + r / 2];
    }
  }
  return set;
}

const uint8_t* AdapterGlyphs(uint8_t height) {
  static const AdapterFontSet set = LoadAdapterFonts(AdapterFontDirectory());
  return height == 8 ? set.Glyphs8.data() : set.Glyphs16.data();
}

}  // namespace pc
