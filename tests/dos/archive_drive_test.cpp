// Archives through the DOS calls: entered like directories by a path (D:\X.ZIP\SRC) or mapped as
// a drive letter, listed with DOS names, sizes and dates, files read by handle and by the tree
// walks, every write refused with WriteProtected, damaged archives reported.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "pc/dos/dos.h"
#include "pc/dos/volume.h"
#include "tests/dos/archive_fixture.h"
#include "tests/dos/dos_fixture.h"

namespace {
using namespace pc::dos;
using namespace kl_archive_test;

struct Found {
  uint8_t Attr = 0;
  uint64_t Size = 0;
  uint32_t Time = 0;
};

std::map<std::string, Found> List(const std::string& pattern) {
  std::map<std::string, Found> out;
  FindRecord rec;
  for (Status st = FindFirst(pattern, kFindFilesAndDirectories, rec); st == Error::None; st = FindNext(rec))
    out[rec.Name] = {rec.Attr, rec.Size, rec.Time};
  return out;
}

std::string ReadWhole(const std::string& dosPath) {
  const auto h = Open(dosPath, kOpenRead);
  if (!h.Ok()) return "<open " + std::to_string(Code(h.Err)) + ">";
  std::string out;
  char buf[4];
  for (;;) {
    const auto n = Read(h.Value, buf, sizeof buf);
    if (!n.Ok() || n.Value == 0) break;
    out.append(buf, n.Value);
  }
  Close(h.Value);
  return out;
}

class ArchiveDriveTest : public kl_dos_test::DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    if (!HaveBsdtar()) GTEST_SKIP() << "bsdtar (libarchive-tools) is not installed";
    MakeTree(root_);
  }
};

TEST_F(ArchiveDriveTest, EveryFormatIsEnteredListedAndReadLikeADirectory) {
  for (const ArchiveFormat& f : kFormats) {
    SCOPED_TRACE(f.Extension);
    ASSERT_TRUE(MakeArchive(root_, f));
    const std::string name = f.DosName;
    ASSERT_TRUE(PathExists("D:\\" + name)) << name;
    const std::string src = "D:\\" + name + "\\SRC\\";
    const auto listed = List(src + "*.*");
    ASSERT_EQ(listed.count("A.TXT"), 1u);
    EXPECT_EQ(listed.at("A.TXT").Size, 6u);
    EXPECT_EQ(listed.at("A.TXT").Attr & ~kReadOnly, kArchive);  // an iso's files are read-only
    EXPECT_EQ(listed.at("A.TXT").Time, PackDateTime(kATxtTime));
    EXPECT_EQ(listed.at("SUB").Attr & kDirectory, kDirectory);
    EXPECT_EQ(listed.at("EMPTY").Attr & kDirectory, kDirectory);
    EXPECT_EQ(listed.count(".."), 1u);
    if (f.Links) {
      EXPECT_EQ(listed.at("LINK").Size, 6u);  // followed inside the archive
      EXPECT_EQ(listed.at("OUT").Size, 0u);   // never out of it: an empty file
    }
    const auto sub = List(src + "SUB\\*.*");
    ASSERT_EQ(sub.count("LONGNA~1.C"), 1u) << "the long name has its alias";
    EXPECT_EQ(HostNameOf(src + "SUB\\LONGNA~1.C").value_or(""), "long name file.c");
    EXPECT_EQ(ReadWhole(src + "SUB\\LONGNA~1.C"), "long\n");
    EXPECT_EQ(ReadWhole(src + "A.TXT"), "hello\n");
    EXPECT_EQ(ReadWhole(src + "LINK"), "hello\n");

    ASSERT_EQ(ChangeDirectory(src), Error::None);
    EXPECT_EQ(CurrentDosPath(), "D:\\" + name + "\\SRC");
    EXPECT_EQ(List("*.TXT").size(), 1u);
    EXPECT_EQ(HostDirectoryOf(CurrentDosPath()), root_) << "commands run beside the archive";
    EXPECT_EQ(DiskTotalBytes(0), 11);
    EXPECT_EQ(DiskFreeBytes(0), 0);
    ASSERT_EQ(ChangeDirectory(".."), Error::None);
    EXPECT_EQ(HostDirectoryOf(CurrentDosPath()), root_) << "also at the archive's root";
    ASSERT_EQ(ChangeDirectory(".."), Error::None);
    EXPECT_EQ(CurrentDosPath(), "D:\\");
  }
}

