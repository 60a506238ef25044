// The information panel (Kind 4): memory, the active panel's drive and directory, the drive's
// size and free space, the directory summary and byte total, and the volume label.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "panels/panel_model.h"

namespace panels {

struct ProgramState;

// The lines of the panel, from the top.
enum InfoLine : int {
  kInfoTotalMemory, kInfoFreeMemory, kInfoDirectoryLabel, kInfoDirectory, kInfoTotalLabel,
  kInfoTotal, kInfoFreeLabel, kInfoFree, kInfoContentsLabel, kInfoSummary, kInfoBytesLabel,
  kInfoBytes, kInfoVolumeLabel, kInfoLines
};
// Where the lines stand for a screen height: rows 4 to 22 of the 25-line screen, closer together
// when the screen is shorter; the host name (if any) below the volume label, in rows of 36.
struct InfoLayout {
  int Rows[kInfoLines] = {};
  int NameRow = 0;                     // its label; the name on the rows below
  std::vector<std::string> NameLines;  // empty: no host name shown
};
InfoLayout LayOutInfoPanel(int screenRows, const std::optional<std::string>& hostName);
// The host name of the entry under the active panel's cursor, when it is an alias.
std::optional<std::string> ActiveHostName(const ProgramState& s);

void DrawInfoFrame(const ProgramState& s, const PanelSettings& p);
void DrawInfoValues(ProgramState& s, const PanelSettings& p);

// The figures the panel shows, computed now from the active panel, DOS and the BIOS.
struct InfoFigures {
  int64_t TotalMemory = 0;    // bytes
  int64_t FreeMemory = 0;
  char Drive = 'C';
  int64_t DiskTotal = -1;
  int64_t DiskFree = -1;
  std::string Summary;        // code page
  int64_t BytesInDirectory = 0;
  std::string Label;          // code page; "nenájdený" when there is none
};
InfoFigures ComputeInfoFigures(const ProgramState& s);

}  // namespace panels
