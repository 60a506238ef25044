// The state file KL_TEMP.TMP that carries the panels from one run of the panel program to the
// next: 1232 bytes in four blocks (LeftPanel 119, RightPanel 119, ActiveSide/FrameBack/StartMode
// and the three masks 771, History/HistCount/HistPos 223), no header.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace shell {

inline constexpr size_t kStateFileBytes = 1232;
inline constexpr char kStateFileName[] = "KL_TEMP.TMP";
using StateBytes = std::array<uint8_t, kStateFileBytes>;

// TEMP followed by one backslash when TEMP is set and not empty, else HomeDir.
std::string TempDir();
std::string StateFilePath();

// The file's bytes for the program's current state (the records as StoreSides leaves them).
StateBytes EncodeState();
// Takes the saved values back into the program's state: records (keeping this run's arrays),
// ActiveSide, FrameBack, StartMode, masks, History. Values a panel cannot have are brought back
// into range.
void DecodeState(const StateBytes& bytes);

// RememberedName of both panels := their cursor entries, StoreSides, then the file written.
void SaveState();
// Reads the file; false (nothing changed) when it is missing or shorter than 1232 bytes.
bool RestoreState();
void DeleteStateFile();

}  // namespace shell
