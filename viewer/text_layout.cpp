// Row arithmetic of the viewer: characters in both decodings, the row above a row start, the row
// holding a position, the last page, page steps, the percentage, the whole-page picture and the
// mouse scroll zones.
#include "viewer/text_layout.h"

#include "pc/codepage.h"

namespace viewer {

namespace {

bool IsBreakByte(uint8_t b) { return b == 13 || b == 10; }
bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// The start of the character that ends just before pos (pos > 1, a character boundary, the
// byte before it no line break).
uint64_t CharBefore(TextSource& text, uint64_t pos, Decoding decoding) {
  if (decoding == Decoding::CodePage || !IsContinuation(text.At(pos - 1))) return pos - 1;
  // A continuation byte: part of the sequence that starts up to three bytes earlier, if that
  // sequence is valid and ends exactly here; otherwise a marker of its own.
  for (uint32_t back = 2; back <= 4 && back < pos; ++back) {
    const uint8_t b = text.At(pos - back);
    if (IsContinuation(b)) continue;
    if (Utf8SequenceAt(text, pos - back) == back) return pos - back;
    break;
  }
  return pos - 1;
}

// The character boundary at or before pos: the start of the CR LF or UTF-8 sequence pos lies in.
uint64_t BoundaryAt(TextSource& text, uint64_t pos, Decoding decoding) {
  if (pos > 1 && text.At(pos) == 10 && text.At(pos - 1) == 13) return pos - 1;
  if (decoding == Decoding::Utf8 && IsContinuation(text.At(pos))) {
    for (uint32_t back = 1; back <= 3 && pos > back; ++back) {
      const uint8_t b = text.At(pos - back);
      if (IsContinuation(b)) continue;
      if (Utf8SequenceAt(text, pos - back) > back) return pos - back;
      break;
    }
  }
  return pos;
}

// The row start holding the character at pos, counted from the start of its logical line:
// rows of a line begin every 80 characters.
uint64_t RowInLine(TextSource& text, uint64_t lineStart, uint64_t pos, Decoding decoding) {
  if (decoding == Decoding::CodePage) return lineStart + kRowCells * ((pos - lineStart) / kRowCells);
  uint64_t p = lineStart, rowStart = lineStart;
  uint64_t count = 0;
  while (p < pos) {
    p += UnitAt(text, p, decoding).Bytes;
    if (++count % kRowCells == 0 && p <= pos) rowStart = p;
  }
  return rowStart;
}

}  // namespace

uint32_t Utf8SequenceAt(TextSource& text, uint64_t pos) {
  const uint8_t lead = text.At(pos);
  uint32_t extra = 0;
  uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (pos + extra > text.Length()) return 0;
  const uint8_t second = text.At(pos + 1);
  if (second < low || second > high) return 0;
  for (uint32_t i = 2; i <= extra; ++i)
    if (!IsContinuation(text.At(pos + i))) return 0;
  return extra + 1;
}

TextUnit UnitAt(TextSource& text, uint64_t pos, Decoding decoding) {
  TextUnit unit;
  const uint8_t b = text.At(pos);
  if (b == 13) {
    unit.Break = true;
    unit.Bytes = (pos < text.Length() && text.At(pos + 1) == 10) ? 2 : 1;
    return unit;
  }
  if (b == 10) {
    unit.Break = true;
    return unit;
  }
  if (decoding == Decoding::CodePage || b < 0x80) {
    unit.Glyph = (b == 7 || b == 8) ? uint8_t{' '} : b;
    return unit;
  }
  const uint32_t length = Utf8SequenceAt(text, pos);
  unit.Glyph = kMarkerGlyph;
  if (length == 0) return unit;
  unit.Bytes = length;
  char32_t ch = b & (0x7F >> length);
  for (uint32_t i = 1; i < length; ++i) ch = (ch << 6) | (text.At(pos + i) & 0x3F);
  if (const auto code = pc::UnicodeToCodePage(ch)) unit.Glyph = *code;
  return unit;
}

uint64_t RowAbove(TextSource& text, uint64_t topPos, Decoding decoding) {
  if (topPos <= 1) return 1;
  if (topPos - 1 > text.Length()) topPos = text.Length() + 1;
  // Not after a line break: the top row continues a row that was filled without one.
  if (!IsBreakByte(text.At(topPos - 1))) {
    if (decoding == Decoding::CodePage) return topPos > kRowCells ? topPos - kRowCells : 1;
    uint64_t p = topPos;
    for (int i = 0; i < kRowCells && p > 1; ++i) p = CharBefore(text, p, decoding);
    return p;
  }
  // E: first byte of the line break that ends the previous logical line; S: that line's start.
  uint64_t e = topPos - 1;
  if (topPos >= 3 && text.At(topPos - 2) == 13 && text.At(topPos - 1) == 10) e = topPos - 2;
  const uint64_t s = text.BreakBefore(e) + 1;
  // Its last display row; for an empty line (or one of 80, 160, ... characters) the row of its
  // line break alone.
  return RowInLine(text, s, e, decoding);
}

uint64_t RowStartOf(TextSource& text, uint64_t pos, Decoding decoding) {
  const uint64_t length = text.Length();
  if (length == 0 || pos <= 1) return 1;
  if (pos > length) pos = length;
  pos = BoundaryAt(text, pos, decoding);
  const uint64_t lineStart = text.BreakBefore(pos) + 1;
  return RowInLine(text, lineStart, pos, decoding);
}

uint64_t LastPageTop(TextSource& text, int rowCount, Decoding decoding) {
  const uint64_t length = text.Length();
  if (length == 0) return 1;
  // The last character or line break, and the row that holds it: the file's last row.
  uint64_t top = RowStartOf(text, length, decoding);
  for (int i = 1; i < rowCount && top > 1; ++i) top = RowAbove(text, top, decoding);
  return top;
}

uint64_t PageDownFrom(TextSource& text, uint64_t topPos, int rowCount, Decoding decoding) {
  const auto nothing = [](int, int, uint8_t, uint64_t) {};
  for (int i = 0; i < rowCount; ++i) {
    const PageExtent extent = LayOutRows(text, topPos, rowCount, decoding, nothing);
    if (extent.EndPos > text.Length() || extent.SecondRowPos == 0) break;  // Down stops here
    topPos = extent.SecondRowPos;
  }
  return topPos;
}

uint64_t PageUpFrom(TextSource& text, uint64_t topPos, int rowCount, Decoding decoding) {
  for (int i = 0; i < rowCount && topPos > 1; ++i) topPos = RowAbove(text, topPos, decoding);
  return topPos;
}

uint16_t PercentShown(uint64_t endPos, uint64_t length) {
  if (length == 0) return 100;
  return static_cast<uint16_t>(static_cast<unsigned __int128>(endPos - 1) * 100 / length);
}

bool LooksLikeUtf8(std::span<const uint8_t> bytes, bool atEnd) {
  SpanSource text(bytes);
  bool high = false;
  const uint64_t length = bytes.size();
  for (uint64_t pos = 1; pos <= length;) {
    const uint8_t b = bytes[pos - 1];
    if (b < 0x80) {
      ++pos;
      continue;
    }
    high = true;
    const uint32_t n = Utf8SequenceAt(text, pos);
    if (n != 0) {
      pos += n;
      continue;
    }
    // Invalid here; valid only if the window cut a sequence that goes on beyond it.
    if (atEnd || length - pos >= 3) return false;
    std::vector<uint8_t> tail(bytes.begin() + static_cast<ptrdiff_t>(pos - 1), bytes.end());
    for (const int fill : {0x80, 0x90, 0xA0, 0xBF}) {
      std::vector<uint8_t> probe = tail;
      probe.resize(4, static_cast<uint8_t>(fill));
      SpanSource p(probe);
      const uint32_t m = Utf8SequenceAt(p, 1);
      if (m != 0 && m > tail.size()) return true;
    }
    return false;
  }
  return high;
}

std::vector<std::string> PageRows(TextSource& text, uint64_t topPos, int rowCount, Decoding decoding) {
  std::vector<std::string> rows(static_cast<size_t>(rowCount), std::string(kRowCells, ' '));
  LayOutRows(text, topPos, rowCount, decoding, [&](int column, int row, uint8_t glyph, uint64_t) {
    rows[static_cast<size_t>(row - 1)][static_cast<size_t>(column - 1)] = static_cast<char>(glyph);
  });
  return rows;
}

std::vector<std::string> PageRows(std::span<const uint8_t> text, uint64_t topPos, int rowCount) {
  SpanSource source(text);
  return PageRows(source, topPos, rowCount, Decoding::CodePage);
}

uint64_t RowAbove(std::span<const uint8_t> text, uint64_t topPos) {
  SpanSource source(text);
  return RowAbove(source, topPos, Decoding::CodePage);
}

MouseZone ZoneOfRow(int mouseRow, int screenRows) {
  const int area = screenRows - 2;
  if (mouseRow >= 1 && mouseRow <= area / 3) return MouseZone::ScrollUp;
  if (mouseRow >= area / 3 + area / 2 && mouseRow <= area) return MouseZone::ScrollDown;
  return MouseZone::None;
}

}  // namespace viewer
