// A drive kind of the tests' own (memory_volume.h) behind a letter: every DOS call reaches it
// through the drive interface, with DOS names and aliases, handles, find, directories, renames
// and the tree walks, as on a host directory.
#include <map>

#include "pc/dos/dos.h"
#include "tests/dos/dos_fixture.h"
#include "tests/dos/memory_volume.h"

namespace {
using namespace pc::dos;

// The tests act through DOS calls on M: and then, where contents matter, look into the same
// volume_ object to see what was really stored. Sizes runs a find to its end and keys the results
// by DOS name, so the order of listing does not matter; a failed find and an empty one both give
// an empty map. The fixture mounts a freshly filled volume for each test, so changes do not carry
// over.
std::map<std::string, uint64_t> Sizes(const std::string& pattern) {
  std::map<std::string, uint64_t> out;
  FindRecord rec;
  for (Status st = FindFirst(pattern, kFindFilesAndDirectories, rec); st == Error::None; st = FindNext(rec))
    out[rec.Name] = rec.Size;
  return out;
}

class MemoryDriveTest : public kl_dos_test::DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    const std::string hello = "hello", notes = "notes";
    // Put copies the text, so the local strings may go; it also makes "docs" on the way.
    volume_->Put("docs/Long Name.txt", &hello);
    volume_->Put("readme.txt", &notes);
    ASSERT_TRUE(MountVolume('M', volume_, "MEMORY"));
  }
  std::shared_ptr<kl_dos_test::MemoryVolume> volume_ = std::make_shared<kl_dos_test::MemoryVolume>();
};

TEST_F(MemoryDriveTest, ItIsListedReadAndEnteredWithDosNames) {
  // DOCS shows 0 because a directory node holds no Data; README.TXT shows the 5 bytes of "notes".
  EXPECT_EQ(Sizes("M:\\*.*"), (std::map<std::string, uint64_t>{{"DOCS", 0}, {"README.TXT", 5}}));
  EXPECT_EQ(Sizes("M:\\DOCS\\*.TXT"), (std::map<std::string, uint64_t>{{"LONGNA~1.TXT", 5}}));
  EXPECT_EQ(HostNameOf("M:\\DOCS\\LONGNA~1.TXT").value_or(""), "Long Name.txt");
  const auto h = Open("M:\\DOCS\\LONGNA~1.TXT", kOpenRead);
  ASSERT_TRUE(h.Ok());
  char buf[8] = {};
  // The buffer asks for 8 bytes and the file has 5, so the read comes back short without an error.
  EXPECT_EQ(Read(h.Value, buf, sizeof buf).Value, 5u);
  EXPECT_EQ(std::string(buf, 5), "hello");
  EXPECT_EQ(Close(h.Value), Error::None);
  ASSERT_EQ(ChangeDirectory("M:\\DOCS"), Error::None);
  // These calls count drives from A: as 1, which makes M: 13.
  EXPECT_EQ(CurrentDirectory(13).Value, "DOCS");
  EXPECT_EQ(DiskFreeBytes(13), (1 << 20) - 1000);
  EXPECT_EQ(VolumeLabel(13), "MEMORY");
  EXPECT_FALSE(IsWriteProtected("M:\\DOCS"));
}

