// The LauncherBlock: the memory block through which a PC program asks kl to run a command or to
// stop. It lives in the machine's DOS arena for the whole session, so its address stays the same
// across every start. Its layout (byte 0 the request, offset 2 the command, offset 94 the home
// directory, the failure report at 350) is pc/launcher_block_layout.h, which the panel program
// shares; the command field may run over the home-directory field, so the home directory is
// written again before every start.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pc/launcher_block_layout.h"
#include "pc/machine.h"

namespace launcher {

class LauncherBlock {
 public:
  // Allocates the block in the current machine's arena; nullopt when the arena is full.
  static std::optional<LauncherBlock> Allocate();

  pc::FarPtr Address() const { return address_; }
  // Before a start: clears the request (so a program that ends without setting it is not taken
  // for one that asked for a command) and writes the home directory at offset 94.
  void PrepareStart(std::string_view homeDosPath) const;
  uint8_t Request() const;
  std::string Command() const;  // the length-prefixed string at offset 2
  std::string HomeDir() const;  // the length-prefixed string at offset 94
  bool ReportWanted() const;
  void WriteReport(std::string_view codePageText) const;  // cut to pc::kLauncherReportMax

 private:
  explicit LauncherBlock(pc::FarPtr address) : address_(address) {}
  uint32_t Linear(uint32_t offset) const;
  pc::FarPtr address_;
};

}  // namespace launcher
