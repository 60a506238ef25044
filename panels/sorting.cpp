// The comparisons and the quicksort of the listing. The algorithm is kept exactly (middle pivot
// copied once, Hoare-style exchanges, left part first) because entries with equal keys end in the
// order it produces, and users see that order.
#include "panels/sorting.h"

#include <cstring>
#include <utility>

namespace panels {
namespace {

// Byte-wise unsigned comparison; a prefix is less than the longer string.
bool StringLess(const uint8_t* a, size_t na, const uint8_t* b, size_t nb) {
  size_t n = std::min(na, nb);
  int c = std::memcmp(a, b, n);
  if (c != 0) return c < 0;
  return na < nb;
}

bool NameLess(const DirEntry& a, const DirEntry& b) {
  return StringLess(reinterpret_cast<const uint8_t*>(a.Name.Data), a.Name.Len,
                    reinterpret_cast<const uint8_t*>(b.Name.Data), b.Name.Len);
}

// Extension key: columns 10..12 then columns 1..8 of the column form (11 characters).
void ExtensionKey(const DirEntry& e, uint8_t out[11]) {
  std::memset(out, ' ', 11);
  for (int i = 0; i < 3; ++i) out[i] = static_cast<uint8_t>(e.Name.Data[9 + i]);
  for (int i = 0; i < 8; ++i) out[3 + i] = static_cast<uint8_t>(e.Name.Data[i]);
}

}  // namespace

bool SortLess(uint8_t sortOrder, const DirEntry& a, const DirEntry& b) {
  switch (sortOrder) {
    case kBySize:
      return a.Size > b.Size;
    case kByExtension: {
      uint8_t ka[11], kb[11];
      ExtensionKey(a, ka);
      ExtensionKey(b, kb);
      return StringLess(ka, 11, kb, 11);
    }
    case kByName:
      return NameLess(a, b);
    case kByTime:
      // The packed date and time compared unsigned: the year sits in the top seven bits, so a
      // signed comparison would put the years from 2044 on below 1980.
      return a.Time > b.Time;
    default:
      return false;
  }
}

void QuickSort(EntryArray& e, int lo, int hi, uint8_t order) {
  while (lo < hi) {
    const DirEntry pivot = e[(lo + hi) / 2];
    int i = lo, j = hi;
    do {
      while (SortLess(order, e[i], pivot)) ++i;
      while (SortLess(order, pivot, e[j])) --j;
      if (i <= j) {
        std::swap(e[i], e[j]);
        ++i;
        --j;
      }
    } while (i <= j);
    // Same order of work as "sort lo..j, then i..hi", with the second call as a loop.
    if (lo < j) QuickSort(e, lo, j, order);
    lo = i;
  }
}

void SortDirectories(const PanelSettings& p, EntryArray& e) {
  if (p.Path.Len <= 3) {
    if (p.DirCount >= 2) QuickSort(e, 1, p.DirCount, kByName);
  } else if (p.DirCount >= 3) {
    QuickSort(e, 2, p.DirCount, kByName);
  }
}

void SortFiles(const PanelSettings& p, EntryArray& e) {
  if (p.SortOrder != kUnsorted && p.Count - p.DirCount >= 2)
    QuickSort(e, p.DirCount + 1, p.Count, p.SortOrder);
}

}  // namespace panels
