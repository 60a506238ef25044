// What every file command holds while it runs: the key read meanwhile (Esc stops the command
// after its current item or block) and the name its windows show. Each command (copy, delete,
// rename, size scan) is an object of its own built on this; nothing of it outlives the command.
#pragma once

#include <cstdint>
#include <string>

#include "panels/panel_model.h"

namespace panels {
struct ProgramState;
}

namespace fileops {

inline constexpr uint8_t kEsc = 27;

class FileCommand {
 public:
  // The command works on the panels of `state` (and opens its windows in its dialog variables).
  explicit FileCommand(panels::ProgramState& state) : State(state) {}

  // Reads a waiting key (an extended key's second byte is read too and dropped).
  void PollBreakKey();
  // True once Esc was read or a window asked the command to stop.
  bool Stopped() const { return BreakKey == kEsc; }
  void Stop() { BreakKey = kEsc; }

 protected:
  // Puts the phrase for what the command works on in `panel` into Name ("3 adresáre a 1 súbor",
  // or the cursor entry's quoted name); false when there is nothing to work on (an empty listing,
  // the ".." entry).
  bool DescribeChosen(const panels::Panel& panel);

  panels::ProgramState& State;
  // The name the windows show (code-page bytes): the entry being worked on, or what was typed.
  std::string Name;

 private:
  uint8_t BreakKey = 0;
};

}  // namespace fileops
