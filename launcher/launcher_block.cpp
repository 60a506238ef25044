// Placing and reading the LauncherBlock.
#include "launcher/launcher_block.h"

#include <algorithm>
#include <vector>

#include "pc/dos/dos.h"

namespace launcher {

std::optional<LauncherBlock> LauncherBlock::Allocate() {
  pc::dos::Result<uint16_t> block = pc::dos::AllocateMemory((kBlockBytes + 15) / 16);
  if (!block.Ok()) return std::nullopt;
  LauncherBlock result(pc::FarPtr{0, block.Value});
  std::vector<uint8_t> zeros(kBlockBytes, 0);
  pc::M().Write(result.Linear(0), zeros.data(), zeros.size());
  return result;
}

uint32_t LauncherBlock::Linear(uint32_t offset) const {
  return pc::Linear(address_) + offset;
}

void LauncherBlock::PrepareStart(std::string_view homeDosPath) const {
  pc::Machine& m = pc::M();
  m.WriteByte(Linear(0), 0);
  size_t n = std::min<size_t>(homeDosPath.size(), 255);
  m.WriteByte(Linear(kHomeDirOffset), static_cast<uint8_t>(n));
  m.Write(Linear(kHomeDirOffset + 1), homeDosPath.data(), n);
}

uint8_t LauncherBlock::Request() const { return pc::M().ReadByte(Linear(0)); }

std::string LauncherBlock::Command() const {
  pc::Machine& m = pc::M();
  std::string text(m.ReadByte(Linear(kCommandOffset)), '\0');
  m.Read(Linear(kCommandOffset + 1), text.data(), text.size());
  return text;
}

std::string LauncherBlock::HomeDir() const {
  pc::Machine& m = pc::M();
  std::string text(m.ReadByte(Linear(kHomeDirOffset)), '\0');
  m.Read(Linear(kHomeDirOffset + 1), text.data(), text.size());
  return text;
}

bool LauncherBlock::ReportWanted() const { return pc::M().ReadByte(Linear(kReportWantedOffset)) == 1; }

void LauncherBlock::WriteReport(std::string_view codePageText) const {
  pc::Machine& m = pc::M();
  size_t n = std::min(codePageText.size(), kReportMax);
  m.WriteByte(Linear(kReportOffset), static_cast<uint8_t>(n));
  m.Write(Linear(kReportOffset + 1), codePageText.data(), n);
}

}  // namespace launcher
