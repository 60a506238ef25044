// The three small panel dialogs: "Typ okna" (display kind), "Typ usporiadania" (sort order) and
// "Nastav disk" (drive). Each acts on the half it is given: 0 the left (the F1 variant of its
// key), 1 the right (the F2 variant).
#pragma once

#include <cstdint>
#include <string>

namespace panels {

struct ProgramState;

// Where "Nastav disk" stands for n letters: window columns x1..x2 and the distance of its buttons
// (5, or 3 when more than 13 letters would make the window wider than the screen).
struct DriveWindow {
  int X1 = 0, X2 = 0, Step = 5;
};
DriveWindow DriveWindowFor(uint8_t side, int column, int letters, int screenColumns);

void KindDialog(ProgramState& s, uint8_t side);
void SortDialog(ProgramState& s, uint8_t side);
void DriveDialog(ProgramState& s, uint8_t side);

// The drive letters that can be selected (A, B, C ... up to the number of logical drives, at
// most 20), leaving the active panel's drive selected.
std::string AvailableDrives(const ProgramState& s);

}  // namespace panels