TEST_F(ArchiveDriveTest, EveryWriteIntoAnArchiveIsRefusedAsWriteProtected) {
  ASSERT_TRUE(MakeArchive(root_, kFormats[0]));
  const std::string in = "D:\\X.ZIP\\SRC\\";
  EXPECT_EQ(Create(in + "NEW.TXT", 0).Err, Error::WriteProtected);
  EXPECT_EQ(CreateNew(in + "NEW.TXT", 0).Err, Error::WriteProtected);
  EXPECT_EQ(Open(in + "A.TXT", kOpenReadWrite).Err, Error::WriteProtected);
  EXPECT_EQ(CreateIn(in, "new", 0, false).Err, Error::WriteProtected);
  EXPECT_EQ(Delete(in + "A.TXT"), Error::WriteProtected);
  EXPECT_EQ(MakeDirectory(in + "NEWDIR"), Error::WriteProtected);
  EXPECT_EQ(MakeDirectoryIn(in, "newdir"), Error::WriteProtected);
  EXPECT_EQ(RemoveDirectory(in + "EMPTY"), Error::WriteProtected);
  EXPECT_EQ(Rename(in + "A.TXT", in + "B.TXT"), Error::WriteProtected);
  EXPECT_EQ(Rename("D:\\SRC\\A.TXT", in + "B.TXT"), Error::WriteProtected);
  EXPECT_EQ(SetAttributes(in + "A.TXT", kReadOnly), Error::WriteProtected);
  auto dir = OpenTreeDir(in);
  ASSERT_TRUE(dir.Ok());
  EXPECT_EQ(DeleteAt(dir.Value, "a.txt"), Error::WriteProtected);
  EXPECT_EQ(MakeDirectoryAt(dir.Value, "d"), Error::WriteProtected);
  EXPECT_EQ(CreatePendingAt(dir.Value, 0644).Err, Error::WriteProtected);
  EXPECT_EQ(MakeLinkAt(dir.Value, "l", "a.txt", false), Error::WriteProtected);
  EXPECT_EQ(ReadWhole(in + "A.TXT"), "hello\n") << "nothing changed";
}

