// Delete (F8) and the directory size scan (Alt-F6) in the panel program over real directories.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "pc/dos/dos.h"
#include "tests/fileops/fixture.h"

namespace fotest {
namespace {

// Runs the delete and size-scan commands through real key presses and judges them by what is left
// on the host disk and in the panel records. Each test builds its tree under the scratch root
// before starting the program, then chooses its target with the cursor or with marks, sends the
// command key and waits for idle before checking anything. Both fixtures own a fresh FileOpsPc, so
// no tree or selection passes from one test to the next.
class Delete : public ::testing::Test {
 protected:
  // F8 asks first and Enter takes the button already chosen, which deletes. A failed assertion
  // here leaves only this helper, not the calling test.
  void DeleteKeys() {
    pc.Keys({kF8, kEnter});
    ASSERT_TRUE(pc.Idle());
  }
  FileOpsPc pc;
};

TEST_F(Delete, AFileThenASelection) {
  pc.Root().File("SRC/a.txt", 1);
  pc.Root().File("SRC/b.txt", 2);
  pc.Root().File("SRC/c.txt", 3);
  pc.Root().File("SRC/d.txt", 4);
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\"));
  ASSERT_TRUE(pc.CursorTo("a.txt"));
  DeleteKeys();
  EXPECT_FALSE(fs::exists(pc.Host("SRC/a.txt")));
  // Entries count from 1 and ".." holds that place, so the cursor has stepped back from the
  // deleted file to the parent entry.
  EXPECT_EQ(pc.Active().Cursor, 1);
  ASSERT_TRUE(pc.Mark({"b.txt", "d.txt"}));
  DeleteKeys();
  EXPECT_FALSE(fs::exists(pc.Host("SRC/b.txt")));
  EXPECT_FALSE(fs::exists(pc.Host("SRC/d.txt")));
  EXPECT_TRUE(fs::exists(pc.Host("SRC/c.txt")));
  EXPECT_EQ(pc.Active().SelCount, 0);
}

TEST_F(Delete, CancelDeletesNothing) {
  pc.Root().File("SRC/a.txt", 1);
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\"));
  ASSERT_TRUE(pc.CursorTo("a.txt"));
  // Two ways of refusing in one run: Esc closes the first question, then Right moves to the other
  // button of the second and Enter presses it.
  pc.Keys({kF8, kEsc, kF8, kRight, kEnter});
  ASSERT_TRUE(pc.Idle());
  EXPECT_TRUE(fs::exists(pc.Host("SRC/a.txt")));
}

TEST_F(Delete, ATreeWithReadOnlyHiddenSystemEntriesAndHiddenDirectories) {
  pc.Root().File("SRC/TREE/a.txt", 1);
  fs::path ro = pc.Root().File("SRC/TREE/ro.txt", 2);
  fs::permissions(ro, fs::perms::owner_read);
  pc.Root().File("SRC/TREE/.hid", 3);
  // A named pipe is neither a regular file nor a directory. It must go as well, since a directory
  // can be removed only when empty.
  ASSERT_EQ(mkfifo(pc.Host("SRC/TREE/pipe").c_str(), 0600), 0);
  pc.Root().File("SRC/TREE/.hdir/deep/x.txt", 4);
  pc.Root().File("SRC/TREE/SUB/y.txt", 5);
  // The link is made before KEEP exists, which a symbolic link allows; the next line creates its
  // target.
  fs::create_directory_symlink(pc.Host("KEEP"), pc.Host("SRC/TREE/link"));
  pc.Root().File("KEEP/kept.txt", 6);
  // A link to a read-only file elsewhere goes as the link; the file keeps its read-only mark.
  fs::path kept = pc.Root().File("KEEP/ro.txt", 7);
  fs::permissions(kept, fs::perms::owner_read);
  fs::create_symlink(kept, pc.Host("SRC/TREE/filelink"));
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\"));
  ASSERT_TRUE(pc.CursorTo("TREE"));
  DeleteKeys();
  EXPECT_FALSE(fs::exists(pc.Host("SRC/TREE")));
  EXPECT_TRUE(fs::exists(pc.Host("KEEP/kept.txt")));  // a link is removed, never followed
  EXPECT_EQ(ReadAll(kept), Pattern(7));
  // A mode change made through filelink would land on this file, so the missing write bit shows
  // that none was made.
  EXPECT_FALSE(OwnerCanWrite(kept));
  EXPECT_FALSE(pc.ScreenHas("Nemôžem"));
}

// Deleting never changes a mode: a read-only file kept through a hard link outside the deleted
// tree stays read-only, and so does one whose delete fails.
TEST_F(Delete, AHardLinkedReadOnlyFileKeepsItsMode) {
  fs::path master = pc.Root().File("HLKEEP/master.txt", 9);
  fs::permissions(master, fs::perms::owner_read | fs::perms::group_read);
  pc.Root().Dir("SRC/TREE");
  // Hard links share one inode and so one mode: a permission change under either name would show
  // on master. One link lies inside a marked directory and the other is marked itself, which
  // covers both ways to reach a file.
  fs::create_hard_link(master, pc.Host("SRC/TREE/linked.txt"));
  fs::create_hard_link(master, pc.Host("SRC/alone.txt"));
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\"));
  ASSERT_TRUE(pc.Mark({"TREE", "alone.txt"}));
  DeleteKeys();
  EXPECT_FALSE(fs::exists(pc.Host("SRC/TREE")));
  EXPECT_FALSE(fs::exists(pc.Host("SRC/alone.txt")));
  EXPECT_EQ(ReadAll(master), Pattern(9));
  EXPECT_EQ(fs::status(master).permissions(), fs::perms::owner_read | fs::perms::group_read);
  EXPECT_FALSE(pc.ScreenHas("Nemôžem"));
}

TEST_F(Delete, TheOtherPanelLeavesADeletedDirectory) {
  pc.Root().File("SRC/TREE/SUB/y.txt", 5);
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\SRC\\TREE\\SUB\\"));
  ASSERT_TRUE(pc.CursorTo("TREE"));
  DeleteKeys();
  EXPECT_FALSE(fs::exists(pc.Host("SRC/TREE")));
  // The passive panel stood two levels down, in TREE\SUB. Both levels are gone, so it climbs to
  // the nearest directory that still exists.
  EXPECT_EQ(pc.Passive().Path.Str(), "C:\\SRC\\");
}

class DirectorySizes : public ::testing::Test {
 protected:
  FileOpsPc pc;
  // The name must be listed in the active panel: IndexOf answers 0 for an unknown one, and entries
  // start at 1.
  int64_t SizeOf(const std::string& name) { return pc.Active().Items[pc.IndexOf(name)].Size; }
};

TEST_F(DirectorySizes, TreesAreSummedWithHiddenFilesAndHiddenDirectories) {
  pc.Root().File("SRC/D/f.txt", 100);
  pc.Root().File("SRC/D/S/.h", 50);
  pc.Root().File("SRC/D/.hdir/x", 1000);
  pc.Root().File("ELSEWHERE/big", 5000);
  fs::create_directory_symlink(pc.Host("ELSEWHERE"), pc.Host("SRC/D/link"));  // not entered
  pc.Root().Dir("SRC/E");
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\"));
  ASSERT_TRUE(pc.Mark({"D"}));
  pc.Keys({kAltF6});
  ASSERT_TRUE(pc.Idle());
  // 100 + 50 + 1000 = 1150; following the link would have added 5000.
  EXPECT_EQ(SizeOf("D"), 1150);
  EXPECT_EQ(SizeOf("E"), 0);
  // D was marked before the scan, so the selection total has to take up its measured size.
  EXPECT_EQ(pc.Active().SelBytes, 1150);
  EXPECT_FALSE(pc.ScreenHas("Zisťujem"));
}

TEST_F(DirectorySizes, EscKeepsThePartialTotal) {
  // Fifty files of 10 bytes make 500, so a total strictly between 0 and 500 proves that the scan
  // began and stopped early.
  for (int i = 0; i < 50; ++i) pc.Root().File("SRC/A/f" + std::to_string(i), 10);
  pc.Root().File("SRC/B/g", 7);
  // Esc already waits when Alt-F6 is read.
  ASSERT_TRUE(pc.StartTypedAhead("C:\\SRC\\", "C:\\", {kAltF6, kEsc}));
  EXPECT_GT(SizeOf("A"), 0);
  EXPECT_LT(SizeOf("A"), 500);
  // B keeps the size its listing gave it.
  pc::dos::FindRecord listed;
  // The expected size is asked of the DOS layer, because a directory's own size depends on the
  // host file system.
  ASSERT_EQ(pc::dos::FindFirst("C:\\SRC\\B", pc::dos::kDirectory, listed), pc::dos::Error::None);
  EXPECT_EQ(SizeOf("B"), static_cast<int64_t>(listed.Size));
}

TEST_F(DirectorySizes, ARootsOnlyDirectoryIsMeasured) {
  pc.Root().File("D/f.txt", 5);
  ASSERT_TRUE(pc.Start("C:\\", "C:\\"));
  // A root has no ".." entry, so D is the only directory counted; nothing is marked before the
  // scan.
  ASSERT_EQ(pc.Active().DirCount, 1);
  pc.Keys({kAltF6});
  ASSERT_TRUE(pc.Idle());
  EXPECT_EQ(SizeOf("D"), 5);
}

}  // namespace
}  // namespace fotest
