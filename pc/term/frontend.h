// The terminal frontend of the machine for an event loop: stdin bytes decoded into BIOS keys
// (through a KeyFeeder, so keys beyond the ring's 15 wait for room) and mouse reports, the page
// rendered on the terminal, and a passthrough mode that hands input bytes raw to a host command.
// The loop polls InputFd() and ResizeFd() with NextTimeoutMs() and calls the matching handler.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "pc/host_input.h"
#include "pc/machine.h"
#include "pc/term/input_decoder.h"
#include "pc/term/renderer.h"
#include "pc/term/terminal.h"

namespace pc::term {

class Frontend {
 public:
  // The terminal must be open. Tells the machine whether there is a mouse and the terminal size.
  Frontend(pc::Machine& machine, Terminal& terminal);
  ~Frontend();
  Frontend(const Frontend&) = delete;
  Frontend& operator=(const Frontend&) = delete;

  // Poll for POLLIN, then call OnInputReadable().
  int InputFd() const;
  // Poll for POLLIN, then call OnResize().
  int ResizeFd() const;

  // Reads what stdin has (without blocking) and decodes it, or hands it to the passthrough sink.
  void OnInputReadable();
  // Takes a new terminal size and repaints.
  void OnResize();
  // Milliseconds until OnTimeout() is due (Esc timer, keys waiting for room in the ring);
  // -1 when nothing is due.
  int NextTimeoutMs() const;
  void OnTimeout();
  // Draws the page (only what changed unless force is set).
  void Render(bool force = false);

  // While a sink is set, input bytes go to it raw instead of being decoded (mouse reports too;
  // the caller decides about them), and the keyboard is in the terminal's plain modes. A null
  // sink ends passthrough.
  void SetPassthrough(std::function<void(std::string_view)> sink);
  bool Passthrough() const { return static_cast<bool>(passthrough_); }

  // True after stdin reached its end or the terminal hung up.
  bool InputClosed() const { return inputClosed_; }

  // Feeds bytes as if they came from stdin at nowMs (tests, replays).
  void FeedInput(std::string_view bytes, int64_t nowMs);
  InputDecoder& Decoder() { return decoder_; }
  KeyFeeder& Feeder() { return feeder_; }

 private:
  void OnEvent(const InputEvent& event);
  static int64_t NowMs();

  pc::Machine& machine_;
  Terminal& terminal_;
  Renderer renderer_;
  InputDecoder decoder_;
  KeyFeeder feeder_;
  std::function<void(std::string_view)> passthrough_;
  bool inputClosed_ = false;
  bool mouseAvailable_ = false;
  uint16_t mouseColumn_ = 0xFFFF;
  uint16_t mouseRow_ = 0xFFFF;
  uint16_t mouseButtons_ = 0;
};

}  // namespace pc::term
