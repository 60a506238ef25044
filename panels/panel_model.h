// The panel model: the PanelSettings record of one panel, the DirEntry of one directory entry, the
// entry array, and the Panel that owns a record and its entries. In memory sizes are 64-bit
// (today's files and disks); the state file keeps the 119-byte record layout, written and read by
// ToBytes / FromBytes.
#pragma once

#include <array>
#include <cstdint>

#include "pc/pstring.h"

namespace panels {

inline constexpr int kMaxEntries = 2849;  // 2849 x 23 = 65527 bytes, the DOS-era array
inline constexpr size_t kPanelRecordBytes = 119;

// Display kinds (PanelSettings::Kind and PreviousKind). The record keeps them as plain bytes, as
// the state file holds them: a byte read from a file is kept even when it names no kind.
enum PanelKind : uint8_t { kBrief = 1, kFull = 2, kInfo = 4 };
// Sort orders of the file part (PanelSettings::SortOrder), kept as a plain byte the same way.
enum PanelSort : uint8_t { kUnsorted = 0, kBySize = 1, kByExtension = 2, kByName = 3, kByTime = 4 };

struct DirEntry {
  pc::PString<12> Name;  // 12-character column form; files lower case, directories upper case
  int64_t Size = 0;      // bytes; for a directory 0, or the measured tree size
  uint32_t Time = 0;     // DOS packed date (high word) and time (low word)
  uint8_t Attr = 0;
  uint8_t Selected = 0;
};

struct PanelSettings {
  uint8_t Side = 0;          // 0 left, 1 right
  uint8_t Kind = kBrief;     // a PanelKind
  uint8_t PreviousKind = 0;  // the PanelKind before the information panel, 0 none
  uint8_t Column = 1;        // frame's left edge, 1-based: 1 or 41
  uint8_t Row = 1;
  // The stored number of the panel's entry array: 0 for the panel that began the run on the
  // left, 1 for the right one; it moves with the panel when the two change places.
  uint32_t Entries = 0;
  pc::PString<79> Path;      // "C:\" or "C:\WORK\SUB\"
  pc::PString<12> RememberedName;
  uint8_t Reserved = 3;
  uint16_t Cursor = 1;       // 1-based
  uint16_t Top = 1;
  uint16_t Count = 0;
  uint16_t DirCount = 0;
  uint8_t Columns = 3;
  uint16_t SelCount = 0;
  int64_t SelBytes = 0;      // stored saturated to signed 32 bits
  uint8_t SortOrder = kByExtension;  // a PanelSort
  // Not part of the stored record: the last reading stopped at kMaxEntries.
  bool ListingCut = false;
};

// The 119-byte record as the state file holds it (little-endian, SelBytes saturated).
std::array<uint8_t, kPanelRecordBytes> ToBytes(const PanelSettings& p);
PanelSettings FromBytes(const uint8_t* bytes);

using EntryArray = std::array<DirEntry, kMaxEntries + 1>;  // index 0 unused: indices are 1-based

// One panel: its settings record and the entries it lists. The record is the panel's stored part
// (ToBytes takes a Panel as its record); the entries belong to the panel wherever it stands.
struct Panel : PanelSettings {
  Panel() = default;
  explicit Panel(const PanelSettings& record) : PanelSettings(record) {}
  // A new record for this panel (a fresh one, one read from the state file); its entries stay.
  Panel& operator=(const PanelSettings& record) {
    PanelSettings::operator=(record);
    return *this;
  }

  EntryArray Items{};
};

// The fresh-start record of one half (0 left, 1 right), before its first reading.
PanelSettings FreshPanel(uint8_t side);

}  // namespace panels