TEST_F(ArchiveDriveTest, TreeWalksCopyAFileOutOfAnArchive) {
  ASSERT_TRUE(MakeArchive(root_, kFormats[1]));  // tar.gz
  auto src = OpenTreeDir("D:\\XTAR~1.GZ\\SRC");
  ASSERT_TRUE(src.Ok());
  EXPECT_TRUE(ReadsInListedOrder(src.Value));
  auto listed = ListTreeDir(src.Value, true, true);
  ASSERT_TRUE(listed.Ok());
  std::map<std::string, TreeEntry> byName;
  for (const TreeEntry& e : listed.Value) byName[e.HostName] = e;
  EXPECT_EQ(byName["a.txt"].Kind, EntryKind::File);
  EXPECT_EQ(byName["a.txt"].Size, 6u);
  EXPECT_EQ(byName["sub"].Kind, EntryKind::Directory);
  EXPECT_EQ(byName["out"].Kind, EntryKind::Other);
  EXPECT_TRUE(byName["out"].Link);
  EXPECT_TRUE(byName["link"].Link);
  EXPECT_EQ(ReadLinkAt(src.Value, "out").Value, "../../../etc/passwd");
  EXPECT_TRUE(StatusAt(src.Value, "link", false).Value.Link);
  auto sub = OpenTreeSubdir(src.Value, "sub", false);
  ASSERT_TRUE(sub.Ok());
  auto target = OpenTreeDir("D:\\");
  ASSERT_TRUE(target.Ok());
  auto file = OpenFileAt(sub.Value, "long name file.c");
  ASSERT_TRUE(file.Ok());
  EXPECT_EQ(file.Value.Size, 5u);
  EXPECT_EQ(file.Value.Mode, 0644u);
  auto pending = CreatePendingAt(target.Value, file.Value.Mode);
  ASSERT_TRUE(pending.Ok());
  const auto moved = CopyBlock(file.Value.Handle, pending.Value, 60000);
  EXPECT_EQ(moved.Value, 5u);
  ASSERT_EQ(CommitPendingAt(pending.Value, target.Value, "long name file.c", false), Error::None);
  Close(pending.Value);
  Close(file.Value.Handle);
  EXPECT_EQ(ReadHost("long name file.c"), "long\n");
  // The copy's same-file and inside-the-tree checks know archive entries apart from host files.
  EXPECT_FALSE(LiesWithin(target.Value, DirectoryIdentity(src.Value).Value.first, DirectoryIdentity(src.Value).Value.second));
  EXPECT_TRUE(LiesWithin(sub.Value, DirectoryIdentity(src.Value).Value.first, DirectoryIdentity(src.Value).Value.second));
}

TEST_F(ArchiveDriveTest, ADriveLetterMappedToAnArchiveIsItsTree) {
  ASSERT_TRUE(MakeArchive(root_, kFormats[0]));
  ASSERT_TRUE(InitDrives("D=" + root_ + ";X=" + root_ + "/x.zip"));
  EXPECT_EQ(List("X:\\*.*").count("SRC"), 1u);
  EXPECT_EQ(ReadWhole("X:\\SRC\\A.TXT"), "hello\n");
  EXPECT_EQ(DiskTotalBytes(24), 11);
  EXPECT_EQ(Create("X:\\NEW.TXT", 0).Err, Error::WriteProtected);
  ASSERT_EQ(ChangeDirectory("X:\\SRC\\SUB"), Error::None);
  EXPECT_EQ(CurrentDirectory(24).Value, "SRC\\SUB");
}

TEST_F(ArchiveDriveTest, ADamagedArchiveIsAReadFaultAndAPlainFileNoDirectory) {
  ASSERT_TRUE(MakeArchive(root_, kFormats[1]));
  std::filesystem::resize_file(Host("x.tar.gz"), std::filesystem::file_size(Host("x.tar.gz")) / 2);
  WriteFile("plain.txt", "no archive");
  EXPECT_TRUE(LooksLikeArchive("D:\\XTAR~1.GZ"));
  EXPECT_EQ(OpenArchive("D:\\XTAR~1.GZ"), Error::ReadFault);
  EXPECT_NE(ChangeDirectory("D:\\XTAR~1.GZ"), Error::None);
  FindRecord rec;
  EXPECT_EQ(FindFirst("D:\\XTAR~1.GZ\\*.*", kFindEverything, rec), Error::ReadFault);
  EXPECT_FALSE(LooksLikeArchive("D:\\PLAIN.TXT"));
  EXPECT_EQ(OpenArchive("D:\\PLAIN.TXT"), Error::InvalidFunction);
  EXPECT_EQ(FindFirst("D:\\PLAIN.TXT\\*.*", kFindEverything, rec), Error::PathNotFound);
  EXPECT_EQ(ChangeDirectory("D:\\PLAIN.TXT"), Error::PathNotFound);
}

