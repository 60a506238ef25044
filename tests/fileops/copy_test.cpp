// The copy command in the panel program over real directories: single files of block-boundary
// sizes, a selection, trees, the overwrite question, the progress rows, Esc, a full disk, and the
// two cases that would destroy or never end (a file onto itself, a tree into itself).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include "pc/dos/dos.h"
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
  EXPECT_EQ(pc.Active().Items[pc.IndexOf("b.txt")].Selected, 1);
}

TEST_F(Copy, ATreeTakesHiddenAndReadOnlyFilesAndHiddenSubdirectories) {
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
  EXPECT_EQ(ReadAll(t / ".hdir/x.txt"), Pattern(14));
  EXPECT_EQ(ReadAll(t / "SUB/y.txt"), Pattern(15));
  EXPECT_TRUE(fs::is_directory(t / "SUB/EMPTY"));
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(t)) entries += entry.exists() ? 1 : 0;
  EXPECT_EQ(entries, 5);
  // The selected directory, copied whole, lost its mark.
  EXPECT_EQ(pc.Active().SelCount, 0);
}

// A repository's tree arrives whole, .git and its objects included, and the size scan counts the
// same bytes in the source and in the copy.
TEST_F(Copy, AGitTreeIsCopiedWholeAndItsSizeMatchesTheScan) {
  uint64_t total = 0;
  const char* files[] = {"REPO/main.c", "REPO/.gitignore", "REPO/.git/HEAD", "REPO/.git/config",
                         "REPO/.git/objects/ab/cdef0123456789", "REPO/.git/objects/pack/pack-1.idx",
                         "REPO/.git/refs/heads/main", "REPO/.cache/x/y/z.bin"};
  uint64_t size = 100;
  for (const char* f : files) {
    pc.Root().File(std::string("SRC/") + f, size);
    total += size;
    size += 1234;
  }
  pc.Root().Dir("DST");
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\DST\\"));
  ASSERT_TRUE(pc.CursorTo("REPO"));
  CopyKeys();
  EXPECT_FALSE(pc.ScreenHas("Chyba"));
  size = 100;
  for (const char* f : files) {
    EXPECT_EQ(ReadAll(pc.Host(std::string("DST/") + f)), Pattern(size)) << f;
    size += 1234;
  }
  pc.Keys({kAltF6});
  ASSERT_TRUE(pc.Idle());
  EXPECT_EQ(pc.Active().Items[pc.IndexOf("REPO")].Size, static_cast<int64_t>(total));
  pc.Keys({kTab, kAltF6});
  ASSERT_TRUE(pc.Idle());
  EXPECT_EQ(pc.Active().Items[pc.IndexOf("REPO")].Size, static_cast<int64_t>(total));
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

// Nothing but the names of a directory's entries, as the host lists them.
std::vector<std::string> NamesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(Copy, EscInALargeCopyLeavesNoPartAndKeepsTheMarks) {
  fs::path big = pc.Root().File("SRC/big.bin", 16 * 1024 * 1024);
  fs::permissions(big, fs::perms::owner_read | fs::perms::group_read);
  pc.Root().File("SRC/next.bin", 10);
  pc.Root().Dir("DST");
  // grey * marks both files; Esc already waits when the first block has been written.
  ASSERT_TRUE(pc.StartTypedAhead("C:\\SRC\\", "C:\\DST\\", {kGreyStar, kF5, kEnter, kEsc}));
  EXPECT_EQ(NamesIn(pc.Host("DST")), std::vector<std::string>{});
  EXPECT_EQ(pc.Active().SelCount, 2);
  EXPECT_EQ(pc.Active().Items[pc.IndexOf("big.bin")].Selected, 1);
}

// Esc read when the whole file is already in the target (a file of exactly one block) finishes
// that file and stops the command after it.
TEST_F(Copy, EscAfterTheLastBlockFinishesTheFileAndStops) {
  pc.Root().File("SRC/exact.bin", 61440);
  pc.Root().File("SRC/next.bin", 10);
  pc.Root().Dir("DST");
  ASSERT_TRUE(pc.StartTypedAhead("C:\\SRC\\", "C:\\DST\\", {kGreyStar, kF5, kEnter, kEsc}));
  EXPECT_EQ(ReadAll(pc.Host("DST/exact.bin")), Pattern(61440));
  EXPECT_EQ(NamesIn(pc.Host("DST")), std::vector<std::string>{"exact.bin"});
  EXPECT_EQ(pc.Active().SelCount, 1);
}

TEST_F(Copy, EscWhileOverwritingKeepsTheOldTarget) {
  pc.Root().File("SRC/big.bin", 16 * 1024 * 1024);
  pc.Root().File("DST/big.bin", 77);
  // Enter answers "Prepíš"; Esc waits for the first block.
  ASSERT_TRUE(pc.StartTypedAhead("C:\\SRC\\", "C:\\DST\\", {kGreyStar, kF5, kEnter, kEnter, kEsc}));
  EXPECT_EQ(ReadAll(pc.Host("DST/big.bin")), Pattern(77));
  EXPECT_EQ(NamesIn(pc.Host("DST")), std::vector<std::string>{"big.bin"});
  EXPECT_EQ(pc.Active().SelCount, 1);
}

// Files of this process may grow to `bytes` while it lives (a full disk, as a write sees it).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_;
    small.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  void Lift() { setrlimit(RLIMIT_FSIZE, &old_); }
  ~FileSizeLimit() {
    Lift();
    std::signal(SIGXFSZ, previous_);
  }

 private:
  struct rlimit old_ {};
  void (*previous_)(int) = nullptr;
};

