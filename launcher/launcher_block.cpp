// Placing and reading the LauncherBlock.
#include "launcher/launcher_block.h"

#include <algorithm>
#include <vector>

#include "pc/dos/dos.h"

namespace launcher {

// Moves requests and replies between kl and a PC program through one zeroed block of machine
// memory. PrepareStart sets the block up before a program runs; Request, Command and HomeDir then
// read back what it left, and WriteReport leaves text for the next one. Nothing is cached here, so
// each call sees the bytes as they are now.
std::optional<LauncherBlock> LauncherBlock::Allocate() {
  // DOS hands out 16-byte paragraphs, so the size is rounded up: 33 bytes would take 3 paragraphs.
  pc::dos::Result<uint16_t> block = pc::dos::AllocateMemory((pc::kLauncherBlockBytes + 15) / 16);
  if (!block.Ok()) return std::nullopt;
  LauncherBlock result(pc::FarPtr{0, block.Value});
  std::vector<uint8_t> zeros(pc::kLauncherBlockBytes, 0);
  pc::M().Write(result.Linear(0), zeros.data(), zeros.size());
  return result;
}

uint32_t LauncherBlock::Linear(uint32_t offset) const {
  return pc::Linear(address_) + offset;
}

void LauncherBlock::PrepareStart(std::string_view homeDosPath) const {
  pc::Machine& m = pc::M();
  m.WriteByte(Linear(pc::kLauncherRequestOffset), 0);
  // The length prefix is a single byte, so a longer path is cut to 255.
  size_t n = std::min<size_t>(homeDosPath.size(), 255);
  m.WriteByte(Linear(pc::kLauncherHomeDirOffset), static_cast<uint8_t>(n));
  m.Write(Linear(pc::kLauncherHomeDirOffset + 1), homeDosPath.data(), n);
}

uint8_t LauncherBlock::Request() const {
  return pc::M().ReadByte(Linear(pc::kLauncherRequestOffset));
}

std::string LauncherBlock::Command() const {
  pc::Machine& m = pc::M();
  // Sized from the length byte first, so Read fills exactly that many bytes; length 0 gives an
  // empty string.
  std::string text(m.ReadByte(Linear(pc::kLauncherCommandOffset)), '\0');
  m.Read(Linear(pc::kLauncherCommandOffset + 1), text.data(), text.size());
  return text;
}

std::string LauncherBlock::HomeDir() const {
  pc::Machine& m = pc::M();
  std::string text(m.ReadByte(Linear(pc::kLauncherHomeDirOffset)), '\0');
  m.Read(Linear(pc::kLauncherHomeDirOffset + 1), text.data(), text.size());
  return text;
}

bool LauncherBlock::ReportWanted() const {
  return pc::M().ReadByte(Linear(pc::kLauncherReportWantedOffset)) == 1;
}

void LauncherBlock::WriteReport(std::string_view codePageText) const {
  pc::Machine& m = pc::M();
  size_t n = std::min(codePageText.size(), pc::kLauncherReportMax);
  m.WriteByte(Linear(pc::kLauncherReportOffset), static_cast<uint8_t>(n));
  m.Write(Linear(pc::kLauncherReportOffset + 1), codePageText.data(), n);
}

}  // namespace launcher
