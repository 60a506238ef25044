// Recognising mouse reports and paste markers in a byte stream.
#include "launcher/input_filter.h"

#include <cctype>

namespace launcher {
namespace {

enum class Match { No, Partial, Full };

// A report is never longer; a longer run of digits is not one (and is not held without end).
constexpr size_t kMaxReport = 32;

// Whether text starts with a report; on Full, length and the report are set.
Match MatchReport(std::string_view text, size_t& length, MouseReport& report) {
  static constexpr std::string_view kIntro = "\x1b[<";
  text = text.substr(0, kMaxReport);
  size_t n = std::min(text.size(), kIntro.size());
  if (text.substr(0, n) != kIntro.substr(0, n)) return Match::No;
  // A lone Esc at the end of a read is the Esc key: it goes on at once.
  if (text.size() == 1) return Match::No;
  if (text.size() < kIntro.size()) return Match::Partial;
  int values[3] = {0, 0, 0};
  int index = 0;
  bool digits = false;
  for (size_t i = kIntro.size(); i < text.size(); ++i) {
    char c = text[i];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      if (values[index] < 100000) values[index] = values[index] * 10 + (c - '0');
      digits = true;
    } else if (c == ';' && index < 2 && digits) {
      ++index;
      digits = false;
    } else if ((c == 'M' || c == 'm') && index == 2 && digits) {
      int b = values[0];
      report = MouseReport{};
      report.Motion = (b & 32) != 0;
      report.Modifiers = ((b & 4) ? 1 : 0) | ((b & 8) ? 2 : 0) | ((b & 16) ? 4 : 0);
      int low = b & 3;
      if (b & 64) {
        report.Button = low == 0 ? 4 : 5;
        report.Pressed = true;
      } else if (low == 3) {
        report.Button = 0;
      } else {
        report.Button = low == 0 ? 1 : low == 1 ? 2 : 3;
        report.Pressed = c == 'M';
      }
      report.Column = values[1] > 0 ? values[1] - 1 : 0;
      report.Row = values[2] > 0 ? values[2] - 1 : 0;
      length = i + 1;
      return Match::Full;
    } else {
      return Match::No;
    }
  }
  return text.size() < kMaxReport ? Match::Partial : Match::No;
}

// Whether text starts with a paste marker; on Full, start tells which one.
Match MatchPaste(std::string_view text, bool& start) {
  for (std::string_view marker : {std::string_view("\x1b[200~"), std::string_view("\x1b[201~")}) {
    size_t n = std::min(text.size(), marker.size());
    if (text.substr(0, n) != marker.substr(0, n) || text.size() == 1) continue;
    if (n < marker.size()) return Match::Partial;
    start = marker[4] == '0';
    return Match::Full;
  }
  return Match::No;
}

// Whether text starts with an unmodified cursor key in either form.
Match MatchCursorKey(std::string_view text, CursorKey& key) {
  if (text.size() < 2 || text[0] != '\x1b' || (text[1] != '[' && text[1] != 'O')) return Match::No;
  if (text.size() == 2) return Match::Partial;
  switch (text[2]) {
    case 'A': key = CursorKey::Up; return Match::Full;
    case 'B': key = CursorKey::Down; return Match::Full;
    case 'C': key = CursorKey::Right; return Match::Full;
    case 'D': key = CursorKey::Left; return Match::Full;
    case 'H': key = CursorKey::Home; return Match::Full;
    case 'F': key = CursorKey::End; return Match::Full;
    default: return Match::No;
  }
}

}  // namespace

std::string InputFilter::Filter(std::string_view bytes, const MouseSink& onMouse,
                                const PasteSink& onPaste, const KeySink& onKey) {
  std::string text = pending_ + std::string(bytes);
  pending_.clear();
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '\x1b') {
      out += text[i++];
      continue;
    }
    std::string_view rest = std::string_view(text).substr(i);
    size_t length = 0;
    MouseReport report;
    bool start = false;
    CursorKey key = CursorKey::Up;
    Match mouse = onMouse ? MatchReport(rest, length, report) : Match::No;
    Match paste = onPaste ? MatchPaste(rest, start) : Match::No;
    Match cursor = onKey ? MatchCursorKey(rest, key) : Match::No;
    if (mouse == Match::Full) {
      onMouse(report);
      i += length;
    } else if (paste == Match::Full) {
      onPaste(start);
      i += 6;
    } else if (cursor == Match::Full) {
      onKey(key);
      i += 3;
    } else if (mouse == Match::Partial || paste == Match::Partial || cursor == Match::Partial) {
      pending_ = std::string(rest);
      return out;
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::string InputFilter::TakePending() {
  std::string out;
  out.swap(pending_);
  return out;
}

}  // namespace launcher
