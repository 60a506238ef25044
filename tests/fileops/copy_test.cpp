// The copy command in the panel program over real directories: single files of block-boundary
// sizes, a selection, trees, the overwrite question, the progress rows, Esc, a full disk, and the
// two cases that would destroy or never end (a file onto itself, a tree into itself).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <csignal>

#include "tests/fileops/fixture.h"

namespace fotest {
namespace {

class Copy : public ::testing::Test {
 protected:
  FileOpsPc pc;
  void CopyKeys() {
    pc.Keys({kF5, kEnter});
    ASSERT_TRUE(pc.Idle());
  }
};

TEST_F(Copy, OneFileOfEachBlockBoundarySize) {
  const uint64_t sizes[] = {0, 1, 65534, 65535, 65536, 200000};
  for (uint64_t size : sizes) pc.Root().File("SRC/f" + std::to_string(size) + ".bin", size);
  pc.Root().Dir("DST");
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\DST\\"));
  for (uint64_t size : sizes) {
    const std::string name = "f" + std::to_string(size) + ".bin";
    ASSERT_TRUE(pc.CursorTo(name));
    CopyKeys();
    EXPECT_EQ(ReadAll(pc.Host("DST/" + name)), Pattern(size)) << name;
  }
  // The other panel was read again and shows the copies.
  EXPECT_EQ(pc.Passive().Count, 1 + std::size(sizes));
}

TEST_F(Copy, ScriptsStayRunnable) {
  fs::path script = pc.Root().File("SRC/run.sh", 10);
  fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  pc.Root().File("SRC/plain.txt", 10);
  pc.Root().Dir("DST");
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\DST\\"));
  ASSERT_TRUE(pc.Mark({"run.sh", "plain.txt"}));
  CopyKeys();
  const auto copied = fs::status(pc.Host("DST/run.sh")).permissions();
  EXPECT_NE(copied & fs::perms::owner_exec, fs::perms::none);
  EXPECT_NE(copied & fs::perms::owner_write, fs::perms::none);
  EXPECT_EQ(fs::status(pc.Host("DST/plain.txt")).permissions() & fs::perms::owner_exec,
            fs::perms::none);
}

TEST_F(Copy, ASelectionUnmarksWhatWasCopiedAndKeepsFailuresMarked) {
  pc.Root().File("SRC/a.txt", 10);
  pc.Root().File("SRC/b.txt", 20);
  pc.Root().File("SRC/c.txt", 30);
  fs::path locked = pc.Root().File("DST/b.txt", 5);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\DST\\"));
  ASSERT_TRUE(pc.Mark({"a.txt", "b.txt", "c.txt"}));
  CopyKeys();
  // b.txt exists: overwrite it; the read-only target cannot be created over.
  EXPECT_TRUE(pc.ScreenHas("Subor b.txt uz existuje"));
  pc.Keys({kEnter});
  ASSERT_TRUE(pc.Idle());
  EXPECT_TRUE(pc.ScreenHas("Chyba pri vytváraní súboru"));
  pc.Keys({kRight, kEnter});  // "Zrušiť vytváranie"
  ASSERT_TRUE(pc.Idle());
  EXPECT_EQ(ReadAll(pc.Host("DST/a.txt")), Pattern(10));
  EXPECT_EQ(ReadAll(pc.Host("DST/b.txt")), Pattern(5));
  EXPECT_EQ(ReadAll(pc.Host("DST/c.txt")), Pattern(30));
  EXPECT_EQ(pc.Active().SelCount, 1);
  EXPECT_EQ(pc.Active().SelBytes, 20);
  EXPECT_EQ(panels::EntriesOf(pc.Active())[pc.IndexOf("b.txt")].Selected, 1);
}

TEST_F(Copy, ATreeTakesHiddenAndReadOnlyFilesButNoHiddenSubdirectory) {
  pc.Root().File("SRC/TREE/a.txt", 11);
  pc.Root().File("SRC/TREE/.hid", 12);
  fs::path ro = pc.Root().File("SRC/TREE/ro.txt", 13);
  fs::permissions(ro, fs::perms::owner_read | fs::perms::group_read);
  pc.Root().File("SRC/TREE/.hdir/x.txt", 14);
  pc.Root().File("SRC/TREE/SUB/y.txt", 15);
  pc.Root().Dir("SRC/TREE/SUB/EMPTY");
  pc.Root().Dir("DST");
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\DST\\"));
  ASSERT_TRUE(pc.Mark({"TREE"}));
  CopyKeys();
  // Every copy keeps its source's host name, the hidden file's dot included.
  const fs::path t = pc.Host("DST/TREE");
  EXPECT_EQ(ReadAll(t / "a.txt"), Pattern(11));
  EXPECT_EQ(ReadAll(t / ".hid"), Pattern(12));
  EXPECT_EQ(ReadAll(t / "ro.txt"), Pattern(13));
  EXPECT_FALSE(OwnerCanWrite(t / "ro.txt"));
  EXPECT_EQ(ReadAll(t / "SUB/y.txt"), Pattern(15));
  EXPECT_TRUE(fs::is_directory(t / "SUB/EMPTY"));
  EXPECT_FALSE(fs::exists(t / ".hdir"));
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(t)) entries += entry.exists() ? 1 : 0;
  EXPECT_EQ(entries, 4);
  // The selected directory lost its mark with its first copied file.
  EXPECT_EQ(pc.Active().SelCount, 0);
}

TEST_F(Copy, AnExistingTreeIsMergedAndOverwriteAllHoldsForOneCommandOnly) {
  pc.Root().File("SRC/TREE/a.txt", 11);
  pc.Root().File("SRC/TREE/SUB/y.txt", 15);
  pc.Root().File("DST/TREE/a.txt", 1);
  pc.Root().File("DST/TREE/SUB/y.txt", 2);
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\DST\\"));
  ASSERT_TRUE(pc.CursorTo("TREE"));
  CopyKeys();
  EXPECT_TRUE(pc.ScreenHas("Nemôžem vytvoriť adresár"));
  pc.Keys({kEnter});  // "Opäť": merge into the existing directory
  ASSERT_TRUE(pc.Idle());
  EXPECT_TRUE(pc.ScreenHas("uz existuje"));
  pc.Keys({kRight, kEnter});  // "Prepíš všetky"
  ASSERT_TRUE(pc.Idle());
  // SUB exists too (its directory window), y.txt is overwritten without a question.
  EXPECT_TRUE(pc.ScreenHas("Nemôžem vytvoriť adresár"));
  pc.Keys({kEnter});
  ASSERT_TRUE(pc.Idle());
  EXPECT_FALSE(pc.ScreenHas("uz existuje"));
  EXPECT_EQ(ReadAll(pc.Host("DST/TREE/a.txt")), Pattern(11));
  EXPECT_EQ(ReadAll(pc.Host("DST/TREE/SUB/y.txt")), Pattern(15));

  // The next F5 asks again; "Zruš kopírovanie" stops the whole command.
  pc.Root().File("SRC/TREE/a.txt", 21);
  CopyKeys();
  pc.Keys({kEnter});
  ASSERT_TRUE(pc.Idle());
  EXPECT_TRUE(pc.ScreenHas("Subor A.TXT uz existuje"));
  pc.Keys({kRight, kRight, kRight, kEnter});
  ASSERT_TRUE(pc.Idle());
  EXPECT_FALSE(pc.ScreenHas("Kopírovanie"));
  EXPECT_EQ(ReadAll(pc.Host("DST/TREE/a.txt")), Pattern(11));
}

TEST_F(Copy, ProgressRowsShowNameTargetAndAFullBarForAnEmptyFile) {
  pc.Root().File("SRC/empty.txt", 0);
  pc.Root().File("SRC/z.txt", 3);
  pc.Root().File("DST/z.txt", 4);
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\DST\\"));
  ASSERT_TRUE(pc.Mark({"empty.txt", "z.txt"}));
  CopyKeys();
  // The overwrite question for z.txt stands over the progress window, which still holds the rows
  // of the file copied before.
  ASSERT_TRUE(pc.ScreenHas("Subor z.txt uz existuje"));
  const auto& progress = pc.State().CommandDialog;
  std::string bar;
  for (int i = 0; i < 31; ++i) bar += "▓";
  EXPECT_NE(pc.BackRow(progress, 14).find(bar), std::string::npos) << pc.BackRow(progress, 14);
  EXPECT_NE(pc.BackRow(progress, 11).find("empty.txt"), std::string::npos);
  EXPECT_NE(pc.BackRow(progress, 13).find("C:\\DST\\empty.txt"), std::string::npos);
  pc.Keys({kEsc});  // Esc skips the file like "Preskoč"
  ASSERT_TRUE(pc.Idle());
  EXPECT_EQ(ReadAll(pc.Host("DST/z.txt")), Pattern(4));
  EXPECT_TRUE(fs::exists(pc.Host("DST/empty.txt")));
}

TEST_F(Copy, EscStopsAfterTheCurrentBlockAndThePartKeepsTheAttributes) {
  fs::path big = pc.Root().File("SRC/big.bin", 4 * 1024 * 1024);
  fs::permissions(big, fs::perms::owner_read | fs::perms::group_read);
  pc.Root().File("SRC/next.bin", 10);
  pc.Root().Dir("DST");
  // grey * marks both files; Esc already waits when the first block has been written.
  ASSERT_TRUE(pc.StartTypedAhead("C:\\SRC\\", "C:\\DST\\", {kGreyStar, kF5, kEnter, kEsc}));
  // The copy stops after the block in which it found the Esc: normally the first, a later one
  // when the machine is so loaded that the Esc reached the keyboard late.
  const auto copied = fs::file_size(pc.Host("DST/big.bin"));
  EXPECT_EQ(copied % 65535u, 0u) << copied;
  EXPECT_GT(copied, 0u);
  EXPECT_LT(copied, 4u * 1024 * 1024);
  EXPECT_FALSE(OwnerCanWrite(pc.Host("DST/big.bin")));
  EXPECT_FALSE(fs::exists(pc.Host("DST/next.bin")));
}

TEST_F(Copy, AFullDiskAsksAndTheRetryWritesOnlyWhatIsMissing) {
  const uint64_t size = 300000;
  pc.Root().File("SRC/data.bin", size);
  pc.Root().Dir("DST");
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\DST\\"));
  ASSERT_TRUE(pc.CursorTo("data.bin"));
  // Files of this process may grow to 100,000 bytes: the second block is written in part.
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 100000;
  setrlimit(RLIMIT_FSIZE, &small);
  CopyKeys();
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_TRUE(pc.ScreenHas("Zápis do súboru"));
  EXPECT_TRUE(pc.ScreenHas("Chyba pri zapisovani do suboru"));
  // The bar shows the first block: 65,536 x 30 div 300,001 = 6, cells 0 to 6.
  std::string row = pc.BackRow(pc.State().CommandDialog, 14);
  std::string want;
  for (int i = 0; i < 7; ++i) want += "▓";
  for (int i = 0; i < 24; ++i) want += "░";
  EXPECT_NE(row.find(want), std::string::npos) << row;
  pc.Keys({kEnter});  // "Znova" with room again
  ASSERT_TRUE(pc.Idle());
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(pc.ScreenHas("Zápis do súboru"));
  EXPECT_EQ(ReadAll(pc.Host("DST/data.bin")), Pattern(size));
}

TEST_F(Copy, AFileIsNeverCopiedOntoItself) {
  pc.Root().File("SRC/a.txt", 1000);
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\SRC\\"));
  ASSERT_TRUE(pc.CursorTo("a.txt"));
  CopyKeys();
  EXPECT_TRUE(pc.ScreenHas("Chyba pri vytváraní súboru"));
  EXPECT_FALSE(pc.ScreenHas("uz existuje"));
  pc.Keys({kEnter});  // "Znova" meets the same file again
  ASSERT_TRUE(pc.Idle());
  EXPECT_TRUE(pc.ScreenHas("Chyba pri vytváraní súboru"));
  pc.Keys({kRight, kEnter});
  ASSERT_TRUE(pc.Idle());
  EXPECT_EQ(ReadAll(pc.Host("SRC/a.txt")), Pattern(1000));
}

TEST_F(Copy, ADirectoryIsNeverCopiedIntoItsOwnTree) {
  pc.Root().File("SRC/TREE/a.txt", 5);
  pc.Root().Dir("SRC/TREE/SUB");
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\SRC\\TREE\\SUB\\"));
  ASSERT_TRUE(pc.CursorTo("TREE"));
  CopyKeys();
  EXPECT_TRUE(pc.ScreenHas("Nemôžem vytvoriť adresár"));
  pc.Keys({kEnter});  // "Opäť" leaves this directory; nothing is created
  ASSERT_TRUE(pc.Idle());
  EXPECT_FALSE(pc.ScreenHas("Kopírovanie"));
  EXPECT_FALSE(fs::exists(pc.Host("SRC/TREE/SUB/tree")));
}

TEST_F(Copy, ADirectoryIsNeverCopiedIntoItself) {
  pc.Root().File("SRC/TREE/a.txt", 5);
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\SRC\\TREE\\"));
  ASSERT_TRUE(pc.CursorTo("TREE"));
  CopyKeys();
  EXPECT_TRUE(pc.ScreenHas("Nemôžem vytvoriť adresár"));
  pc.Keys({kRight, kEnter});
  ASSERT_TRUE(pc.Idle());
  EXPECT_FALSE(fs::exists(pc.Host("SRC/TREE/tree")));
  EXPECT_EQ(ReadAll(pc.Host("SRC/TREE/a.txt")), Pattern(5));
}

// The field of the question only confirms: an edited path still copies into the other panel's
// directory, an emptied one copies nothing.
TEST_F(Copy, TheTypedTargetIsNotUsedAndAnEmptiedOneCancels) {
  pc.Root().File("SRC/a.txt", 7);
  pc.Root().Dir("DST");
  pc.Root().Dir("ELSE");
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\DST\\"));
  ASSERT_TRUE(pc.CursorTo("a.txt"));
  pc.Keys({kF5});
  for (int i = 0; i < 8; ++i) pc.Keys({kBackspace});
  pc.Keys({kEnter});
  ASSERT_TRUE(pc.Idle());
  EXPECT_FALSE(fs::exists(pc.Host("DST/a.txt")));
  EXPECT_FALSE(pc.ScreenHas("Kopírovanie"));
  pc.Keys({kF5});
  for (int i = 0; i < 8; ++i) pc.Keys({kBackspace});
  pc.Type("C:\\ELSE\\");
  pc.Keys({kEnter});
  ASSERT_TRUE(pc.Idle());
  EXPECT_EQ(ReadAll(pc.Host("DST/a.txt")), Pattern(7));
  EXPECT_FALSE(fs::exists(pc.Host("ELSE/a.txt")));
}

// A device in a tree (here one that never ends) is refused like a file that cannot be opened.
TEST_F(Copy, ADeviceIsNotReadAsAFile) {
  pc.Root().File("SRC/TREE/a.txt", 5);
  if (mknod(pc.Host("SRC/TREE/zero").c_str(), S_IFCHR | 0644, makedev(1, 5)) != 0)
    GTEST_SKIP() << "only root can make a device node";
  pc.Root().Dir("DST");
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\DST\\"));
  ASSERT_TRUE(pc.CursorTo("TREE"));
  CopyKeys();
  EXPECT_TRUE(pc.ScreenHas("Chyba pri otváraní súboru"));
  EXPECT_TRUE(pc.ScreenHas("ZERO"));
  pc.Keys({kRight, kEnter});  // "Zrušiť otváranie"
  ASSERT_TRUE(pc.Idle());
  EXPECT_FALSE(pc.ScreenHas("Chyba"));
  EXPECT_EQ(ReadAll(pc.Host("DST/TREE/a.txt")), Pattern(5));
  EXPECT_FALSE(fs::exists(pc.Host("DST/TREE/zero")));
}

// A directory too deep for DOS to enter is reported, never left out without a word.
TEST_F(Copy, ADirectoryThatCannotBeEnteredIsReported) {
  std::string deep = "SRC/TREE";
  for (int i = 1; i <= 10; ++i) deep += "/DIRNAME" + std::to_string(i);
  pc.Root().File(deep + "/deep.txt", 5);
  pc.Root().File("SRC/TREE/top.txt", 6);
  pc.Root().Dir("DST");
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\DST\\"));
  ASSERT_TRUE(pc.CursorTo("TREE"));
  CopyKeys();
  EXPECT_TRUE(pc.ScreenHas("Chyba pri otváraní súboru"));
  EXPECT_TRUE(pc.ScreenHas("DIRNAME"));
  pc.Keys({kEnter});  // "Znova" meets it again
  ASSERT_TRUE(pc.Idle());
  EXPECT_TRUE(pc.ScreenHas("Chyba pri otváraní súboru"));
  pc.Keys({kRight, kEnter});  // "Zrušiť otváranie": the rest of the tree is copied
  ASSERT_TRUE(pc.Idle());
  EXPECT_FALSE(pc.ScreenHas("Chyba"));
  EXPECT_EQ(ReadAll(pc.Host("DST/TREE/top.txt")), Pattern(6));
}

// A tree whose copy would land in the tree itself is refused at its directory window, before
// anything is created or overwritten: "Opäť" leaves it, and the source stays as it was.
TEST_F(Copy, ATreeIsNeverCopiedOntoItselfByAnotherWay) {
  struct Case {
    const char* what;
    const char* passive;
    const char* link;    // a link made before the start: host path -> where it points
    const char* target;
    int windows;         // directory windows before the command ends
  };
  const Case cases[] = {
      {"both panels in one directory", "C:\\SRC\\", nullptr, nullptr, 1},
      {"the other panel through a link", "C:\\VIA\\", "VIA", "SRC", 1},
      // TREE exists in DST (merged); its SUB leads back into the source.
      {"a link in the existing copy", "C:\\DST\\", "DST/TREE/SUB", "SRC/TREE", 2},
  };
  auto anyWindow = [](FileOpsPc& p) {
    return p.ScreenHas("Nemôžem") || p.ScreenHas("Chyba") || p.ScreenHas("uz existuje");
  };
  for (const Case& c : cases) {
    FileOpsPc run;
    run.Root().File("SRC/TREE/f1", 11);
    run.Root().File("SRC/TREE/SUB/f1", 22);
    run.Root().File("SRC/TREE/SUB/DEEP/f3", 33);
    if (c.link) {
      fs::create_directories(run.Host(c.link).parent_path());
      fs::create_directory_symlink(run.Host(c.target), run.Host(c.link));
    }
    ASSERT_TRUE(run.Start("C:\\SRC\\", c.passive)) << c.what;
    ASSERT_TRUE(run.CursorTo("TREE")) << c.what;
    run.Keys({kF5, kEnter});
    ASSERT_TRUE(run.Idle());
    for (int i = 0; i < c.windows; ++i) {
      EXPECT_TRUE(run.ScreenHas("Nemôžem vytvoriť adresár")) << c.what << " window " << i;
      run.Keys({kEnter});  // "Opäť"
      ASSERT_TRUE(run.Idle());
    }
    EXPECT_FALSE(anyWindow(run)) << c.what;
    // Whatever still asks gets its first button, as a hurried user would answer.
    for (int i = 0; i < 8 && anyWindow(run); ++i) {
      run.Keys({kEnter});
      ASSERT_TRUE(run.Idle());
    }
    EXPECT_EQ(ReadAll(run.Host("SRC/TREE/f1")), Pattern(11)) << c.what;
    EXPECT_EQ(ReadAll(run.Host("SRC/TREE/SUB/f1")), Pattern(22)) << c.what;
    EXPECT_FALSE(fs::exists(run.Host("SRC/TREE/DEEP"))) << c.what;
    EXPECT_FALSE(fs::exists(run.Host("SRC/TREE/tree"))) << c.what;
  }
}

}  // namespace
}  // namespace fotest

namespace fotest {
namespace {

TEST(CopyMarks, AnEmptyDirectoryKeepsItsMarkAndTheRootPanelShowsTheCopies) {
  FileOpsPc pc;
  pc.Root().Dir("SRC/EMPTY");
  pc.Root().File("SRC/f.txt", 3);
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\"));
  ASSERT_TRUE(pc.Mark({"EMPTY", "f.txt"}));
  pc.Keys({kF5, kEnter});
  ASSERT_TRUE(pc.Idle());
  EXPECT_TRUE(fs::is_directory(pc.Host("EMPTY")));
  EXPECT_EQ(ReadAll(pc.Host("f.txt")), Pattern(3));
  EXPECT_EQ(pc.Active().SelCount, 1);
  EXPECT_EQ(panels::EntriesOf(pc.Active())[pc.IndexOf("EMPTY")].Selected, 1);
  EXPECT_EQ(pc.Passive().Path.Str(), "C:\\");
  EXPECT_NE(pc.IndexIn(pc.Passive(), "EMPTY"), 0);
  EXPECT_NE(pc.IndexIn(pc.Passive(), "f.txt"), 0);
}

}  // namespace
}  // namespace fotest
