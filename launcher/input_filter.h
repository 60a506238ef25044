// Takes what depends on the command's terminal modes out of the raw input a host command gets:
// mouse reports (SGR form, ESC [ < b ; x ; y M/m), the bracketed-paste markers (ESC [ 200 ~ and
// ESC [ 201 ~) and the plain cursor keys (ESC [ A or ESC O A ...). The command's own terminal
// encodes them again as the command asked (no mouse or markers unless asked for, cursor keys in
// normal or application form). A sequence split between two reads is held until it is complete.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace launcher {

struct MouseReport {
  int Button = 0;       // 1 left, 2 middle, 3 right, 4 wheel up, 5 wheel down, 0 none (motion)
  bool Pressed = false;
  bool Motion = false;
  int Column = 0, Row = 0;  // counted from 0
  int Modifiers = 0;        // bit 0 shift, bit 1 alt, bit 2 ctrl
};

enum class CursorKey { Up, Down, Right, Left, Home, End };

class InputFilter {
 public:
  using MouseSink = std::function<void(const MouseReport&)>;
  using PasteSink = std::function<void(bool start)>;
  using KeySink = std::function<void(CursorKey key)>;
  // Returns the other bytes; what was taken out goes to the sinks (a sequence whose sink is
  // null stays in the bytes).
  std::string Filter(std::string_view bytes, const MouseSink& onMouse,
                     const PasteSink& onPaste = nullptr, const KeySink& onKey = nullptr);
  // The start of a sequence held back; when no more bytes come soon, it was not a report.
  bool HasPending() const { return !pending_.empty(); }
  std::string TakePending();

 private:
  std::string pending_;
};

}  // namespace launcher
