// Watching a command's output for the cursor restores and column switches libvterm 0.1.4 does
// not complete; see vterm_fixups.h.
#include "launcher/vterm_fixups.h"

#include <algorithm>
#include <cstring>

namespace launcher {
namespace {

constexpr uint8_t kEsc = 0x1B, kBell = 0x07, kShiftOut = 0x0E, kShiftIn = 0x0F;
constexpr uint8_t kCancel = 0x18, kSubstitute = 0x1A;
// libvterm 0.1.4 keeps 16 parameters of a control sequence and writes the 17th past them.
constexpr int kMaxSeparators = 15;

// What DECCOLM does besides the width: the cursor to the home position (of the scroll region in
// origin mode), then the screen erased in the current colours.
constexpr char kColumnSwitch[] = "\x1b[H\x1b[2J";

}  // namespace

void VtermFixups::ShiftTo(const Charsets& target, std::string& inject) {
  static constexpr char kDesignators[4] = {'(', ')', '*', '+'};
  for (int g = 0; g < 4; ++g) {
    if (std::memcmp(target.Designation[g], current_.Designation[g], 2) == 0) continue;
    inject += static_cast<char>(kEsc);
    inject += kDesignators[g];
    inject += target.Designation[g][0];
    if (target.Designation[g][1] != 0) inject += target.Designation[g][1];
  }
  if (target.Shifted != current_.Shifted) {
    static constexpr const char* kShifts[4] = {"\x0f", "\x0e", "\x1bn", "\x1bo"};
    inject += kShifts[target.Shifted & 3];
  }
  current_ = target;
}

// Whether a byte belongs in the CSI where it stands, as libvterm 0.1.4 reads one: leader
// characters (< = > ?) first, then parameters (digits, ; and :), then intermediates (space to /),
// then the final byte; anything out of that order ends the sequence unfinished.
bool VtermFixups::CsiTakes(uint8_t c) {
  if (c >= 0x40 && c <= 0x7E) return true;  // the final byte
  if (c >= 0x3C && c <= 0x3F) return csiPart_ == CsiPart::Leader;
  if (c >= 0x30 && c <= 0x3B) {
    if (csiPart_ == CsiPart::Intermediates) return false;
    csiPart_ = CsiPart::Parameters;
    return true;
  }
  if (c >= 0x20 && c <= 0x2F) {
    csiPart_ = CsiPart::Intermediates;
    return true;
  }
  return false;
}

bool VtermFixups::EscapeDone(uint8_t final, std::string& inject) {
  const size_t before = inject.size();
  if (collectedLength_ == 0) {
    switch (final) {
      case '7': saved_ = current_; break;
      case '8': ShiftTo(saved_, inject); break;
      case 'c': current_ = saved_ = Charsets{}; break;  // a full reset
      case 'n': current_.Shifted = 2; break;
      case 'o': current_.Shifted = 3; break;
      default: break;
    }
  } else if (!collectedOverflow_ && collectedLength_ <= 2) {
    const char* g = std::strchr("()*+", collected_[0]);
    if (g != nullptr && collected_[0] != 0) {
      char* designation = current_.Designation[g - "()*+"];
      if (collectedLength_ == 2) {
        designation[0] = collected_[1];
        designation[1] = static_cast<char>(final);
      } else {
        designation[0] = static_cast<char>(final);
        designation[1] = 0;
      }
    }
  }
  return inject.size() != before;
}

bool VtermFixups::CsiDone(uint8_t final, std::string& inject) {
  if (collectedOverflow_) return false;
  const size_t before = inject.size();
  const char* p = collected_;
  const char* end = collected_ + collectedLength_;
  char leader = 0;
  if (p < end && std::strchr("<=>?", *p) != nullptr) leader = *p++;
  // Parameters, then intermediates.
  const char* parametersEnd = p;
  while (parametersEnd < end && *parametersEnd >= 0x30 && *parametersEnd <= 0x3F) ++parametersEnd;
  const bool noIntermediates = parametersEnd == end;
  if (leader == 0 && final == 'p' && end - parametersEnd == 1 && *parametersEnd == '!') {
    // A soft reset designates ASCII everywhere, which libvterm leaves undone.
    ShiftTo(Charsets{}, inject);
    saved_ = Charsets{};
  } else if (leader == '?' && noIntermediates && (final == 'h' || final == 'l')) {
    const bool set = final == 'h';
    while (p < parametersEnd) {
      int mode = 0;
      while (p < parametersEnd && *p >= '0' && *p <= '9')
        mode = std::min(mode * 10 + (*p++ - '0'), 100000);  // no mode is that long
      while (p < parametersEnd && !(*p >= '0' && *p <= '9')) ++p;
      if (mode == 3) inject += kColumnSwitch;
      if (mode == 1048 || mode == 1049) {
        if (set)
          saved_ = current_;
        else
          ShiftTo(saved_, inject);
      }
    }
  }
  return inject.size() != before;
}

size_t VtermFixups::Scan(const char* bytes, size_t n, std::string& inject, size_t& drop) {
  inject.clear();
  drop = 0;
  const auto* b = reinterpret_cast<const uint8_t*>(bytes);
  if (mode_ == Mode::DropCsi && DropRestOfCancelled(b, n, drop)) return 0;
  for (size_t i = 0; i < n; ++i) {
    ScanStep step;
    switch (mode_) {
      case Mode::Ground:
        step = GroundRun(b, n, i);
        break;
      case Mode::Escape:
      case Mode::Csi:
        step = SequenceByte(b[i], i, inject, drop);
        break;
      case Mode::String:
      case Mode::StringEscape:
        StringByte(b[i], i);
        break;
      case Mode::DropCsi:  // taken at the start
        break;
    }
    if (step.End) return step.Result;
  }
  return n;
}

bool VtermFixups::DropRestOfCancelled(const uint8_t* b, size_t n, size_t& drop) {
  // The rest of a cancelled sequence, up to its final byte; an Esc starts what comes next.
  while (drop < n && b[drop] != kEsc) {
    const uint8_t c = b[drop++];
    if ((c >= 0x40 && c <= 0x7E) || c == kCancel || c == kSubstitute) {
      mode_ = Mode::Ground;
      break;
    }
  }
  if (drop < n && b[drop] == kEsc) mode_ = Mode::Ground;
  return drop > 0;
}

void VtermFixups::StartEscape() {
  mode_ = Mode::Escape;
  collectedLength_ = 0;
  collectedOverflow_ = false;
}

void VtermFixups::Collect(uint8_t c) {
  if (collectedLength_ < sizeof collected_)
    collected_[collectedLength_++] = static_cast<char>(c);
  else
    collectedOverflow_ = true;
}

VtermFixups::ScanStep VtermFixups::GroundRun(const uint8_t* b, size_t n, size_t& i) {
  // Text and controls run on with nothing to watch but the shifts and the next escape.
  // While a set other than ASCII is in use, text after a UTF-8 character starts a write of
  // its own: libvterm decodes a run of text with the set its first byte asks for, so ASCII
  // behind a UTF-8 character would escape the set in use.
  const char* inUse = current_.Designation[current_.Shifted & 3];
  const bool translated = !(inUse[0] == 'B' && inUse[1] == 0);
  while (i < n && b[i] != kEsc && b[i] != kShiftOut && b[i] != kShiftIn) {
    if (translated && i > 0 && b[i] >= 0x20 && b[i] < 0x80 && b[i - 1] >= 0x80) break;
    ++i;
  }
  if (i == n) return {true, n};
  if (b[i] != kEsc && b[i] != kShiftOut && b[i] != kShiftIn) return {true, i};
  if (b[i] == kShiftOut) current_.Shifted = 1;
  else if (b[i] == kShiftIn) current_.Shifted = 0;
  else StartEscape();
  return {};
}

VtermFixups::ScanStep VtermFixups::SequenceByte(uint8_t c, size_t i, std::string& inject,
                                                size_t& drop) {
  if (c == kEsc) {
    StartEscape();
  } else if (c == kCancel || c == kSubstitute) {
    mode_ = Mode::Ground;
  } else if (c < 0x20) {
    // Controls inside a sequence act at once.
    if (c == kShiftOut) current_.Shifted = 1;
    if (c == kShiftIn) current_.Shifted = 0;
  } else if (c == 0x7F || (mode_ == Mode::Escape && c >= 0x80)) {
    // libvterm 0.1.4 passes over these inside an escape sequence.
  } else if (mode_ == Mode::Csi) {
    return CsiByte(c, i, inject, drop);
  } else {
    return EscapeByte(c, i, inject);
  }
  return {};
}

VtermFixups::ScanStep VtermFixups::EscapeByte(uint8_t c, size_t i, std::string& inject) {
  if (c == '[') {
    // libvterm 0.1.4 starts a CSI (and OSC and DCS) after intermediates too.
    mode_ = Mode::Csi;
    collectedLength_ = 0;
    collectedOverflow_ = false;
    separators_ = 0;
    csiPart_ = CsiPart::Leader;
  } else if (c == ']' || c == 'P') {
    // OSC and DCS; libvterm 0.1.4 reads SOS, PM and APC as plain escapes and their contents as
    // text, and so does this.
    mode_ = Mode::String;
    stringEndsAtBell_ = c == ']';
  } else if (c >= 0x20 && c <= 0x2F) {
    Collect(c);
  } else {
    const bool injected = EscapeDone(c, inject);
    mode_ = Mode::Ground;
    if (injected) return {true, i + 1};
  }
  return {};
}

VtermFixups::ScanStep VtermFixups::CsiByte(uint8_t c, size_t i, std::string& inject, size_t& drop) {
  if (!CsiTakes(c)) {
    mode_ = Mode::Ground;  // libvterm gives the sequence up
    return {};
  }
  if ((c == ';' || c == ':') && ++separators_ > kMaxSeparators) {
    // Cancelled (CAN ends it in libvterm too) before libvterm counts past its room.
    inject = static_cast<char>(kCancel);
    mode_ = Mode::DropCsi;
    return {true, i};
  }
  if (c >= 0x20 && c <= 0x3F) {
    Collect(c);
    return {};
  }
  if (c == 'b' && i > 0) {
    // A repeat: what comes before it goes to libvterm first, so that whether the last
    // character libvterm wrote takes a cell is known when the repeat is looked at (a character
    // in the same read can leave libvterm with one of no width).
    return {true, i};
  }
  if (c == 'b' && !printed_) {
    // A repeat with nothing that takes a cell written last: cancelled, its final byte left out.
    inject = static_cast<char>(kCancel);
    drop = 1;
    mode_ = Mode::Ground;
    return {true, 0};
  }
  if ((c == 's' || c == 'u') && collectedLength_ == 0) {
    // CSI s and CSI u save and restore the cursor as ESC 7 and ESC 8 do; libvterm 0.1.4 takes
    // CSI s for setting left and right margins (and homes the cursor), so both go to it
    // cancelled, with the ESC form after them.
    inject = static_cast<char>(kCancel);
    inject += c == 's' ? "\x1b" "7" : "\x1b" "8";
    if (c == 's')
      saved_ = current_;
    else
      ShiftTo(saved_, inject);
    drop = 1;
    mode_ = Mode::Ground;
    return {true, i};
  }
  const bool injected = CsiDone(c, inject);
  mode_ = Mode::Ground;
  if (injected) return {true, i + 1};
  return {};
}

void VtermFixups::StringByte(uint8_t c, size_t& i) {
  if (mode_ == Mode::String) {
    if (c == kEsc) mode_ = Mode::StringEscape;
    else if ((c == kBell && stringEndsAtBell_) || c == kCancel || c == kSubstitute)
      mode_ = Mode::Ground;
  } else if (c == '\\') {
    mode_ = Mode::Ground;
  } else {
    // Another sequence ends the string and starts here.
    StartEscape();
    --i;
  }
}

}  // namespace launcher
