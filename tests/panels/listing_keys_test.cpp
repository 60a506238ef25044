// Keys on the listing in the running panel program: the cursor stays inside the page, the
// selection keys leave an information panel alone, Ctrl-C over real files, the quick search and
// the dialog fields with the letters and signs names are made of.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "panels/names.h"
#include "panels/program_state.h"
#include "pc/codepage.h"
#include "pc/dos/dos.h"
#include "pc/testing/headless.h"
#include "shell/shell_state.h"
#include "tests/shell/fixture.h"
#include "tests/keys.h"

namespace kltest {
namespace {

using pc::testing::KeyFor;

using namespace testkeys;

std::string Number(int i, int width) {
  std::string s = std::to_string(i);
  return std::string(static_cast<size_t>(width) - s.size(), '0') + s;
}

const panels::Panel& Active() { return shell::Panels().Active(); }

// The cells of the active (left) listing in the cursor bar's colours, counted by name slot.
int CursorBars(const PanelPc& p) {
  int bars = 0;
  const bool brief = Active().Columns == 3;
  for (int row = 3; row <= p.Rows() - 6; ++row)
    for (int k = 0; k < (brief ? 3 : 1); ++k) {
      uint8_t a = p.Attr(1 + 13 * k, row);
      if (a == 0x30 || a == 0x4E) ++bars;
    }
  return bars;
}

// ".." and 102 files (brief) or 34 files (full), Home then PgDn: the cursor bar is on screen and
// the status row names the entry under it, in 25 and 50 lines.
TEST(ListingKeys, PageDownKeepsTheCursorBarOnTheScreen) {
  struct {
    const char* what;
    int files;
    bool full, fifty;
  } cases[] = {
      {"brief, 25 lines", 102, false, false},
      {"full, 25 lines", 34, true, false},
      {"brief, 50 lines", 252, false, true},
      {"full, 50 lines", 82, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PanelPc p;
    for (int i = 1; i <= c.files; ++i) p.Root().File("D/f" + Number(i, 3));
    PanelOptions o;
    o.StartDir = "C:\\D";
    o.FiftyLines = c.fifty;
    ASSERT_TRUE(p.Start(o));
    if (c.full) {
      p.Key(kCtrlF1);
      p.Key(KeyFor('v'));
    }
    p.Keys({kHome, kPgDn});
    ASSERT_TRUE(p.Idle());
    const panels::Panel& a = Active();
    const int v = a.Columns * (p.Rows() - 8);
    EXPECT_LE(a.Top, a.Cursor);
    EXPECT_LE(a.Cursor, a.Top + v - 1);
    EXPECT_EQ(CursorBars(p), 1);
    const std::string name =
        panels::DisplayName(a.Items[a.Cursor].Name.View());
    EXPECT_EQ(Trimmed(p.Text(p.Rows() - 4, 1, 12)), name);
    p.Key(kPgDn);  // and once more
    ASSERT_TRUE(p.Idle());
    EXPECT_LE(Active().Top, Active().Cursor);
    EXPECT_EQ(CursorBars(p), 1);
  }
}

// An active information panel: Insert, grey + - * and Ctrl-C change no selection, and its label
// row stays.
TEST(ListingKeys, SelectionKeysDoNothingOnAnInformationPanel) {
  PanelPc p;
  p.Root().Dir("OLD");
  p.Root().File("a.txt", 1);
  p.Root().File("b.txt", 2);
  ASSERT_TRUE(p.Start());
  p.Key(kCtrlF1);
  p.Key(KeyFor('i'));  // "Informacie" for the active left panel
  ASSERT_TRUE(p.Idle());
  const std::string label = p.Row(21);
  ASSERT_NE(label.find("Oznacenie(label) disku"), std::string::npos) << label;
  p.Keys({kInsert, kInsert, kGreyStar, kGreyStar, kCtrlC});
  ASSERT_TRUE(p.Idle());
  EXPECT_EQ(Active().SelCount, 0);
  EXPECT_EQ(p.Row(21), label);
  p.Key(kGreyPlus);
  ASSERT_TRUE(p.Idle());
  EXPECT_EQ(p.Row(21), label) << "no mask dialog opened";
  p.Keys({kEnter, kGreyMinus, kEnter});
  ASSERT_TRUE(p.Idle());
  EXPECT_EQ(Active().SelCount, 0);
  const panels::EntryArray& e = Active().Items;
  for (int i = 1; i <= Active().Count; ++i) EXPECT_EQ(e[i].Selected, 0) << i;
  EXPECT_EQ(p.Row(21), label);
}

void WriteSized(const fs::path& path, int size) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << std::string(static_cast<size_t>(size), 'x');
}

// Ctrl-C over files on the host: a pair with another size and date stays selected on both sides,
// a pair with the same size and date does not; with the other panel showing information only
// the active listing is marked.
TEST(ListingKeys, CtrlCComparesSizeAndDateOfRealFiles) {
  PanelPc p;
  const fs::path root = p.Root().Path();
  WriteSized(root / "A/diff.txt", 1);
  WriteSized(root / "B/diff.txt", 2);
  WriteSized(root / "A/same.txt", 3);
  WriteSized(root / "B/same.txt", 3);
  WriteSized(root / "A/alone.txt", 4);
  const auto y2001 = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 25);
  fs::last_write_time(root / "A/diff.txt", y2001);
  fs::last_write_time(root / "B/diff.txt", y2001 + std::chrono::hours(24 * 365));
  fs::last_write_time(root / "B/same.txt", fs::last_write_time(root / "A/same.txt"));
  PanelOptions o;
  o.StartDir = "C:\\A";
  ASSERT_TRUE(p.Start(o));
  // The right panel goes to B: "..", then B just below A.
  p.Keys({kTab, kHome, kEnter, 0x5000, kEnter, kTab});
  ASSERT_TRUE(p.Idle());
  const panels::ProgramState& s = shell::Panels();
  ASSERT_EQ(s.Active().Path.Str(), "C:\\A\\");
  ASSERT_EQ(s.Passive().Path.Str(), "C:\\B\\");
  auto selected = [](const panels::Panel& panel, const std::string& name) {
    const panels::EntryArray& e = panel.Items;
    for (int i = 1; i <= panel.Count; ++i)
      if (panels::DisplayName(e[i].Name.View()) == name) return e[i].Selected == 1;
    ADD_FAILURE() << name << " not listed";
    return false;
  };
  // Against an information panel: only the active listing is marked.
  p.Keys({kCtrlL, kCtrlC});
  ASSERT_TRUE(p.Idle());
  EXPECT_TRUE(selected(s.Active(), "diff.txt"));
  EXPECT_TRUE(selected(s.Active(), "alone.txt"));
  EXPECT_FALSE(selected(s.Active(), "same.txt"));
  EXPECT_EQ(s.Passive().SelCount, 0);
  // Both listings shown: both are marked.
  p.Keys({kCtrlL, 0x1312 /* Ctrl-R */, kCtrlC});
  ASSERT_TRUE(p.Idle());
  EXPECT_TRUE(selected(s.Active(), "diff.txt"));
  EXPECT_TRUE(selected(s.Active(), "alone.txt"));
  EXPECT_FALSE(selected(s.Active(), "same.txt"));
  EXPECT_TRUE(selected(s.Passive(), "diff.txt"));
  EXPECT_FALSE(selected(s.Passive(), "same.txt"));
  EXPECT_EQ(s.Active().SelCount, 2);
  EXPECT_EQ(s.Passive().SelCount, 1);
}

// An alias is given per directory, so LONGNA~1.TXT may be another file on each side: Ctrl-C
// pairs aliased files by their host names. A holds "long name one.txt" (alone) and "long name
// two.txt"; B holds the same "long name two.txt" only, under the alias A gives "one".
TEST(ListingKeys, CtrlCPairsAliasedFilesByTheirHostNames) {
  PanelPc p;
  const fs::path root = p.Root().Path();
  WriteSized(root / "A/long name one.txt", 6);
  WriteSized(root / "A/long name two.txt", 4);
  WriteSized(root / "B/long name two.txt", 4);
  WriteSized(root / "A/plain.txt", 2);
  WriteSized(root / "B/plain.txt", 2);
  const auto then = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  for (const char* f : {"A/long name one.txt", "A/long name two.txt", "B/long name two.txt",
                        "A/plain.txt", "B/plain.txt"})
    fs::last_write_time(root / f, then);
  PanelOptions o;
  o.StartDir = "C:\\A";
  ASSERT_TRUE(p.Start(o));
  p.Keys({kTab, kHome, kEnter, 0x5000, kEnter, kTab});
  ASSERT_TRUE(p.Idle());
  const panels::ProgramState& s = shell::Panels();
  ASSERT_EQ(s.Passive().Path.Str(), "C:\\B\\");
  // The host name behind each listed file, and whether it is selected.
  auto marks = [](const panels::Panel& panel) {
    std::map<std::string, bool> m;
    const panels::EntryArray& e = panel.Items;
    for (int i = panel.DirCount + 1; i <= panel.Count; ++i) {
      auto host = pc::dos::HostNameOf(panel.Path.Str() + panels::DisplayName(e[i].Name.View()));
      m[host.value_or("?")] = e[i].Selected == 1;
    }
    return m;
  };
  // The case this is about: the same alias names different files on the two sides.
  auto aliasOf = [](const panels::Panel& panel, const std::string& host) {
    const panels::EntryArray& e = panel.Items;
    for (int i = 1; i <= panel.Count; ++i)
      if (pc::dos::HostNameOf(panel.Path.Str() + panels::DisplayName(e[i].Name.View())) == host)
        return std::string(e[i].Name.View());
    return std::string();
  };
  ASSERT_NE(aliasOf(s.Active(), "long name two.txt"), aliasOf(s.Passive(), "long name two.txt"));
  p.Key(kCtrlC);
  ASSERT_TRUE(p.Idle());
  using M = std::map<std::string, bool>;
  EXPECT_EQ(marks(s.Active()), (M{{"long name one.txt", true}, {"long name two.txt", false},
                                     {"plain.txt", false}}));
  EXPECT_EQ(marks(s.Passive()), (M{{"long name two.txt", false}, {"plain.txt", false}}));
}

// The quick search finds names that begin with a Slovak letter, typed in either case, and takes
// the tilde of an alias.
TEST(ListingKeys, QuickSearchTakesCodePageLettersAndTheTilde) {
  PanelPc p;
  p.Root().File("aaa.txt");
  p.Root().File("čaj.txt");
  p.Root().File("žaba.txt");
  p.Root().File("A long name.txt");  // its alias: alongn~1.txt
  ASSERT_TRUE(p.Start());
  auto cursorName = [] {
    return panels::DisplayName(Active().Items[Active().Cursor].Name.View());
  };
  auto search = [&](const std::string& utf8) {
    p.Key(kAltA);
    p.Type(*pc::Utf8ToCodePage(utf8));
    p.Key(kEnter);
    EXPECT_TRUE(p.Idle());
    return cursorName();
  };
  EXPECT_EQ(pc::CodePageToUtf8(search("ža")), "Žaba.txt");
  EXPECT_EQ(pc::CodePageToUtf8(search("Č")), "Čaj.txt");
  EXPECT_EQ(search("alongn~"), "alongn~1.txt");
}

// A name typed with its tilde into the rename field keeps it.
TEST(ListingKeys, RenameFieldKeepsTheTildeAndTheSlovakLetters) {
  PanelPc p;
  p.Root().File("old.txt", 5);
  ASSERT_TRUE(p.Start());
  p.Key(kF6);
  ASSERT_TRUE(p.Idle());
  for (int i = 0; i < 20; ++i) p.Key(kBackspace);
  p.Type(*pc::Utf8ToCodePage("readme~1.txt"));
  p.Key(kEnter);
  ASSERT_TRUE(p.Idle());
  EXPECT_TRUE(fs::exists(p.Root().Path() / "readme~1.txt"));
  EXPECT_FALSE(fs::exists(p.Root().Path() / "old.txt"));
  p.Key(kF6);
  ASSERT_TRUE(p.Idle());
  for (int i = 0; i < 20; ++i) p.Key(kBackspace);
  p.Type(*pc::Utf8ToCodePage("čučo.txt"));
  p.Key(kEnter);
  ASSERT_TRUE(p.Idle());
  EXPECT_TRUE(fs::exists(p.Root().Path() / "čučo.txt"));
  EXPECT_FALSE(fs::exists(p.Root().Path() / "readme~1.txt"));
}

}  // namespace
}  // namespace kltest
