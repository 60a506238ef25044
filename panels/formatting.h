// Texts of the panels: sizes with thousands commas and the K/M shortening, two-digit numbers,
// shortened paths, an entry's date and time, and the Slovak phrase that names a set of items.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "panels/panel_model.h"

namespace panels {

// Decimal with commas; divided by 1024 (suffix K, then M) while wider than maxDigits; ends in the
// suffix (a blank when not shortened).
std::string FormatSize(int64_t n, int maxDigits);
std::string Pad2(unsigned n);
// Longer than width + 2: the first 3 characters, "..", the last width - 3 characters.
std::string ShortenPath(std::string_view s, int width);
// " 5.03.97" and " 9:07" from a packed DOS date and time.
std::string DateText(uint32_t packed);
std::string TimeText(uint32_t packed);
// Right-aligns text in width columns (no cutting).
std::string RightAlign(std::string_view text, int width);
// A size in a column of `width` cells: plain digits when they fit, else FormatSize shortened to fit.
std::string SizeColumn(int64_t n, int width);
// FormatSize(n, maxDigits), or shortened further when that is wider than width, right-aligned.
std::string FittedSize(int64_t n, int maxDigits, int width);

// The phrase for what a file operation works on, with the entry count and where a scan of the
// selection would start.
struct ItemsDescription {
  bool Ok = false;
  std::string Text;       // "3 adresáre a 1 súbor" (code page), or the quoted name
  uint16_t ItemCount = 0;
  uint16_t ItemScan = 0;
};
// For an operation (forOperation) on p's cursor entry or selection, or the summary of p's listing.
ItemsDescription DescribeItemsOf(const PanelSettings& p, const EntryArray& entries,
                                 bool forOperation);
// The two phrases alone: "1 adresár", "3 adresáre a 1 súbor", "5 súborov" (code page bytes).
std::string CountPhrase(int dirs, int files);

}  // namespace panels