// An entry whose data is not its size, either way, is a read error: never zeros to make up the
// size, nor a good read of the first bytes of data that goes on (the library says so only at the
// data's end, some blocks past the size).
TEST_F(ArchiveDriveTest, AnEntryWhoseDataIsNotItsSizeReadsAsAReadFault) {
  {
    std::mt19937 random(9);
    std::ofstream out(Host("src/big.bin"), std::ios::binary);
    for (int i = 0; i < 300000; ++i) out.put(static_cast<char>(random()));
  }
  for (const int32_t by : {1000, -1000}) {
    SCOPED_TRACE(by);
    // Stored: libarchive hands over the data first and finds the sizes wrong in a call after it.
    ASSERT_TRUE(RunIn(root_, "bsdtar -cf x.zip --format zip --options zip:compression=store src"));
    ASSERT_TRUE(ChangeZipEntrySize(Host("x.zip"), "src/big.bin", by));
    ForgetVolumes();
    const auto h = Open("D:\\X.ZIP\\SRC\\BIG.BIN", kOpenRead);
    ASSERT_TRUE(h.Ok());
    EXPECT_EQ(FileSize(h.Value).Value, static_cast<uint64_t>(300000 + by));
    std::vector<char> buf(32768);
    uint64_t total = 0;
    Result<uint16_t> n{0, Error::None};
    while ((n = Read(h.Value, buf.data(), static_cast<uint16_t>(buf.size()))).Ok() && n.Value > 0) total += n.Value;
    EXPECT_EQ(n.Err, Error::ReadFault) << total << " bytes read";
    EXPECT_LE(total, 300000u);
    Close(h.Value);
  }
}

// A zip64 over 4 GiB, its entries stored: made of a sparse file and written sparse, so it takes
// no room, yet its directory and its last entry lie past 4 GiB. (Some seconds: bsdtar reads the
// 4.1 GiB through.)
TEST_F(ArchiveDriveTest, AnArchiveOver4GiBIsListedAndReadNearItsEnd) {
  constexpr uint64_t kBig = (4ull << 30) + (100ull << 20);
  struct statvfs disk{};
  if (statvfs(root_.c_str(), &disk) != 0 || static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize < kBig + (1ull << 30))
    GTEST_SKIP() << "the scratch disk has less than 5.1 GiB free for an archive of 4.1 GiB";
  WriteFile("big", "");
  std::filesystem::resize_file(Host("big"), kBig);
  struct stat st{};
  if (stat(Host("big").c_str(), &st) != 0 || st.st_blocks > 64) GTEST_SKIP() << "the scratch disk keeps no holes";
  WriteFile("end.txt", "the end\n");
  ASSERT_TRUE(RunIn(root_, "bsdtar -cf - --format zip --options zip:compression=store big end.txt | "
                           "dd of=huge.zip bs=1M conv=sparse status=none"));
  ASSERT_GT(std::filesystem::file_size(Host("huge.zip")), kBig);
  const auto listed = List("D:\\HUGE.ZIP\\*.*");
  ASSERT_EQ(listed.count("BIG"), 1u);
  EXPECT_EQ(listed.at("BIG").Size, kBig);
  EXPECT_EQ(listed.at("END.TXT").Size, 8u);
  EXPECT_EQ(ReadWhole("D:\\HUGE.ZIP\\END.TXT"), "the end\n") << "read past 4 GiB";
  ASSERT_EQ(ChangeDirectory("D:\\HUGE.ZIP"), Error::None);
  EXPECT_EQ(DiskTotalBytes(0), static_cast<int64_t>(kBig + 8));
}

