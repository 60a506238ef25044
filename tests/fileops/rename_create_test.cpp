// Rename/move (F6) and create (F7) in the panel program over real directories.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <sys/stat.h>

#include "panels/names.h"
#include "pc/codepage.h"
#include "pc/dos/dos.h"
#include "tests/fileops/fixture.h"

namespace fotest {
namespace {

class RenameCreate : public ::testing::Test {
 protected:
  void SetUp() override {
    pc.Root().File("SRC/a.txt", 10);
    pc.Root().File("SRC/b.txt", 20);
    pc.Root().Dir("SRC/SUB");
  }
  void Rename(const std::string& name) {
    pc.Keys({kF6});
    pc.Type(name);
    pc.Keys({kEnter});
    ASSERT_TRUE(pc.Idle());
  }
  // F7 with the name typed and button 1 (directory) or 2 (file).
  void Create(const std::string& name, int button) {
    pc.Keys({kF7});
    pc.Type(name);
    if (button == 2) pc.Keys({kRight});
    pc.Keys({kEnter});
    ASSERT_TRUE(pc.Idle());
  }
  FileOpsPc pc;
};

TEST_F(RenameCreate, ANameWithADriveIsRefusedOncePerEntry) {
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\"));
  ASSERT_TRUE(pc.Mark({"a.txt", "b.txt"}));
  Rename("D:x.txt");
  EXPECT_TRUE(pc.ScreenHas("KL 1.00 nevie este presúvať"));
  pc.Keys({kEnter});
  ASSERT_TRUE(pc.Idle());
  EXPECT_TRUE(pc.ScreenHas("KL 1.00 nevie este presúvať"));  // the second entry
  pc.Keys({kEnter});
  ASSERT_TRUE(pc.Idle());
  EXPECT_FALSE(pc.ScreenHas("KL 1.00 nevie este presúvať"));
  EXPECT_TRUE(fs::exists(pc.Host("SRC/a.txt")));
  EXPECT_TRUE(fs::exists(pc.Host("SRC/b.txt")));
}

TEST_F(RenameCreate, APathOnTheSameDriveMovesTheFile) {
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\"));
  ASSERT_TRUE(pc.CursorTo("a.txt"));
  Rename("SUB\\moved.txt");
  EXPECT_FALSE(fs::exists(pc.Host("SRC/a.txt")));
  EXPECT_EQ(ReadAll(pc.Host("SRC/SUB/moved.txt")), Pattern(10));
  EXPECT_EQ(pc.IndexOf("a.txt"), 0);  // the listing follows
}

// A directory typed to a place on another host file system of the same drive (here reached
// through a link into a memory file system) is refused with the reason, and nothing changes; a
// file goes there by being copied.
TEST_F(RenameCreate, ADirectoryIsNotMovedToAnotherFileSystem) {
  std::string templ = "/dev/shm/klmove-XXXXXX";
  if (!fs::is_directory("/dev/shm") || !mkdtemp(templ.data())) GTEST_SKIP() << "no /dev/shm";
  const fs::path other = templ;
  struct stat a{}, b{};
  if (stat(pc.Root().Path().c_str(), &a) != 0 || stat(other.c_str(), &b) != 0 || a.st_dev == b.st_dev) {
    fs::remove_all(other);
    GTEST_SKIP() << "/dev/shm is on the same file system";
  }
  fs::create_directory_symlink(other, pc.Host("SHM"));
  pc.Root().File("SRC/SUB/inner.txt", 5);
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\"));
  ASSERT_TRUE(pc.CursorTo("SUB"));
  Rename("\\SHM\\MOVED");
  EXPECT_TRUE(pc.ScreenHas("Adresár nemôžem presunúť na iný súborový systém"));
  pc.Keys({kEnter});
  ASSERT_TRUE(pc.Idle());
  EXPECT_EQ(ReadAll(pc.Host("SRC/SUB/inner.txt")), Pattern(5));
  EXPECT_FALSE(fs::exists(other / "moved"));
  ASSERT_TRUE(pc.CursorTo("a.txt"));
  Rename("..\\SHM\\a.txt");
  EXPECT_EQ(ReadAll(other / "a.txt"), Pattern(10));
  EXPECT_FALSE(fs::exists(pc.Host("SRC/a.txt")));
  fs::remove_all(other);
}

// The host name of the active panel's entry i in C:\SRC.
std::string HostNameOf(FileOpsPc& pc, int i) {
  const auto& entry = pc.Active().Items[i];
  auto host = pc::dos::HostPath("C:\\SRC\\" + panels::DisplayName(entry.Name.View()));
  return host.Ok() ? fs::path(host.Value).filename().string() : std::string();
}

// After a rename in place the cursor stands on the renamed entry under its new name, whatever
// form the listing shows it in: a plain name, a file shown by its alias, a Slovak name, a
// directory and a name typed in mixed case.
TEST(RenameCursor, StaysOnTheRenamedEntry) {
  struct Case {
    const char* from;   // host name in SRC
    const char* to;     // typed, UTF-8
  } const cases[] = {
      {"b.txt", "zz.txt"},
      {"a rather long name.text", "zz.txt"},
      {"b.txt", "čučo.txt"},
      {"SUB", "newsub"},
      {"b.txt", "Mixed.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    FileOpsPc pc;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "a rather long name.text"})
      pc.Root().File(std::string("SRC/") + name, 3);
    pc.Root().Dir("SRC/SUB");
    ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\"));
    int from = 0;
    for (int i = 1; i <= pc.Active().Count; ++i)
      if (HostNameOf(pc, i) == c.from) from = i;
    ASSERT_NE(from, 0);
    ASSERT_TRUE(pc.CursorTo(panels::DisplayName(pc.Active().Items[from].Name.View())));
    const std::vector<std::string> before = [&] {
      std::vector<std::string> names;
      for (auto& d : fs::directory_iterator(pc.Host("SRC"))) names.push_back(d.path().filename());
      return names;
    }();
    pc.Keys({kF6});
    pc.Type(*pc::Utf8ToCodePage(c.to));
    pc.Keys({kEnter});
    ASSERT_TRUE(pc.Idle());
    ASSERT_FALSE(fs::exists(pc.Host(std::string("SRC/") + c.from)));
    std::string renamed;  // the one host name that is new
    for (auto& d : fs::directory_iterator(pc.Host("SRC")))
      if (std::find(before.begin(), before.end(), d.path().filename().string()) == before.end())
        renamed = d.path().filename();
    ASSERT_NE(renamed, "");
    const panels::Panel& a = pc.Active();
    ASSERT_GE(a.Cursor, 1);
    ASSERT_LE(a.Cursor, a.Count);
    EXPECT_EQ(HostNameOf(pc, a.Cursor), renamed)
        << "cursor on " << panels::DisplayName(a.Items[a.Cursor].Name.View());
  }
}

// F7 puts the cursor on what it made when the name holds Slovak letters too.
TEST(RenameCursor, CreateWithSlovakLettersPutsTheCursorOnTheNewEntry) {
  for (int button : {1, 2}) {
    SCOPED_TRACE(button);
    FileOpsPc pc;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) pc.Root().File(std::string("SRC/") + name, 3);
    ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\"));
    pc.Keys({kF7});
    pc.Type(*pc::Utf8ToCodePage("čaj"));
    if (button == 2) pc.Keys({kRight});
    pc.Keys({kEnter});
    ASSERT_TRUE(pc.Idle());
    ASSERT_TRUE(fs::exists(pc.Host("SRC/čaj")));
    EXPECT_EQ(HostNameOf(pc, pc.Active().Cursor), "čaj");
  }
}

TEST_F(RenameCreate, SeveralEntriesWithOneNameRenameTheFirstOnly) {
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\"));
  ASSERT_TRUE(pc.Mark({"a.txt", "b.txt"}));
  Rename("new.txt");
  EXPECT_TRUE(pc.ScreenHas("Nemôžem premenovať súbor"));
  pc.Keys({kEnter});
  ASSERT_TRUE(pc.Idle());
  EXPECT_EQ(ReadAll(pc.Host("SRC/new.txt")), Pattern(10));
  EXPECT_EQ(ReadAll(pc.Host("SRC/b.txt")), Pattern(20));
  EXPECT_FALSE(fs::exists(pc.Host("SRC/a.txt")));
}

TEST_F(RenameCreate, EscOrCancelRenamesNothing) {
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\"));
  ASSERT_TRUE(pc.CursorTo("a.txt"));
  pc.Keys({kF6});
  pc.Type("c.txt");
  pc.Keys({kEsc});
  ASSERT_TRUE(pc.Idle());
  pc.Keys({kF6});
  pc.Type("c.txt");
  pc.Keys({kRight, kEnter});
  ASSERT_TRUE(pc.Idle());
  EXPECT_TRUE(fs::exists(pc.Host("SRC/a.txt")));
  EXPECT_FALSE(fs::exists(pc.Host("SRC/c.txt")));
}

TEST_F(RenameCreate, CreatesADirectoryOrAFileWithTheCursorOnIt) {
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\"));
  Create("newdir", 1);
  EXPECT_TRUE(fs::is_directory(pc.Host("SRC/newdir")));
  ASSERT_NE(pc.IndexOf("NEWDIR"), 0);
  EXPECT_EQ(pc.Active().Cursor, pc.IndexOf("NEWDIR"));
  Create("Note.TXT", 2);
  EXPECT_TRUE(fs::exists(pc.Host("SRC/note.txt")));
  EXPECT_EQ(fs::file_size(pc.Host("SRC/note.txt")), 0u);
  ASSERT_NE(pc.IndexOf("note.txt"), 0);
  EXPECT_EQ(pc.Active().Cursor, pc.IndexOf("note.txt"));
}

TEST_F(RenameCreate, ALongNameIsCutToTwelveCharacters) {
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\"));
  Create("abcdefgh.txtxyz", 2);
  EXPECT_TRUE(fs::exists(pc.Host("SRC/abcdefgh.txt")));
  EXPECT_EQ(pc.Active().Cursor, pc.IndexOf("abcdefgh.txt"));
}

TEST_F(RenameCreate, AnExistingFileIsNotEmptied) {
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\"));
  Create("a.txt", 2);
  EXPECT_TRUE(pc.ScreenHas("Nemôžem vytvoriť súbor"));
  pc.Keys({kEnter});
  ASSERT_TRUE(pc.Idle());
  EXPECT_EQ(ReadAll(pc.Host("SRC/a.txt")), Pattern(10));
}

TEST_F(RenameCreate, BothPanelsInOneDirectoryShowTheNewEntry) {
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\SRC\\"));
  pc.Keys({kTab});
  ASSERT_TRUE(pc.Idle());
  ASSERT_TRUE(pc.CursorTo("b.txt"));
  pc.Keys({kTab});
  ASSERT_TRUE(pc.Idle());
  Create("mid", 1);
  EXPECT_NE(pc.IndexIn(pc.Passive(), "MID"), 0);
  EXPECT_EQ(pc.Passive().Cursor, pc.IndexIn(pc.Passive(), "b.txt"));
  EXPECT_EQ(pc.Active().Cursor, pc.IndexOf("MID"));
}

// A move into the directory the other panel shows is listed there at once, with that panel's
// cursor kept on its entry; the active panel's directory stays the current one.
TEST_F(RenameCreate, AMoveIntoTheOtherPanelsDirectoryIsListedThere) {
  pc.Root().File("DST/old.txt", 5);
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\DST\\"));
  ASSERT_TRUE(pc.CursorTo("a.txt"));
  Rename("..\\DST\\moved.txt");
  EXPECT_EQ(ReadAll(pc.Host("DST/moved.txt")), Pattern(10));
  EXPECT_NE(pc.IndexIn(pc.Passive(), "moved.txt"), 0);
  EXPECT_EQ(pc.Passive().Cursor, pc.IndexIn(pc.Passive(), ".."));
  EXPECT_EQ(pc.IndexOf("a.txt"), 0);
  Create("new", 2);
  EXPECT_TRUE(fs::exists(pc.Host("SRC/new")));
}

}  // namespace
}  // namespace fotest
