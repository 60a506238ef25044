// The three small panel dialogs: "Typ okna" (display kind), "Typ usporiadania" (sort order) and
// "Nastav disk" (drive). Each acts on the left half for the F1 variant of its key and on the right
// half for the F2 variant, as LastKey tells.
#pragma once

#include <string>

namespace panels {

void KindDialog();
void SortDialog();
void DriveDialog();

// The drive letters that can be selected (A, B, C ... up to the number of logical drives, at
// most 20), leaving the active panel's drive selected.
std::string AvailableDrives();

}  // namespace panels