// An archive inside a compressed one is indexed through the outer entry's data; the progress
// hook stops it also while a zip's look for its directory at the end reads far ahead.
TEST_F(ArchiveDriveTest, AnArchiveInsideAnArchiveIsReadThroughAndCanBeStopped) {
  {
    std::mt19937 random(5);  // bytes that do not compress: the inner zip is megabytes
    std::ofstream out(Host("src/noise.bin"), std::ios::binary);
    for (int i = 0; i < 4 << 20; ++i) out.put(static_cast<char>(random()));
  }
  ASSERT_TRUE(RunIn(root_, "bsdtar -cf inner.zip --format zip src && bsdtar -czf a.tgz inner.zip && rm inner.zip"));
  int calls = 0;
  SetArchiveProgress([&](uint64_t, uint64_t) { return ++calls < 3; });
  EXPECT_EQ(OpenArchive("D:\\A.TGZ\\INNER.ZIP"), Error::GeneralFailure);
  SetArchiveProgress({});
  EXPECT_EQ(OpenArchive("D:\\A.TGZ\\INNER.ZIP"), Error::None) << "stopped, then tried again";
  EXPECT_TRUE(LooksLikeArchive("D:\\A.TGZ\\INNER.ZIP"));
  EXPECT_EQ(ReadWhole("D:\\A.TGZ\\INNER.ZIP\\SRC\\A.TXT"), "hello\n");
  EXPECT_EQ(List("D:\\A.TGZ\\INNER.ZIP\\SRC\\*.*").at("NOISE.BIN").Size, 4u << 20);
  EXPECT_EQ(Create("D:\\A.TGZ\\INNER.ZIP\\NEW.TXT", 0).Err, Error::WriteProtected);
  // Under another name it is known by its name only when entered regardless (Ctrl-PgDn).
  ASSERT_TRUE(RunIn(root_, "bsdtar -cf inner.zip --format zip src/a.txt && mv inner.zip bundle.dat && "
                           "bsdtar -cf b.tar bundle.dat"));
  EXPECT_FALSE(LooksLikeArchive("D:\\B.TAR\\BUNDLE.DAT"));
  EXPECT_EQ(ReadWhole("D:\\B.TAR\\BUNDLE.DAT\\SRC\\A.TXT"), "hello\n");
  ASSERT_EQ(ChangeDirectory("D:\\A.TGZ\\INNER.ZIP\\SRC"), Error::None);
  EXPECT_EQ(HostDirectoryOf(CurrentDosPath()), root_) << "commands run beside the outer archive";
}

TEST_F(ArchiveDriveTest, TheSessionsOtherProgramsTakeTheIndexFromTemp) {
  ASSERT_TRUE(MakeArchive(root_, kFormats[1]));
  MakeDir("tmp");
  chmod(Host("tmp").c_str(), 0700);
  ASSERT_TRUE(SetEnv("TEMP", "D:\\TMP"));
  EXPECT_EQ(List("D:\\XTAR~1.GZ\\SRC\\*.*").count("A.TXT"), 1u);
  // Another program of the session (a fresh process state), the archive's bytes now unreadable
  // as an archive but its size, time and inode the same: the listing comes from the index.
  ResetProcessState();
  struct stat before{};
  ASSERT_EQ(stat(Host("x.tar.gz").c_str(), &before), 0);
  {
    std::fstream f(Host("x.tar.gz"), std::ios::in | std::ios::out | std::ios::binary);
    f.write("garbage!", 8);
  }
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, Host("x.tar.gz").c_str(), times, 0), 0);
  EXPECT_EQ(List("D:\\XTAR~1.GZ\\SRC\\*.*").count("A.TXT"), 1u);
  // Without a private TEMP nothing is kept: the archive is read again, and is none now.
  ResetProcessState();
  chmod(Host("tmp").c_str(), 0755);
  EXPECT_EQ(OpenArchive("D:\\XTAR~1.GZ"), Error::InvalidFunction);
}

TEST_F(ArchiveDriveTest, AnArchiveIsFoundByItsContentUnderAnyName) {
  ASSERT_TRUE(MakeArchive(root_, kFormats[0]));
  std::filesystem::rename(Host("x.zip"), Host("bundle.dat"));
  EXPECT_TRUE(LooksLikeArchive("D:\\BUNDLE.DAT"));
  EXPECT_EQ(ReadWhole("D:\\BUNDLE.DAT\\SRC\\A.TXT"), "hello\n");
}

}  // namespace