TEST_F(Copy, AFullDiskAsksAndTheRetryWritesOnlyWhatIsMissing) {
  const uint64_t size = 300000;
  pc.Root().File("SRC/data.bin", size);
  pc.Root().Dir("DST");
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\DST\\"));
  ASSERT_TRUE(pc.CursorTo("data.bin"));
  // The second block is written in part.
  FileSizeLimit limit(100000);
  CopyKeys();
  limit.Lift();
  EXPECT_TRUE(pc.ScreenHas("Zápis do súboru"));
  EXPECT_TRUE(pc.ScreenHas("Chyba pri zapisovani do suboru"));
  // The bar shows what the target holds: 100,001 x 30 div 300,001 = 10, cells 0 to 10.
  std::string row = pc.BackRow(pc.State().CommandDialog, 14);
  std::string want;
  for (int i = 0; i < 11; ++i) want += "▓";
  for (int i = 0; i < 20; ++i) want += "░";
  EXPECT_NE(row.find(want), std::string::npos) << row;
  // The unfinished copy has no name yet.
  EXPECT_EQ(NamesIn(pc.Host("DST")), std::vector<std::string>{});
  pc.Keys({kEnter});  // "Znova" with room again
  ASSERT_TRUE(pc.Idle());
  EXPECT_FALSE(pc.ScreenHas("Zápis do súboru"));
  EXPECT_EQ(ReadAll(pc.Host("DST/data.bin")), Pattern(size));
  EXPECT_EQ(NamesIn(pc.Host("DST")), std::vector<std::string>{"data.bin"});
}

// "Zrušiť kopírovanie" on a full disk: no part under the target's name, an overwritten target
// whole with its old content, nothing temporary left, the given-up files still marked; the
// command goes on with the next entry.
TEST_F(Copy, AFullDiskGivenUpLeavesNoPartAndTheOldTargetWhole) {
  pc.Root().File("SRC/a.bin", 300000);
  pc.Root().File("SRC/b.bin", 200000);
  pc.Root().File("SRC/c.txt", 10);
  pc.Root().File("DST/b.bin", 55);
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\DST\\"));
  ASSERT_TRUE(pc.Mark({"a.bin", "b.bin", "c.txt"}));
  FileSizeLimit limit(100000);
  CopyKeys();
  ASSERT_TRUE(pc.ScreenHas("Chyba pri zapisovani do suboru"));
  pc.Keys({kRight, kEnter});  // "Zrušiť kopírovanie": a.bin is given up
  ASSERT_TRUE(pc.Idle());
  ASSERT_TRUE(pc.ScreenHas("Subor b.bin uz existuje"));
  pc.Keys({kEnter});  // "Prepíš"
  ASSERT_TRUE(pc.Idle());
  ASSERT_TRUE(pc.ScreenHas("Chyba pri zapisovani do suboru"));
  pc.Keys({kRight, kEnter});
  ASSERT_TRUE(pc.Idle());
  limit.Lift();
  EXPECT_FALSE(pc.ScreenHas("Chyba"));
  EXPECT_EQ(NamesIn(pc.Host("DST")), (std::vector<std::string>{"b.bin", "c.txt"}));
  EXPECT_EQ(ReadAll(pc.Host("DST/b.bin")), Pattern(55));
  EXPECT_EQ(ReadAll(pc.Host("DST/c.txt")), Pattern(10));
  EXPECT_EQ(pc.Active().SelCount, 2);
  EXPECT_EQ(pc.Active().Items[pc.IndexOf("a.bin")].Selected, 1);
  EXPECT_EQ(pc.Active().Items[pc.IndexOf("b.bin")].Selected, 1);
}