TEST_F(MemoryDriveTest, FilesAndDirectoriesAreMadeWrittenRenamedAndRemoved) {
  ASSERT_EQ(MakeDirectory("M:\\NEW"), Error::None);
  const auto h = Create("M:\\NEW\\A.TXT", 0);
  ASSERT_TRUE(h.Ok());
  EXPECT_EQ(Write(h.Value, "abc", 3).Value, 3u);
  EXPECT_EQ(Close(h.Value), Error::None);
  EXPECT_EQ(Sizes("M:\\NEW\\*.*").at("A.TXT"), 3u);
  // The volume holds lower-case names for what DOS made as NEW and A.TXT, and Child matches
  // exactly, so the upper-case forms would not be found here.
  EXPECT_EQ(volume_->At(volume_->Child(volume_->Child(0, "new").Value, "a.txt").Value).Data, "abc");
  EXPECT_EQ(CreateNew("M:\\NEW\\A.TXT", 0).Err, Error::FileExists);
  EXPECT_EQ(Rename("M:\\NEW\\A.TXT", "M:\\NEW\\B.TXT"), Error::None);
  EXPECT_EQ(Sizes("M:\\NEW\\*.*").count("B.TXT"), 1u);
  // Refused while B.TXT is inside; the same call succeeds once the file is deleted.
  EXPECT_EQ(RemoveDirectory("M:\\NEW"), Error::AccessDenied) << "not empty";
  EXPECT_EQ(Delete("M:\\NEW\\B.TXT"), Error::None);
  EXPECT_EQ(RemoveDirectory("M:\\NEW"), Error::None);
  EXPECT_EQ(Sizes("M:\\*.*").count("NEW"), 0u);
}

// The block copies reach a writable kind's files, from the host and from its own files.
TEST_F(MemoryDriveTest, BlockCopiesWriteIntoItsFiles) {
  const std::string big(100000, 'x');
  WriteFile("big.bin", big);
  const auto host = Open("D:\\BIG.BIN", kOpenRead);
  const auto copy = Create("M:\\BIG.BIN", 0);
  ASSERT_TRUE(host.Ok() && copy.Ok());
  // The largest count asks for everything up to the end of the source, so the result is the file's
  // own 100000 bytes.
  const auto moved = CopyRange(host.Value, copy.Value, UINT64_MAX);
  EXPECT_EQ(moved.Err, Error::None);
  EXPECT_EQ(moved.Value, big.size());
  Close(host.Value);
  Close(copy.Value);
  EXPECT_EQ(volume_->At(volume_->Child(0, "big.bin").Value).Data, big);

  const auto notes = Open("M:\\README.TXT", kOpenRead);
  const auto again = Create("M:\\AGAIN.TXT", 0);
  ASSERT_TRUE(notes.Ok() && again.Ok());
  // Asks for 100 bytes of a 5-byte file: the count returned is what was there.
  const auto block = CopyBlock(notes.Value, again.Value, 100);
  EXPECT_EQ(block.Err, Error::None);
  EXPECT_EQ(block.Value, 5u);
  // The copy left this handle at 5, its end. Rewinding gives the next copy a byte to read, so that
  // it is the target that refuses.
  ASSERT_TRUE(Seek(again.Value, 0, 0).Ok());
  EXPECT_EQ(CopyBlock(again.Value, notes.Value, 1).Err, Error::AccessDenied) << "open for reading only";
  Close(notes.Value);
  Close(again.Value);
  EXPECT_EQ(volume_->At(volume_->Child(0, "again.txt").Value).Data, "notes");
}

// Tree calls take host names relative to an open directory, and the listing gives the DOS alias
// beside each host name.
TEST_F(MemoryDriveTest, TreeWalksGoThroughItToo) {
  auto dir = OpenTreeDir("M:\\DOCS");
  ASSERT_TRUE(dir.Ok());
  auto listed = ListTreeDir(dir.Value, true, true);
  ASSERT_TRUE(listed.Ok());
  ASSERT_EQ(listed.Value.size(), 1u);
  EXPECT_EQ(listed.Value[0].HostName, "Long Name.txt");
  EXPECT_EQ(listed.Value[0].DosName, "LONGNA~1.TXT");
  auto file = OpenFileAt(dir.Value, "Long Name.txt");
  ASSERT_TRUE(file.Ok());
  EXPECT_EQ(file.Value.Size, 5u);
  Close(file.Value.Handle);
  // "sub" is passed as a host name in lower case, and the calls below must find it under exactly
  // that spelling.
  EXPECT_EQ(MakeDirectoryAt(dir.Value, "sub"), Error::None);
  EXPECT_TRUE(OpenTreeSubdir(dir.Value, "sub", false).Ok());
  EXPECT_EQ(RemoveDirectoryAt(dir.Value, "sub"), Error::None);
}

}  // namespace
