// Reading directories through DOS: counts, "..", hidden and system entries, the 2849 limit, the
// cursor on the remembered name, and the nearest existing directory above a vanished one.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <set>

#include "panels/names.h"
#include "panels/program_state.h"
#include "panels/reading.h"
#include "pc/dos/dos.h"
#include "pc/testing/headless.h"
#include "shell/shell_state.h"
#include "tests/shell/fixture.h"

namespace kltest {
namespace {

// A machine with the scratch tree as C: and a fresh program state; no program runs.
struct Reader {
  ScratchDir root;
  pc::testing::HeadlessPc pc;
  Reader() { shell::ResetPanels(); }
  void Map() { pc::dos::InitDrives("C=" + root.Path().string()); }
  panels::PanelSettings Read(const std::string& dir, const std::string& remembered = {}) {
    pc::dos::ChangeDirectory(dir);
    panels::Panel& p = shell::Panels().Side(0);
    p = panels::FreshPanel(0);
    p.RememberedName.Set(remembered);
    panels::ReadDirectory(shell::Panels(), p, panels::DrawMode::None);
    return p;
  }
  const panels::DirEntry& Entry(int i) { return shell::Panels().Side(0).Items[static_cast<size_t>(i)]; }
};

TEST(Reading, EmptyRootAndEmptySubdirectory) {
  Reader r;
  r.root.Dir("EMPTY");
  r.Map();
  panels::PanelSettings sub = r.Read("C:\\EMPTY");
  EXPECT_EQ(sub.Path.Str(), "C:\\EMPTY\\");
  EXPECT_EQ(sub.Count, 1);
  EXPECT_EQ(sub.DirCount, 1);
  EXPECT_EQ(sub.Cursor, 1);
  EXPECT_EQ(r.Entry(1).Name.View(), panels::kParentName);
  pc::dos::InitDrives("C=" + (r.root.Path() / "EMPTY").string());
  panels::PanelSettings root = r.Read("C:\\");
  EXPECT_EQ(root.Path.Str(), "C:\\");
  EXPECT_EQ(root.Count, 0);
  EXPECT_EQ(root.DirCount, 0);
}

TEST(Reading, DirectoriesFirstFilesLowerCaseHiddenAndSystemListed) {
  Reader r;
  r.root.Dir("WORK/ZED");
  r.root.Dir("WORK/ABC");
  r.root.File("WORK/Readme.TXT", 12);
  r.root.File("WORK/.hidden", 3);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string sock = (r.root.Path() / "WORK" / "sock").string();
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  r.Map();
  panels::PanelSettings p = r.Read("C:\\WORK");
  ASSERT_EQ(p.Count, 6);
  EXPECT_EQ(p.DirCount, 3);
  EXPECT_EQ(r.Entry(1).Name.View(), panels::kParentName);
  EXPECT_EQ(r.Entry(2).Name.View(), "ABC         ");
  EXPECT_EQ(r.Entry(3).Name.View(), "ZED         ");
  std::set<std::string> files;
  uint8_t attrs = 0;
  for (int i = 4; i <= 6; ++i) {
    files.insert(panels::DisplayName(r.Entry(i).Name.View()));
    attrs |= r.Entry(i).Attr;
  }
  EXPECT_TRUE(files.count("readme.txt")) << *files.begin();
  EXPECT_TRUE(files.count("sock"));
  EXPECT_EQ(files.size(), 3u);
  EXPECT_TRUE(attrs & 0x02);  // the dot file is hidden
  EXPECT_TRUE(attrs & 0x04);  // the socket is a system entry
  close(fd);
}

TEST(Reading, StopsAt2849EntriesAndMarksTheListingCut) {
  Reader r;
  for (int i = 0; i < 2900; ++i) r.root.File("BIG/f" + std::to_string(i), 0);
  r.Map();
  panels::PanelSettings p = r.Read("C:\\BIG");
  EXPECT_EQ(p.Count, 2849);
  EXPECT_TRUE(p.ListingCut);
  panels::PanelSettings small = r.Read("C:\\");
  EXPECT_FALSE(small.ListingCut);
}

TEST(Reading, TheCutListingIsMarkedOnTheBorderOfTheStartScreen) {
  PanelPc p;
  for (int i = 0; i < 2900; ++i) p.Root().File("BIG/f" + std::to_string(i), 0);
  p.Root().File("BIG2/f", 0);
  PanelOptions o;
  o.StartDir = "C:\\BIG";
  ASSERT_TRUE(p.Start(o));
  EXPECT_EQ(p.Text(22, 2, 7), " >2849 ");   // both panels were read from the cut listing
  EXPECT_EQ(p.Text(22, 42, 7), " >2849 ");
  p.Key(0x4F00);  // End: moving keeps the mark
  ASSERT_TRUE(p.Idle());
  EXPECT_EQ(p.Text(22, 2, 7), " >2849 ");
}

TEST(Reading, CursorOnTheRememberedNameKeptInView) {
  Reader r;
  r.root.Dir("WORK/SUB");
  for (int i = 0; i < 100; ++i) r.root.Dir("WORK/D" + std::to_string(100 + i));
  r.root.File("ONLY/a.txt");
  r.root.File("ONLY/b.txt");
  r.Map();
  panels::PanelSettings p = r.Read("C:\\WORK", "SUB         ");
  EXPECT_EQ(p.Cursor, 102);  // "..", D100..D199, SUB
  EXPECT_LE(p.Top, p.Cursor);
  EXPECT_GT(p.Top + 51, p.Cursor);
  EXPECT_EQ(p.RememberedName.Str(), "SUB         ");
  // A directory that holds only files: the name is found there too.
  panels::PanelSettings only = r.Read("C:\\ONLY", "b        txt");
  EXPECT_EQ(only.Cursor, 3);
}

TEST(Reading, CursorOnTheRememberedNameInARootOfFilesOnly) {
  Reader r;
  for (int i = 1; i <= 30; ++i) r.root.File("a" + std::string(i < 10 ? "0" : "") + std::to_string(i));
  r.Map();
  panels::PanelSettings p = r.Read("C:\\", "a20         ");
  EXPECT_EQ(p.DirCount, 0);
  EXPECT_EQ(p.Cursor, 20);
  // The first entry of a root is a file and can be the remembered one.
  EXPECT_EQ(r.Read("C:\\", "a01         ").Cursor, 1);
  EXPECT_EQ(r.Read("C:\\", "a30         ").Cursor, 30);
}

TEST(Reading, ChangeToPanelDirEndsInTheNearestExistingParent) {
  Reader r;
  r.root.Dir("A/B");
  r.Map();
  panels::PanelSettings p = r.Read("C:\\A\\B");
  pc::dos::ChangeDirectory("C:\\");
  fs::remove(r.root.Path() / "A" / "B");
  panels::ChangeToPanelDir(p);
  EXPECT_EQ(pc::dos::CurrentDosPath(), "C:\\A");
  fs::remove_all(r.root.Path() / "A");
  panels::ChangeToPanelDir(p);
  EXPECT_EQ(pc::dos::CurrentDosPath(), "C:\\");
}

TEST(Reading, AVanishedCurrentDirectoryIsReadAsItsNearestExistingParent) {
  Reader r;
  r.root.Dir("A/B/C");
  r.root.File("A/keep.txt", 4);
  r.Map();
  pc::dos::ChangeDirectory("C:\\A\\B\\C");
  fs::remove_all(r.root.Path() / "A" / "B");  // deleted by someone else meanwhile
  panels::PanelSettings p = r.Read("C:\\A\\B\\C");
  EXPECT_EQ(p.Path.Str(), "C:\\A\\");
  EXPECT_EQ(pc::dos::CurrentDosPath(), "C:\\A");
  ASSERT_EQ(p.Count, 2);  // ".." and keep.txt: the user is not left in an empty panel
  EXPECT_EQ(r.Entry(1).Name.View(), panels::kParentName);
}

}  // namespace
}  // namespace kltest
