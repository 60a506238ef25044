// Archives in the panels: Enter goes in and ".." comes out with the cursor on the archive; F5
// copies a tree out as bsdtar extracts it (links as links, nothing outside the target); writing
// into an archive is refused in one window; a damaged archive is said in a window and the panel
// stays.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "pc/dos/dos.h"
#include "tests/dos/archive_fixture.h"
#include "tests/fileops/fixture.h"

namespace fotest {
namespace {
using namespace kl_archive_test;

// The tree of the archives: the fixture's, with a deeper directory, a file of several blocks and
// a hidden one.
void MakeSource(FileOpsPc& pc) {
  MakeTree(pc.Root().Path());
  pc.Root().File("src/sub/deeper/big.bin", 300000);
  pc.Root().File("src/.hidden", 3);
}

// A host name as the panel shows a directory or the path line names it ("a.zip" -> "A.ZIP").
std::string Upper(std::string name) {
  for (char& ch : name) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
  return name;
}

class Archives : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveBsdtar()) GTEST_SKIP() << "bsdtar (libarchive-tools) is not installed";
    MakeSource(pc);
  }
  FileOpsPc pc;
};

TEST(ArchivesOfEveryFormat, F5OfATreeOutGivesWhatBsdtarExtracts) {
  if (!HaveBsdtar()) GTEST_SKIP() << "bsdtar (libarchive-tools) is not installed";
  for (const ArchiveFormat& f : kFormats) {
    SCOPED_TRACE(f.Extension);
    FileOpsPc pc;
    MakeSource(pc);
    ASSERT_TRUE(MakeArchive(pc.Root().Path(), f));
    pc.Root().Dir("dst");
    pc.Root().Dir("ref");
    ASSERT_TRUE(RunIn(pc.Root().Path(), std::string("bsdtar -xf x.") + f.Extension + " -C ref"));
    ASSERT_TRUE(pc.Start(std::string("C:\\") + f.DosName + "\\", "C:\\DST\\"));
    ASSERT_TRUE(pc.CursorTo("SRC"));
    pc.Keys({kF5, kEnter});
    ASSERT_TRUE(pc.Idle());
    EXPECT_TRUE(RunIn(pc.Root().Path(), "diff -r --no-dereference ref/src dst/src")) << "the copy differs";
    EXPECT_EQ(fs::read_symlink(pc.Host("dst/src/out")), "../../../etc/passwd") << "copied as the link";
    EXPECT_FALSE(fs::exists(pc.Host("x.txt")));
  }
}

TEST_F(Archives, EnterGoesInAndDotDotComesOutOnTheArchive) {
  ASSERT_TRUE(MakeArchive(pc.Root().Path(), kFormats[1]));  // x.tar.gz
  ASSERT_TRUE(pc.Start("C:\\", "C:\\"));
  ASSERT_TRUE(pc.CursorTo("xtar~1.gz"));
  pc.Keys({kEnter});
  ASSERT_TRUE(pc.Idle());
  EXPECT_EQ(pc.Active().Path.Str(), "C:\\XTAR~1.GZ\\");
  ASSERT_TRUE(pc.CursorTo("SRC"));
  pc.Keys({kEnter});
  ASSERT_TRUE(pc.Idle());
  EXPECT_EQ(pc.Active().Path.Str(), "C:\\XTAR~1.GZ\\SRC\\");
  EXPECT_GT(pc.IndexOf("a.txt"), 0);
  for (int up = 0; up < 2; ++up) {
    pc.Keys({kHome, kEnter});
    ASSERT_TRUE(pc.Idle());
  }
  EXPECT_EQ(pc.Active().Path.Str(), "C:\\");
  EXPECT_EQ(pc.Active().Cursor, pc.IndexOf("xtar~1.gz"));
}

