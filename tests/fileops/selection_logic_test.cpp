// The pure parts of the selection: the mask language, the comparison of two listings, and where
// the quick search puts the cursor and the first shown entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panels/masks.h"
#include "panels/names.h"
#include "panels/program_state.h"
#include "panels/quick_search.h"
#include "panels/selection.h"
#include "shell/shell_state.h"

namespace {

TEST(Masks, ValidityFollowsQuotesControlCharactersAndBrackets) {
  struct Case {
    const char* mask;
    bool valid;
  } cases[] = {
      {"", true},       {"*.*", true},     {"a[b]c", true},   {"[a|b]", true},
      {"[[x]]", true},  {"a\"b", false},   {"a]b", false},    {"[a", false},
      {"a|b", false},   {"[a]]", false},   {"a\tb", false},   {"?.txt", true},
  };
  for (const Case& c : cases) EXPECT_EQ(panels::IsValidMask(c.mask), c.valid) << c.mask;
}

TEST(Masks, MatchingTestsPrefixAndExtension) {
  struct Case {
    const char* name;
    const char* mask;
    bool matches;
  } cases[] = {
      {"readme.txt", "*.*", true},   {"makefile", "*.*", true},
      {"makefile", "*", true},       {"readme.txt", "*", false},
      {"abc", "a*", true},           {"abc.c", "a*", false},     {"bac", "a*", false},
      {"ab.c", "ab.c", true},        {"abc.c", "ab.c", true},    {"ab.cc", "ab.c", false},
      {"readme.txt", "*.TXT", false}, {"readme.txt", "*.txt", true},
      {"readme.txt", "*.t*", true},  {"readme.doc", "*.t*", false},
      {"abcdef.txt", "abc.txt", true}, {"abx.txt", "abc.txt", false},
      {"a?c.txt", "a?c.*", true},    {"abc.txt", "a?c.*", false},  // "?" is an ordinary character
      {"abc.txt", "a*zzz.txt", true},  // after the first "*" of the name part nothing counts
      {"abc.txt", "*.txtzz", true},    // only three extension characters count
  };
  for (const Case& c : cases)
    EXPECT_EQ(panels::MaskMatches(c.name, c.mask), c.matches) << c.name << " / " << c.mask;
}

// A listing of files (no directories) in one of the program's panels.
struct File {
  const char* name;  // column form
  int64_t size;
  uint32_t time;
  uint8_t attr;
};

void Fill(panels::Panel& p, const std::vector<File>& files) {
  panels::EntryArray& e = p.Items;
  p.Count = static_cast<uint16_t>(files.size());
  p.DirCount = 0;
  p.SelCount = 0;
  p.SelBytes = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    e[i + 1] = panels::DirEntry{};
    e[i + 1].Name.Set(panels::FormatName(files[i].name));
    e[i + 1].Size = files[i].size;
    e[i + 1].Time = files[i].time;
    e[i + 1].Attr = files[i].attr;
  }
}

TEST(ComparePanels, SelectsFilesWithoutPartnerOrDifferingInSizeOrTime) {
  shell::ResetPanels();
  panels::ProgramState& s = shell::Panels();
  s.Active().Entries = 0;
  s.Passive().Entries = 1;
  // name: active / other side's size, time, attribute; and whether both end up selected.
  struct Case {
    const char* name;
    File other;
    bool present;
    bool selected;
  } cases[] = {
      {"alone.txt", {"alone.txt", 0, 0, 0}, false, true},
      {"size.txt", {"size.txt", 10, 2, 0x20}, true, true},    // only the size is the same
      {"time.txt", {"time.txt", 11, 1, 0x20}, true, true},    // only the time is the same
      {"attr.txt", {"attr.txt", 11, 2, 0x20}, true, true},    // only the attributes
      {"diff.txt", {"diff.txt", 11, 2, 0x21}, true, true},    // all three differ
      {"same.txt", {"same.txt", 10, 1, 0x21}, true, false},   // size and time the same
  };
  std::vector<File> mine, theirs;
  for (const Case& c : cases) {
    mine.push_back({c.name, 10, 1, 0x20});
    if (c.present) theirs.push_back(c.other);
  }
  theirs.push_back({"only.txt", 5, 1, 0x20});
  Fill(s.Active(), mine);
  Fill(s.Passive(), theirs);
  panels::CompareListings(s.Active(), s.Passive());

  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(s.Active().Items[i + 1].Selected, cases[i].selected) << cases[i].name;
  }
  const panels::EntryArray& o = s.Passive().Items;
  for (int j = 1; j <= s.Passive().Count; ++j) {
    std::string name = panels::DisplayName(o[j].Name.View());
    bool want = name != "same.txt";
    EXPECT_EQ(o[j].Selected, want) << name;
  }
  // The counters follow the marks.
  EXPECT_EQ(s.Active().SelCount, 5);
  EXPECT_EQ(s.Active().SelBytes, 50);
  EXPECT_EQ(s.Passive().SelCount, 5);
  EXPECT_EQ(s.Passive().SelBytes, 48);
}

TEST(SelectionPrimitives, KeepCountAndBytesAndIgnoreRepeats) {
  shell::ResetPanels();
  panels::Panel& p = shell::Panels().Active();
  p.Entries = 0;
  Fill(p, {{"a", 100, 0, 0x20}, {"b", 5, 0, 0x20}});
  panels::SelectEntry(p, 1);
  panels::SelectEntry(p, 1);
  panels::SelectEntry(p, 2);
  EXPECT_EQ(p.SelCount, 2);
  EXPECT_EQ(p.SelBytes, 105);
  panels::UnselectEntry(p, 2);
  panels::UnselectEntry(p, 2);
  EXPECT_EQ(p.SelCount, 1);
  EXPECT_EQ(p.SelBytes, 100);
  p.Items[1].Size = 7;  // a measured directory size, say
  panels::RecountSelectedBytes(p);
  EXPECT_EQ(p.SelBytes, 7);
  EXPECT_EQ(p.SelCount, 1);
}

TEST(PlaceCursor, KeepsTheHitShownAndTopInRange) {
  // 3 columns of 17 entries: P = 50 entries after Top stay visible.
  struct Case {
    int count, top, hit;
    int wantTop;
  } cases[] = {
      {40, 1, 30, 1},     // everything fits
      {200, 10, 10, 10},  // the hit is the first shown entry
      {200, 10, 5, 5},    // above the view
      {200, 10, 100, 51}, // below the view
      {200, 10, 180, 150},  // near the end: the last page
      {50, 1, 50, 1},     // exactly one page: Top never 0
  };
  for (const Case& c : cases) {
    panels::PanelSettings p;
    p.Columns = 3;
    p.Count = static_cast<uint16_t>(c.count);
    p.Top = static_cast<uint16_t>(c.top);
    panels::PlaceCursor(p, c.hit, 16);
    EXPECT_EQ(p.Cursor, c.hit);
    EXPECT_EQ(p.Top, c.wantTop) << c.count << " " << c.hit;
  }
}

}  // namespace