// The same on a real full disk: a 1 MiB memory file system mounted as the target (as root, in a
// mount namespace of this process's own, so nothing outlives the test).
TEST(CopyFullDisk, AFullFileSystemGivenUpLeavesNoPartAndTheOldTargetWhole) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    GTEST_SKIP() << "no mount namespace";
  FileOpsPc pc;
  const fs::path dst = pc.Root().Dir("DST");
  if (mount("tmpfs", dst.c_str(), "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "cannot mount";
  struct Unmount {
    fs::path at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{dst};
  pc.Root().File("SRC/b.bin", 2 * 1024 * 1024);
  pc.Root().File("SRC/big.bin", 3 * 1024 * 1024);
  pc.Root().File("DST/b.bin", 100);
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\DST\\"));
  ASSERT_TRUE(pc.Mark({"b.bin", "big.bin"}));
  pc.Keys({kF5, kEnter});
  ASSERT_TRUE(pc.Idle());
  ASSERT_TRUE(pc.ScreenHas("Subor b.bin uz existuje"));
  pc.Keys({kEnter});  // "Prepíš"
  ASSERT_TRUE(pc.Idle());
  for (int file = 0; file < 2; ++file) {
    ASSERT_TRUE(pc.ScreenHas("Chyba pri zapisovani do suboru")) << file;
    pc.Keys({kRight, kEnter});  // "Zrušiť kopírovanie"
    ASSERT_TRUE(pc.Idle());
  }
  EXPECT_FALSE(pc.ScreenHas("Chyba"));
  EXPECT_EQ(NamesIn(dst), std::vector<std::string>{"b.bin"});
  EXPECT_EQ(ReadAll(dst / "b.bin"), Pattern(100));
  EXPECT_EQ(pc.Active().SelCount, 2);
  // The space the given-up copies held is free again.
  struct statvfs vfs {};
  ASSERT_EQ(statvfs(dst.c_str(), &vfs), 0);
  EXPECT_GT(static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize, 900u * 1024);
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

// What is typed into the field is where the copy goes: an existing directory (absolute, relative
// to the active panel, on another drive), for one file or directory a new name in an existing
// directory; anything else shows the create window and copies nothing. An emptied field cancels.
TEST_F(Copy, TheTypedTargetIsUsedAndAnEmptiedOneCancels) {
  pc.Root().File("SRC/a.txt", 7);
  pc.Root().File("SRC/TREE/t.txt", 9);
  pc.Root().Dir("SRC/HERE");
  pc.Root().Dir("DST");
  pc.Root().Dir("ELSE");
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\DST\\"));
  auto copyTo = [&](const std::string& entry, const std::string& typed) {
    EXPECT_TRUE(pc.CursorTo(entry));
    pc.Keys({kF5});
    for (int i = 0; i < 8; ++i) pc.Keys({kBackspace});
    pc.Type(typed);
    pc.Keys({kEnter});
    EXPECT_TRUE(pc.Idle());
  };
  copyTo("a.txt", "");
  EXPECT_FALSE(fs::exists(pc.Host("DST/a.txt")));
  EXPECT_FALSE(pc.ScreenHas("Kopírovanie"));

  copyTo("a.txt", "C:\\ELSE\\");
  EXPECT_EQ(ReadAll(pc.Host("ELSE/a.txt")), Pattern(7));
  EXPECT_FALSE(fs::exists(pc.Host("DST/a.txt")));
  copyTo("a.txt", "HERE");  // relative to the active panel
  EXPECT_EQ(ReadAll(pc.Host("SRC/HERE/a.txt")), Pattern(7));
  copyTo("a.txt", "..\\ELSE\\b.txt");  // one file under a new name
  EXPECT_EQ(ReadAll(pc.Host("ELSE/b.txt")), Pattern(7));
  copyTo("a.txt", "dup.txt");  // beside itself
  EXPECT_EQ(ReadAll(pc.Host("SRC/dup.txt")), Pattern(7));
  EXPECT_NE(pc.IndexOf("dup.txt"), 0);
  ASSERT_TRUE(pc.Mark({"a.txt"}));  // the one selected file, the cursor elsewhere
  copyTo("TREE", "..\\ELSE\\c.txt");
  EXPECT_EQ(ReadAll(pc.Host("ELSE/c.txt")), Pattern(7));
  EXPECT_FALSE(fs::exists(pc.Host("ELSE/TREE")));
  EXPECT_EQ(pc.Active().SelCount, 0);
  copyTo("TREE", "T:\\");  // another drive
  EXPECT_EQ(ReadAll(pc.TempHost() / "TREE/t.txt"), Pattern(9));
  EXPECT_FALSE(pc.ScreenHas("Chyba"));
  copyTo("TREE", "..\\ELSE\\copy2");  // one directory under a new name
  EXPECT_EQ(ReadAll(pc.Host("ELSE/copy2/t.txt")), Pattern(9));
  EXPECT_FALSE(fs::exists(pc.Host("ELSE/TREE")));
  EXPECT_FALSE(pc.ScreenHas("Chyba"));
  copyTo("TREE", "TREE\\inner");  // a new name inside itself is still refused
  EXPECT_TRUE(pc.ScreenHas("Nemôžem vytvoriť adresár"));
  pc.Keys({kRight, kEnter});
  ASSERT_TRUE(pc.Idle());
  EXPECT_FALSE(fs::exists(pc.Host("SRC/TREE/inner")));
  EXPECT_EQ(ReadAll(pc.Host("SRC/TREE/t.txt")), Pattern(9));

  // A directory that does not exist: the create window, and nothing copied anywhere.
  copyTo("TREE", "C:\\NOWHERE\\X");
  EXPECT_TRUE(pc.ScreenHas("Chyba pri vytváraní súboru"));
  EXPECT_TRUE(pc.ScreenHas("C:\\NOWHERE\\X"));
  pc.Keys({kRight, kEnter});
  ASSERT_TRUE(pc.Idle());
  EXPECT_FALSE(fs::exists(pc.Host("NOWHERE")));
  EXPECT_FALSE(fs::exists(pc.Host("DST/TREE")));
  EXPECT_FALSE(pc.ScreenHas("Kopírovanie"));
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
// A file where the copy of a directory would go: nothing to merge into; "Opäť" asks again, Esc
// leaves that directory and the command goes on.
TEST_F(Copy, AFileInTheWayOfADirectoryIsAskedAboutAndEscLeavesIt) {
  pc.Root().File("SRC/TREE/t.txt", 3);
  pc.Root().File("SRC/z.txt", 4);
  pc.Root().File("DST/TREE", 5);
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\DST\\"));
  ASSERT_TRUE(pc.Mark({"TREE", "z.txt"}));
  CopyKeys();
  EXPECT_TRUE(pc.ScreenHas("Nemôžem vytvoriť adresár"));
  pc.Keys({kEnter});  // "Opäť"
  ASSERT_TRUE(pc.Idle());
  EXPECT_TRUE(pc.ScreenHas("Nemôžem vytvoriť adresár"));
  pc.Keys({kEsc});
  ASSERT_TRUE(pc.Idle());
  EXPECT_FALSE(pc.ScreenHas("Nemôžem"));
  EXPECT_EQ(ReadAll(pc.Host("DST/TREE")), Pattern(5));
  EXPECT_EQ(ReadAll(pc.Host("DST/z.txt")), Pattern(4));
  EXPECT_EQ(pc.Active().SelCount, 1);
}

// A sparse file's copy keeps its holes (no more blocks than the source, plus one) and its bytes;
// every copy's mode is its source's, less the umask.
TEST_F(Copy, HolesStayHolesAndModesComeFromTheFile) {
  const fs::path sparse = pc.Root().Dir("SRC") / "disk.img";
  {
    const int fd = open(sparse.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    const std::vector<char> data = Pattern(5000);
    // Data at the start, in the middle and at the very end of 16 MiB.
    for (off_t at : {off_t{0}, off_t{8} << 20, (off_t{16} << 20) - 5000})
      ASSERT_EQ(pwrite(fd, data.data(), data.size(), at), 5000);
    close(fd);
  }
  const std::pair<const char*, mode_t> modes[] = {
      {"group.txt", 0640}, {"private.txt", 0600}, {"tool", 0755}, {"frozen.txt", 0444}};
  for (const auto& [name, mode] : modes) {
    pc.Root().File(std::string("SRC/") + name, 10);
    ASSERT_EQ(chmod(pc.Host(std::string("SRC/") + name).c_str(), mode), 0);
  }
  pc.Root().Dir("DST");
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\DST\\"));
  pc.Keys({kGreyStar});
  CopyKeys();
  EXPECT_FALSE(pc.ScreenHas("Chyba"));
  struct stat from {}, to {};
  ASSERT_EQ(stat(sparse.c_str(), &from), 0);
  ASSERT_EQ(stat(pc.Host("DST/disk.img").c_str(), &to), 0);
  EXPECT_EQ(to.st_size, from.st_size);
  EXPECT_LE(to.st_blocks, from.st_blocks + 8) << "the copy is dense";
  EXPECT_TRUE(ReadAll(pc.Host("DST/disk.img")) == ReadAll(sparse));
  const mode_t mask = umask(0);
  umask(mask);
  for (const auto& [name, mode] : modes) {
    ASSERT_EQ(stat(pc.Host(std::string("DST/") + name).c_str(), &to), 0) << name;
    EXPECT_EQ(to.st_mode & 0777, mode & ~mask) << name;
  }
}

// A source that holds fewer bytes at the end than when it was opened (as a network drive gives
// when its connection drops) is a failed read: nothing is named, the old target stays whole.
TEST_F(Copy, ASourceThatEndsEarlyIsAReadErrorAndTheOldTargetStays) {
  const fs::path source = pc.Root().File("SRC/data.bin", 300000);
  pc.Root().File("DST/data.bin", 55);
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\DST\\"));
  ASSERT_TRUE(pc.CursorTo("data.bin"));
  CopyKeys();
  ASSERT_TRUE(pc.ScreenHas("Subor data.bin uz existuje"));  // the source is open by now
  fs::resize_file(source, 100000);
  pc.Keys({kEnter});  // "Prepíš"
  ASSERT_TRUE(pc.Idle());
  EXPECT_TRUE(pc.ScreenHas("Chyba pri citani zo suboru"));
  pc.Keys({kEnter});  // "Znova": still short
  ASSERT_TRUE(pc.Idle());
  EXPECT_TRUE(pc.ScreenHas("Chyba pri citani zo suboru"));
  pc.Keys({kRight, kEnter});  // "Zrušiť kopírovanie"
  ASSERT_TRUE(pc.Idle());
  EXPECT_FALSE(pc.ScreenHas("Chyba"));
  EXPECT_EQ(ReadAll(pc.Host("DST/data.bin")), Pattern(55));
  EXPECT_EQ(NamesIn(pc.Host("DST")), std::vector<std::string>{"data.bin"});
}

// Every symbolic link a tree holds, and each one chosen in the panel, is made again as a link
// with the same target text, never followed: to a file, to a directory (also one leading back up
// the tree), to nothing. An existing link of that name is asked about like a file.
TEST_F(Copy, LinksAreCopiedAsLinks) {
  pc.Root().File("SRC/TREE/top.txt", 6);
  pc.Root().File("SRC/TREE/SUB/deep.txt", 5);
  pc.Root().File("OTHER/o.txt", 4);
  const std::pair<const char*, std::string> links[] = {
      {"SRC/TREE/to file", "top.txt"},
      {"SRC/TREE/a linked dir", pc.Host("OTHER").string()},
      {"SRC/TREE/SUB/up", ".."},
      {"SRC/TREE/nowhere", "missing/x"},
      {"SRC/flink", "TREE/top.txt"},
      {"SRC/dlink", "../OTHER"},
  };
  for (const auto& [at, text] : links) fs::create_symlink(text, pc.Host(at));
  pc.Root().Dir("DST");
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\DST\\"));
  ASSERT_TRUE(pc.Mark({"TREE", "flink", "DLINK"}));
  CopyKeys();
  EXPECT_FALSE(pc.ScreenHas("Chyba"));
  // Relative path -> link text of every link below a directory, links never followed.
  auto linksIn = [](const fs::path& root) {
    std::vector<std::pair<std::string, std::string>> found;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it)
      if (it->is_symlink())
        found.emplace_back(fs::relative(it->path(), root).string(), fs::read_symlink(it->path()).string());
    std::sort(found.begin(), found.end());
    return found;
  };
  const auto copied = linksIn(pc.Host("DST"));
  EXPECT_EQ(copied.size(), std::size(links));
  EXPECT_EQ(copied, linksIn(pc.Host("SRC")));
  EXPECT_EQ(ReadAll(pc.Host("DST/TREE/top.txt")), Pattern(6));
  EXPECT_EQ(ReadAll(pc.Host("DST/TREE/SUB/deep.txt")), Pattern(5));
  EXPECT_EQ(pc.Active().SelCount, 0);

  ASSERT_TRUE(pc.CursorTo("flink"));
  CopyKeys();
  EXPECT_TRUE(pc.ScreenHas("Subor flink uz existuje"));
  pc.Keys({kEnter});  // "Prepíš"
  ASSERT_TRUE(pc.Idle());
  EXPECT_FALSE(pc.ScreenHas("Chyba"));
  EXPECT_EQ(fs::read_symlink(pc.Host("DST/flink")), "TREE/top.txt");
  EXPECT_EQ(NamesIn(pc.Host("DST")), (std::vector<std::string>{"TREE", "dlink", "flink"}));
}

// A file copied onto a link of its name that leads nowhere (to nothing, or to itself) is asked
// about as any existing entry: "Prepíš" puts the file in the link's place, "Preskoč" keeps the
// link, and nothing is ever made where the link points.
TEST_F(Copy, ALinkThatLeadsNowhereIsAskedAboutAndReplacedNotFollowed) {
  const std::pair<const char*, int> files[] = {{"dang", 7}, {"loop", 9}, {"kept", 5}};
  for (const auto& [name, size] : files) pc.Root().File(std::string("SRC/") + name, size);
  pc.Root().Dir("DST");
  fs::create_symlink(pc.Host("made-through"), pc.Host("DST/dang"));
  fs::create_symlink("loop", pc.Host("DST/loop"));
  fs::create_symlink(pc.Host("made-through"), pc.Host("DST/kept"));
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\DST\\"));
  for (const auto& [name, size] : files) {
    SCOPED_TRACE(name);
    const bool skip = std::string(name) == "kept";
    ASSERT_TRUE(pc.CursorTo(name));
    CopyKeys();
    EXPECT_TRUE(pc.ScreenHas(std::string("Subor ") + name + " uz existuje"));
    if (skip) {
      pc.Keys({kRight, kRight, kEnter});  // "Preskoč"
    } else {
      pc.Keys({kEnter});  // "Prepíš"
    }
    ASSERT_TRUE(pc.Idle());
    EXPECT_FALSE(pc.ScreenHas("Chyba"));
    const fs::path target = pc.Host(std::string("DST/") + name);
    EXPECT_EQ(fs::is_symlink(target), skip);
    if (!skip) {
      EXPECT_EQ(ReadAll(target), Pattern(size));
    }
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(pc.Host("made-through"))));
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
  EXPECT_EQ(pc.Active().Items[pc.IndexOf("EMPTY")].Selected, 1);
  EXPECT_EQ(pc.Passive().Path.Str(), "C:\\");
  EXPECT_NE(pc.IndexIn(pc.Passive(), "EMPTY"), 0);
  EXPECT_NE(pc.IndexIn(pc.Passive(), "f.txt"), 0);
}

}  // namespace
}  // namespace fotest
