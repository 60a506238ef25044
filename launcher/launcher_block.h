// The LauncherBlock: the memory block through which a PC program asks kl to run a command or to
// stop. It lives in the machine's DOS arena for the whole session, so its address stays the same
// across every start. Byte 0 is the request, offset 2 the command, offset 94 the home directory;
// the command field may run over the home-directory field, so the home directory is written again
// before every start.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pc/machine.h"

namespace launcher {

inline constexpr uint8_t kRequestRunCommand = 1;
inline constexpr uint8_t kRequestQuit = 2;
inline constexpr uint32_t kBlockBytes = 512;  // at least 94 + 256
inline constexpr uint32_t kCommandOffset = 2;
inline constexpr uint32_t kHomeDirOffset = 94;
// Past the two fields: the panel program sets byte 350 to 1 when it wants to hear how its command
// (the viewer) failed; kl then writes the last line the command left on the screen, when it
// failed, as a string of up to 80 characters at 351, and an empty one when it did not.
inline constexpr uint32_t kReportWantedOffset = 350;
inline constexpr uint32_t kReportOffset = 351;
inline constexpr size_t kReportMax = 80;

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
  void WriteReport(std::string_view codePageText) const;  // cut to kReportMax

 private:
  explicit LauncherBlock(pc::FarPtr address) : address_(address) {}
  uint32_t Linear(uint32_t offset) const;
  pc::FarPtr address_;
};

}  // namespace launcher
