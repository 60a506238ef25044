// Ordering of a panel's entries: directories always by name, files by the panel's SortOrder, both
// with the one in-place quicksort whose pivot and exchanges fix the order of equal keys.
#pragma once

#include "panels/panel_model.h"

namespace panels {

// Less(a, b) for a sort order (1 size, 2 extension, 3 name, 4 date and time).
bool SortLess(uint8_t sortOrder, const DirEntry& a, const DirEntry& b);
// The quicksort over entries lo..hi (1-based, inclusive) with SortLess(order).
void QuickSort(EntryArray& entries, int lo, int hi, uint8_t sortOrder);

// Sort the directory part / the file part of `entries` for panel p.
void SortDirectories(const PanelSettings& p, EntryArray& entries);
void SortFiles(const PanelSettings& p, EntryArray& entries);

}  // namespace panels
