// Recognising SGR mouse reports in a byte stream.
#include "launcher/mouse_filter.h"

#include <cctype>

namespace launcher {
namespace {

// Separates mouse reports from the other bytes of terminal input, which come back in their order.
// Filter puts what the last call held back in front of the new bytes and tries MatchReport at each
// Esc; the verdict consumes a report, holds the tail or lets the Esc through. Held bytes leave
// only through a later Filter or TakePending.
enum class Match { No, Partial, Full };

// Whether text starts with a report; on Full, length and the report are set.
Match MatchReport(std::string_view text, size_t& length, MouseReport& report) {
  static constexpr std::string_view kIntro = "\x1b[<";
  // Comparing only what has arrived keeps Esc [ as a candidate, while Esc O is refused at once.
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
      // Growth stops at 100000, so a value never passes 999999 and cannot overflow; further digits
      // are consumed without effect.
      if (values[index] < 100000) values[index] = values[index] * 10 + (c - '0');
      digits = true;
    } else if (c == ';' && index < 2 && digits) {
      ++index;
      digits = false;
    } else if ((c == 'M' || c == 'm') && index == 2 && digits) {
      // For Esc [<20;10;5M, b is 16 + 4: ctrl and shift give Modifiers 5, low 0 is button 1, and
      // the position becomes column 9, row 4.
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
      // Counted from the Esc through the final letter, so Filter can skip it whole.
      length = i + 1;
      return Match::Full;
    } else {
      return Match::No;
    }
  }
  return Match::Partial;
}

}  // namespace

std::string MouseFilter::Filter(std::string_view bytes, const Sink& onMouse) {
  std::string text = pending_ + std::string(bytes);
  pending_.clear();
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '\x1b') {
      out += text[i++];
      continue;
    }
    size_t length = 0;
    MouseReport report;
    switch (MatchReport(std::string_view(text).substr(i), length, report)) {
      case Match::Full:
        if (onMouse) onMouse(report);
        i += length;
        break;
      case Match::Partial:
        // Partial means the text ran out inside the report, so no later input is delayed with it.
        pending_ = text.substr(i);
        return out;
      case Match::No:
        // Only the Esc passes; the bytes after it are examined afresh.
        out += text[i++];
        break;
    }
  }
  return out;
}

std::string MouseFilter::TakePending() {
  std::string out;
  out.swap(pending_);
  return out;
}

}  // namespace launcher
