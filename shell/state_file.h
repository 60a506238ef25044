// The state file KL_TEMP.TMP that carries the panels from one run of the panel program to the
// next: 1232 bytes in four blocks (left record 119, right record 119, ActiveSide/FrameBack/
// StartMode and the three masks 771, History/HistCount/HistPos 223), no header, then a fifth
// block at 1232 with the 17 History entries whole (256-byte slots). The fourth block keeps the
// first 12 characters of each entry where they always stood; a file that ends at 1232 is read as
// before.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace shell {

inline constexpr size_t kClassicStateBytes = 1232;  // the four blocks: the least a file may hold
inline constexpr size_t kWholeHistoryOffset = kClassicStateBytes;
inline constexpr size_t kWholeHistoryBytes = 17 * 256;
inline constexpr size_t kStateFileBytes = kClassicStateBytes + kWholeHistoryBytes;
inline constexpr char kStateFileName[] = "KL_TEMP.TMP";
using StateBytes = std::array<uint8_t, kStateFileBytes>;

// TEMP followed by one backslash when TEMP is set and not empty, else HomeDir.
std::string TempDir();
std::string StateFilePath();

// The file's bytes for the program's current state: the records of the two sides, left first.
StateBytes EncodeState();
// Takes the saved values back into the program's state: the sides' records (their entries stay),
// ActiveSide, FrameBack, StartMode, masks, History. Values a panel cannot have are brought back
// into range. Without the whole-history block (wholeHistory false) the 12-character entries are
// taken; a whole entry is taken only when it begins with its 12 characters.
void DecodeState(const StateBytes& bytes, bool wholeHistory = true);

// RememberedName of both panels := their cursor entries, then the file written.
void SaveState();
// Reads the file; false (nothing changed) when it is missing or shorter than 1232 bytes.
bool RestoreState();
void DeleteStateFile();

}  // namespace shell