TEST(ArchivesOfEveryFormat, WritingIntoAnArchiveIsRefusedInOneWindow) {
  if (!HaveBsdtar()) GTEST_SKIP() << "bsdtar (libarchive-tools) is not installed";
  struct Case {
    const char* Name;
    std::string Left, Right;
    std::vector<uint16_t> Keys;
  };
  const Case cases[] = {
      {"F8", "C:\\X.ZIP\\SRC\\", "C:\\", {kF8}},
      {"F7", "C:\\X.ZIP\\SRC\\", "C:\\", {kF7}},
      {"F6", "C:\\X.ZIP\\SRC\\", "C:\\", {kF6}},
      {"F5 into it", "C:\\SRC\\", "C:\\X.ZIP\\SRC\\", {kF5, kEnter}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    FileOpsPc pc;
    MakeSource(pc);
    ASSERT_TRUE(MakeArchive(pc.Root().Path(), kFormats[0]));
    ASSERT_TRUE(pc.Start(c.Left, c.Right));
    ASSERT_TRUE(pc.CursorTo("a.txt"));
    for (uint16_t k : c.Keys) pc.Keys({k});
    ASSERT_TRUE(pc.Idle());
    EXPECT_TRUE(pc.ScreenHas("Disk je chránený proti zápisu"));
    pc.Keys({kEsc});
    ASSERT_TRUE(pc.Idle());
    EXPECT_EQ(ReadAll(pc.Host("src/a.txt")).size(), 6u);
  }
}

TEST_F(Archives, ADamagedArchiveIsSaidAndThePanelStays) {
  ASSERT_TRUE(MakeArchive(pc.Root().Path(), kFormats[1]));
  fs::resize_file(pc.Host("x.tar.gz"), fs::file_size(pc.Host("x.tar.gz")) / 2);
  ASSERT_TRUE(pc.Start("C:\\", "C:\\"));
  ASSERT_TRUE(pc.CursorTo("xtar~1.gz"));
  pc.Keys({kEnter});
  ASSERT_TRUE(pc.Idle());
  EXPECT_TRUE(pc.ScreenHas("Archív je poškodený"));
  pc.Keys({kEsc});
  ASSERT_TRUE(pc.Idle());
  EXPECT_EQ(pc.Active().Path.Str(), "C:\\");
  EXPECT_EQ(pc.Active().Cursor, pc.IndexOf("xtar~1.gz"));
}

// An entry whose data ends before its size is a failed read: the copy's read-error window, and
// no copy of it made up with zeros.
TEST_F(Archives, AnEntryShorterThanItsSizeIsAReadErrorOnF5) {
  ASSERT_TRUE(RunIn(pc.Root().Path(), "bsdtar -cf x.zip --format zip src"));
  ASSERT_TRUE(ChangeZipEntrySize(pc.Host("x.zip"), "src/sub/deeper/big.bin", 1000));
  pc.Root().Dir("dst");
  ASSERT_TRUE(pc.Start("C:\\X.ZIP\\SRC\\SUB\\DEEPER\\", "C:\\DST\\"));
  ASSERT_TRUE(pc.CursorTo("big.bin"));
  pc.Keys({kF5, kEnter});
  ASSERT_TRUE(pc.Idle());
  EXPECT_TRUE(pc.ScreenHas("Chyba pri citani zo suboru"));
  pc.Keys({kEsc});
  ASSERT_TRUE(pc.Idle());
  EXPECT_FALSE(fs::exists(pc.Host("dst/big.bin")));
}

// An archive inside an archive is entered with Enter as the outer one is, F5 copies its tree out
// as bsdtar extracts it, and ".." leaves it for the outer archive with the cursor on it. The inner
// formats that seek (zip, 7z) are read back from what was read of the outer entry.
TEST(ArchivesInsideArchives, AreEnteredCopiedFromAndLeftLikeDirectories) {
  if (!HaveBsdtar()) GTEST_SKIP() << "bsdtar (libarchive-tools) is not installed";
  struct Case {
    const char* Inner;
    const char* MakeInner;
    const char* Outer;
    const char* MakeOuter;
  };
  const Case cases[] = {
      {"inner.tgz", "bsdtar -czf inner.tgz src", "a.zip", "bsdtar -cf a.zip --format zip inner.tgz"},
      {"inner.zip", "bsdtar -cf inner.zip --format zip src", "a.tgz", "bsdtar -czf a.tgz inner.zip"},
      {"inner.7z", "bsdtar -cf inner.7z --format 7zip src", "a.tar", "bsdtar -cf a.tar inner.7z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Outer) + " holding " + c.Inner);
    FileOpsPc pc;
    MakeSource(pc);
    ASSERT_TRUE(RunIn(pc.Root().Path(), std::string(c.MakeInner) + " && " + c.MakeOuter + " && mkdir ref dst && "
                                        "bsdtar -xf " + c.Inner + " -C ref && rm " + c.Inner));
    const std::string outer = Upper(c.Outer), inner = Upper(c.Inner);
    ASSERT_TRUE(pc.Start("C:\\", "C:\\DST\\"));
    ASSERT_TRUE(pc.CursorTo(c.Outer));
    pc.Keys({kEnter});
    ASSERT_TRUE(pc.Idle());
    ASSERT_EQ(pc.Active().Path.Str(), "C:\\" + outer + "\\");
    ASSERT_TRUE(pc.CursorTo(c.Inner));
    pc.Keys({kEnter});
    ASSERT_TRUE(pc.Idle());
    ASSERT_EQ(pc.Active().Path.Str(), "C:\\" + outer + "\\" + inner + "\\");
    ASSERT_TRUE(pc.CursorTo("SRC"));
    pc.Keys({kF5, kEnter});
    ASSERT_TRUE(pc.Idle());
    EXPECT_TRUE(RunIn(pc.Root().Path(), "diff -r --no-dereference ref/src dst/src")) << "the copy differs";
    pc.Keys({kHome, kEnter});
    ASSERT_TRUE(pc.Idle());
    EXPECT_EQ(pc.Active().Path.Str(), "C:\\" + outer + "\\");
    EXPECT_EQ(pc.Active().Cursor, pc.IndexOf(c.Inner));
    pc.Keys({kHome, kEnter});
    ASSERT_TRUE(pc.Idle());
    EXPECT_EQ(pc.Active().Path.Str(), "C:\\");
    EXPECT_EQ(pc.Active().Cursor, pc.IndexOf(c.Outer));
  }
}

// A damaged archive inside an archive is said as a damaged one on the host is, and a plain file
// inside one is no archive: Enter on it leaves the panel where it is.
TEST_F(Archives, ADamagedArchiveInsideOneIsSaidAndAPlainFileNotEntered) {
  ASSERT_TRUE(RunIn(pc.Root().Path(), "bsdtar -czf inner.tgz src && truncate -s 300 inner.tgz && "
                                      "bsdtar -cf a.zip --format zip inner.tgz src/a.txt"));
  ASSERT_TRUE(pc.Start("C:\\A.ZIP\\", "C:\\"));
  ASSERT_TRUE(pc.CursorTo("inner.tgz"));
  pc.Keys({kEnter});
  ASSERT_TRUE(pc.Idle());
  EXPECT_TRUE(pc.ScreenHas("Archív je poškodený"));
  pc.Keys({kEsc});
  ASSERT_TRUE(pc.Idle());
  EXPECT_EQ(pc.Active().Path.Str(), "C:\\A.ZIP\\");
  EXPECT_FALSE(pc::dos::LooksLikeArchive("C:\\A.ZIP\\SRC\\A.TXT"));
}

// Bytes of a host file that take room on its disk (stat's %b blocks of 512).
uint64_t BytesOnDisk(const fs::path& p) {
  struct stat st{};
  return stat(p.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_blocks) * 512 : UINT64_MAX;
}

// A sparse file archived with its holes (bsdtar's pax sparse entries, GNU tar's -S) is copied
// out with its holes, as a host copy keeps them: its data only takes room, its size is whole.
TEST(ArchivesOfEveryFormat, ASparseEntryIsCopiedOutWithItsHoles) {
  if (!HaveBsdtar()) GTEST_SKIP() << "bsdtar (libarchive-tools) is not installed";
  struct Case {
    const char* Archive;
    const char* Make;
    const char* DosName;
  };
  const Case cases[] = {
      {"s.tar", "bsdtar -cf s.tar src", "S.TAR"},
      {"s.tgz", "bsdtar -czf s.tgz src", "S.TGZ"},
      {"g.tar", "tar -cSf g.tar src", "G.TAR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Archive);
    FileOpsPc pc;
    constexpr uint64_t kSize = 24 << 20;
    {
      std::ofstream(pc.Root().Dir("src") / "sparse.img") << "head";
      fs::resize_file(pc.Host("src/sparse.img"), kSize);
      std::fstream mid(pc.Host("src/sparse.img"), std::ios::in | std::ios::out | std::ios::binary);
      mid.seekp(8 << 20);
      mid << "middle";
    }
    if (BytesOnDisk(pc.Host("src/sparse.img")) > (1 << 20)) GTEST_SKIP() << "the scratch disk keeps no holes";
    if (c.Archive[0] == 'g' && std::system("tar --version 2>/dev/null | grep -q GNU") != 0) continue;
    ASSERT_TRUE(RunIn(pc.Root().Path(), c.Make));
    pc.Root().Dir("dst");
    ASSERT_TRUE(pc.Start(std::string("C:\\") + c.DosName + "\\SRC\\", "C:\\DST\\"));
    ASSERT_TRUE(pc.CursorTo("sparse.img"));
    pc.Keys({kF5, kEnter});
    ASSERT_TRUE(pc.Idle());
    EXPECT_EQ(fs::file_size(pc.Host("dst/sparse.img")), kSize);
    EXPECT_TRUE(RunIn(pc.Root().Path(), "cmp src/sparse.img dst/sparse.img")) << "the copy differs";
    EXPECT_LE(BytesOnDisk(pc.Host("dst/sparse.img")), BytesOnDisk(pc.Host("src/sparse.img")))
        << "holes written as zeros";
  }
}

}  // namespace
}  // namespace fotest
