// Sort orders of the listing, the quicksort's order of equal keys, and the directory part.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panels/names.h"
#include "panels/sorting.h"

namespace panels {
namespace {

struct File {
  const char* name;
  int64_t size = 0;
  uint32_t time = 0;
};

// Files only (DirCount 0) in a root, in the given read order; returns the names after sorting.
std::vector<std::string> SortedNames(uint8_t order, const std::vector<File>& files) {
  static EntryArray e;
  PanelSettings p;
  p.Path.Set("C:\\");
  p.SortOrder = order;
  p.Count = static_cast<uint16_t>(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    e[i + 1] = DirEntry{};
    e[i + 1].Name.Set(LowerName(FormatName(files[i].name)));
    e[i + 1].Size = files[i].size;
    e[i + 1].Time = files[i].time;
  }
  SortFiles(p, e);
  std::vector<std::string> out;
  for (size_t i = 1; i <= files.size(); ++i) out.push_back(DisplayName(e[i].Name.View()));
  return out;
}

using Names = std::vector<std::string>;

TEST(Sorting, EachOrder) {
  std::vector<File> files = {{"A.AB", 10, 5}, {"A.B", 30, 7}, {"A", 20, 6}, {"ZED.TXT", 5, 9},
                             {"B.TXT", 40, 1}};
  EXPECT_EQ(SortedNames(kByExtension, files), (Names{"a", "a.b", "a.ab", "b.txt", "zed.txt"}));
  // The column form puts the blank-padded shorter extension first.
  EXPECT_EQ(SortedNames(kByName, files), (Names{"a", "a.b", "a.ab", "b.txt", "zed.txt"}));
  EXPECT_EQ(SortedNames(kBySize, files), (Names{"b.txt", "a.b", "a", "a.ab", "zed.txt"}));
  EXPECT_EQ(SortedNames(kByTime, files), (Names{"zed.txt", "a.b", "a", "a.ab", "b.txt"}));
  EXPECT_EQ(SortedNames(kUnsorted, files), (Names{"a.ab", "a.b", "a", "zed.txt", "b.txt"}));
}

TEST(Sorting, EqualKeysEndInTheQuicksortsOrder) {
  // Worked by hand through the middle-pivot exchanges: four equal sizes end as c d a b.
  EXPECT_EQ(SortedNames(kBySize, {{"A", 5}, {"B", 5}, {"C", 5}, {"D", 5}}),
            (Names{"c", "d", "a", "b"}));
  // Three equal sizes: 1..3, pivot 2; i=1,j=3 exchange -> c b a; i=2,j=2 exchange itself; done.
  EXPECT_EQ(SortedNames(kBySize, {{"A", 5}, {"B", 5}, {"C", 5}}), (Names{"c", "b", "a"}));
  // Two equal: pivot 1; i=1, j=2 -> exchange -> b a.
  EXPECT_EQ(SortedNames(kBySize, {{"A", 5}, {"B", 5}}), (Names{"b", "a"}));
  // With a larger file in front the equal ones still follow the exchanges.
  EXPECT_EQ(SortedNames(kBySize, {{"A", 5}, {"B", 9}, {"C", 5}}), (Names{"b", "c", "a"}));
}

TEST(Sorting, OneFileIsNotSorted) { EXPECT_EQ(SortedNames(kByName, {{"Z"}}), (Names{"z"})); }

TEST(Sorting, DatesFrom2044OnAreNewest) {
  // A date from 2044 on sets the top bit of the packed date; it is still the newest.
  auto year = [](int y) { return uint32_t{static_cast<uint32_t>((y - 1980) * 512 + 33)} << 16; };
  EXPECT_EQ(SortedNames(kByTime, {{"OLD", 0, year(2000)}, {"Y2050", 0, year(2050)},
                                  {"Y2043", 0, year(2043)}, {"Y2044", 0, year(2044)}}),
            (Names{"y2050", "y2044", "y2043", "old"}));
}

TEST(Sorting, DirectoriesByNameWithParentFirst) {
  EntryArray e{};
  PanelSettings p;
  p.Path.Set("C:\\WORK\\");
  const char* names[] = {"..", "ZETA", "ALPHA", "MID"};
  for (int i = 0; i < 4; ++i) e[i + 1].Name.Set(FormatName(names[i]));
  p.Count = p.DirCount = 4;
  SortDirectories(p, e);
  EXPECT_EQ(e[1].Name.View(), kParentName);
  EXPECT_EQ(DisplayName(e[2].Name.View()), "ALPHA");
  EXPECT_EQ(DisplayName(e[3].Name.View()), "MID");
  EXPECT_EQ(DisplayName(e[4].Name.View()), "ZETA");
  // A root has no "..": all directories take part.
  p.Path.Set("C:\\");
  e[1].Name.Set(FormatName("YY"));
  SortDirectories(p, e);
  EXPECT_EQ(DisplayName(e[4].Name.View()), "ZETA");
  EXPECT_EQ(DisplayName(e[3].Name.View()), "YY");
  // ".." and one directory: nothing is sorted.
  p.Path.Set("C:\\WORK\\");
  e[1].Name.Set(kParentName);
  e[2].Name.Set(FormatName("ZZ"));
  p.Count = p.DirCount = 2;
  SortDirectories(p, e);
  EXPECT_EQ(e[1].Name.View(), kParentName);
}

}  // namespace
}  // namespace panels
