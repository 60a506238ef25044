// Takes the terminal's mouse reports (SGR form, ESC [ < b ; x ; y M/m) out of the raw input a
// host command gets, so a command that did not ask for the mouse never sees them, and one that
// did gets them in the form it asked for (re-encoded by its terminal). A report split between two
// reads is held until it is complete.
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

class MouseFilter {
 public:
  using Sink = std::function<void(const MouseReport&)>;
  // Returns the bytes that are not mouse reports; reports go to onMouse.
  std::string Filter(std::string_view bytes, const Sink& onMouse);
  // The start of a report held back; when no more bytes come soon, it was not a report.
  bool HasPending() const { return !pending_.empty(); }
  std::string TakePending();

 private:
  std::string pending_;
};

}  // namespace launcher
