// The information panel (Kind 4): memory, the active panel's drive and directory, the drive's
// size and free space, the directory summary and byte total, and the volume label.
#pragma once

#include <cstdint>
#include <string>

#include "panels/panel_model.h"

namespace panels {

void DrawInfoFrame(const PanelSettings& p);
void DrawInfoValues(const PanelSettings& p);

// The figures the panel shows, computed now from ActivePanel, DOS and the BIOS.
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
InfoFigures ComputeInfoFigures();

}  // namespace panels
