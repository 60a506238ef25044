// Drives and paths: the drive map from its text, selecting drives, the current directory and
// its limits, resolution of relative and absolute DOS paths, and the launcher's helpers.
#include "tests/dos/dos_fixture.h"

namespace kl_dos_test {
namespace {

using pc::dos::Error;

class DosPaths : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    MakeDir("work");
    MakeDir("work/sub");
    MakeDir("Long Directory Name");
    WriteFile("work/file.txt");
    WriteFile("work/sub/deep.txt");
  }
};

TEST_F(DosPaths, DriveSpecsMapLettersLabelsAndTheDefault) {
  ASSERT_TRUE(pc::dos::InitDrives("E=" + root_ + "/work:my disk;h=" + root_ + "//work/sub/"));
  EXPECT_TRUE(pc::dos::DriveMapped(2));  // C: = / unless the map names C itself
  EXPECT_EQ(pc::dos::HostPath("C:\\").Value, "/");
  EXPECT_EQ(pc::dos::HostPath("E:\\FILE.TXT").Value, root_ + "/work/file.txt");
  EXPECT_EQ(pc::dos::HostPath("H:\\").Value, root_ + "/work/sub");
  EXPECT_EQ(pc::dos::VolumeLabel(5), "MY DISK");
  EXPECT_EQ(pc::dos::VolumeLabel(8), "");
  EXPECT_FALSE(pc::dos::DriveMapped(3));
  // The highest mapped letter is the number of drives; an unmapped one is not selected.
  EXPECT_EQ(pc::dos::SelectDrive(3), 8);
  EXPECT_EQ(pc::dos::CurrentDrive(), 2);
  EXPECT_EQ(pc::dos::SelectDrive(4), 8);
  EXPECT_EQ(pc::dos::CurrentDrive(), 4);

  for (const char* bad : {"E", "E=relative/path", "1=/tmp", "E:/tmp"}) {
    EXPECT_FALSE(pc::dos::InitDrives(bad)) << bad;
  }
  ASSERT_TRUE(pc::dos::InitDrives("C=" + root_));
  EXPECT_EQ(pc::dos::HostPath("C:\\WORK").Value, root_ + "/work");
}

TEST_F(DosPaths, StartsInTheHostCurrentDirectoryOnTheDeepestDrive) {
  char saved[4096];
  ASSERT_TRUE(getcwd(saved, sizeof saved));
  ASSERT_EQ(chdir(Host("work/sub").c_str()), 0);
  const bool ok = pc::dos::InitDrives("D=" + root_ + ";E=" + root_ + "/work");
  const std::string dos = pc::dos::CurrentDosPath();
  ASSERT_EQ(chdir(saved), 0);
  EXPECT_TRUE(ok);
  EXPECT_EQ(dos, "E:\\SUB");
  EXPECT_EQ(pc::dos::CurrentDirectory(0).Value, "SUB");
  EXPECT_EQ(pc::dos::CurrentDirectory(4).Value, "");
  EXPECT_EQ(pc::dos::CurrentDirectory(7).Err, Error::InvalidDrive);
}

TEST_F(DosPaths, ResolvesRelativeAbsoluteDottedAndDoubledPaths) {
  ASSERT_EQ(pc::dos::ChangeDirectory("WORK"), Error::None);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"FILE.TXT", "work/file.txt"},
      {"file.txt", "work/file.txt"},
      {"SUB\\DEEP.TXT", "work/sub/deep.txt"},
      {"sub/deep.txt", "work/sub/deep.txt"},
      {".\\SUB\\.\\DEEP.TXT", "work/sub/deep.txt"},
      {"..\\WORK\\FILE.TXT", "work/file.txt"},
      {"\\WORK\\\\SUB\\\\DEEP.TXT", "work/sub/deep.txt"},  // a TEMP ending in a backslash
      {"D:\\WORK\\SUB\\..\\FILE.TXT", "work/file.txt"},
      {"D:FILE.TXT", "work/file.txt"},                        // the drive's current directory
      {"..\\..\\..\\..\\WORK", "work"},                        // ".." stops at the root
      {"\\..\\..", ""},
      {"NEW.TXT", "work/new.txt"},                             // a new last component
      {"SUB\\NEWFILE", "work/sub/newfile"},
      {"\\LONGDI~1", "Long Directory Name"},
      {"\\Long Directory Name", "Long Directory Name"},      // the host name spelt exactly
  };
  for (const auto& [dos, host] : cases) {
    const auto r = pc::dos::HostPath(dos);
    EXPECT_TRUE(r.Ok()) << dos;
    EXPECT_EQ(r.Value, host.empty() ? root_ : Host(host)) << dos;
  }
  const std::vector<std::pair<std::string, Error>> failures = {
      {"NOSUCH\\FILE.TXT", Error::PathNotFound},
      {"FILE.TXT\\X", Error::PathNotFound},  // a file is not a directory
      {"Q:\\X", Error::PathNotFound},         // unmapped drive
      {"*.TXT", Error::FileNotFound},
      {"S?B\\DEEP.TXT", Error::PathNotFound},
      {"BAD NAME.TXT", Error::PathNotFound},  // a new name must be a DOS name
      {"A;B", Error::PathNotFound},
      {"FILE.TXT.BAK", Error::PathNotFound},  // never cut to 8.3: it would reach FILE.TXT
      {"FILE.TXTX", Error::PathNotFound},
      {"VERYLONGNAME", Error::PathNotFound},
      {std::string(300, 'A'), Error::PathNotFound},
  };
  for (const auto& [dos, err] : failures) EXPECT_EQ(pc::dos::HostPath(dos).Err, err) << dos;
}

TEST_F(DosPaths, ChangeDirectoryKeepsDosFormsAndItsLimits) {
  EXPECT_EQ(pc::dos::ChangeDirectory("work\\SUB"), Error::None);
  EXPECT_EQ(pc::dos::CurrentDosPath(), "D:\\WORK\\SUB");
  EXPECT_EQ(pc::dos::ChangeDirectory(".."), Error::None);
  EXPECT_EQ(pc::dos::CurrentDosPath(), "D:\\WORK");
  EXPECT_EQ(pc::dos::ChangeDirectory("\\long directory name"), Error::PathNotFound);  // not exact
  EXPECT_EQ(pc::dos::ChangeDirectory("\\Long Directory Name"), Error::None);
  EXPECT_EQ(pc::dos::CurrentDosPath(), "D:\\LONGDI~1");
  EXPECT_EQ(pc::dos::ChangeDirectory("\\WORK\\FILE.TXT"), Error::PathNotFound);
  EXPECT_EQ(pc::dos::ChangeDirectory("\\NOSUCH"), Error::PathNotFound);
  EXPECT_EQ(pc::dos::ChangeDirectory(""), Error::PathNotFound);
  EXPECT_EQ(pc::dos::CurrentDosPath(), "D:\\LONGDI~1");

  // Another drive's directory changes without changing the default drive.
  ASSERT_TRUE(pc::dos::MapDrive('E', root_));
  EXPECT_EQ(pc::dos::ChangeDirectory("E:\\WORK"), Error::None);
  EXPECT_EQ(pc::dos::CurrentDrive(), 3);
  EXPECT_EQ(pc::dos::CurrentDirectory(5).Value, "WORK");

  // Directories are entered while the DOS form fits 78 characters.
  std::string rel;
  std::string dos = "D:";
  for (int i = 0; i < 8; ++i) {
    rel += (i ? "/" : "") + std::string("dirname") + std::to_string(i);
    MakeDir(rel);
    dos += "\\DIRNAME" + std::to_string(i);
    const Error expected = dos.size() <= 78 ? Error::None : Error::PathNotFound;
    EXPECT_EQ(pc::dos::ChangeDirectory(dos), expected) << dos.size();
    // A deeper path still resolves; only entering it is refused.
    EXPECT_EQ(pc::dos::HostPath(dos).Value, Host(rel));
  }
  ASSERT_EQ(pc::dos::CurrentDosPath().size(), 74u);
  MakeDir(rel + "/abc");
  MakeDir(rel + "/abcd");
  MakeDir(rel + "/abcd/x");
  EXPECT_EQ(pc::dos::ChangeDirectory("ABCD"), Error::PathNotFound);
  EXPECT_EQ(pc::dos::ChangeDirectory("ABCD\\X"), Error::PathNotFound);
  EXPECT_TRUE(pc::dos::HostPath("ABCD\\X").Ok());
  EXPECT_EQ(pc::dos::ChangeDirectory("ABC"), Error::None);
  EXPECT_EQ(pc::dos::CurrentDosPath().size(), 78u);
}

TEST_F(DosPaths, TheCurrentDirectoryKeepsItsAliasWhenASiblingAppears) {
  MakeDir("longname_b");
  WriteFile("longname_b/mine.txt", "mine");
  ASSERT_EQ(pc::dos::ChangeDirectory("\\LONGNA~1"), Error::None);
  // A sibling that sorts first comes later: it takes the next number, nothing moves.
  MakeDir("longname_a");
  WriteFile("longname_a/mine.txt", "theirs");
  EXPECT_EQ(pc::dos::HostPath("MINE.TXT").Value, Host("longname_b/mine.txt"));
  EXPECT_EQ(pc::dos::HostPath("D:\\LONGNA~1\\MINE.TXT").Value, Host("longname_b/mine.txt"));
  EXPECT_EQ(pc::dos::HostPath("D:\\LONGNA~2\\MINE.TXT").Value, Host("longname_a/mine.txt"));
  EXPECT_EQ(pc::dos::CurrentDosPath(), "D:\\LONGNA~1");
  // Remapping the drive drops what was pinned on it.
  ASSERT_TRUE(pc::dos::MapDrive('D', Host("longname_a")));
  EXPECT_EQ(pc::dos::HostPath("MINE.TXT").Value, Host("longname_a/mine.txt"));
}

TEST_F(DosPaths, LauncherHelpersConvertBothWays) {
  EXPECT_EQ(pc::dos::DosPathOf(Host("work/sub/deep.txt")).value_or(""), "D:\\WORK\\SUB\\DEEP.TXT");
  EXPECT_EQ(pc::dos::DosPathOf(Host("work/./sub/../file.txt")).value_or(""), "D:\\WORK\\FILE.TXT");
  EXPECT_EQ(pc::dos::DosPathOf(root_).value_or(""), "D:\\");
  EXPECT_EQ(pc::dos::DosPathOf("/etc").value_or(""), "C:\\ETC");
  EXPECT_FALSE(pc::dos::DosPathOf(Host("missing")).has_value());
  EXPECT_FALSE(pc::dos::DosPathOf("relative").has_value());

  EXPECT_EQ(pc::dos::ExistingHostPath("D:\\WORK\\FILE.TXT").value_or(""), Host("work/file.txt"));
  EXPECT_TRUE(pc::dos::PathExists("D:\\WORK"));
  EXPECT_FALSE(pc::dos::PathExists("D:\\WORK\\NEW.TXT"));
  EXPECT_FALSE(pc::dos::PathExists("-rf"));

  const char letter = pc::dos::MapFirstFreeFromZ(Host("work"));
  EXPECT_EQ(letter, 'Z');
  EXPECT_EQ(pc::dos::MapFirstFreeFromZ(Host("work")), 'Y');
  EXPECT_EQ(pc::dos::HostPath("Z:\\SUB").Value, Host("work/sub"));
}

// The file commands name an entry by its DOS path: the host name it stands for in its directory,
// its DOS form as the drives reach it, and whether it runs as a host program.
TEST_F(DosPaths, EntriesAreNamedByTheirDosPathsForTheFileCommands) {
  const std::string alias = pc::dos::DosPathOf(Host("Long Directory Name")).value_or("");
  ASSERT_FALSE(alias.empty());
  EXPECT_EQ(pc::dos::HostNameFor(alias).value_or(""), "Long Directory Name");
  EXPECT_EQ(pc::dos::HostNameFor("D:\\WORK\\NEW.TXT").value_or(""), "new.txt");  // a new name's host form
  EXPECT_FALSE(pc::dos::HostNameFor("D:\\MISSING\\X.TXT").has_value());
  EXPECT_EQ(pc::dos::DosPathIn("D:\\", "Long Directory Name").value_or(""), alias);
  EXPECT_FALSE(pc::dos::DosPathIn("D:\\", "missing").has_value());

  // The DOS form comes from the drive that reaches the entry deepest.
  EXPECT_EQ(pc::dos::CanonicalDosPath("d:\\work\\.\\sub").value_or(""), "D:\\WORK\\SUB");
  ASSERT_EQ(pc::dos::MapFirstFreeFromZ(Host("work")), 'Z');
  EXPECT_EQ(pc::dos::CanonicalDosPath("D:\\WORK\\SUB").value_or(""), "Z:\\SUB");
  EXPECT_FALSE(pc::dos::CanonicalDosPath("D:\\WORK\\NEW.TXT").has_value());

  WriteFile("work/run.sh");
  ASSERT_EQ(chmod(Host("work/run.sh").c_str(), 0755), 0);
  EXPECT_TRUE(pc::dos::IsHostExecutable("D:\\WORK\\RUN.SH"));
  EXPECT_FALSE(pc::dos::IsHostExecutable("D:\\WORK\\FILE.TXT"));  // 0644
  EXPECT_FALSE(pc::dos::IsHostExecutable("D:\\WORK\\SUB"));       // a directory
  EXPECT_FALSE(pc::dos::IsHostExecutable("D:\\WORK\\NEW.SH"));    // nothing there
}

TEST_F(DosPaths, DiskFiguresAreSixtyFourBitAndMinusOneWithoutADrive) {
  const int64_t total = pc::dos::DiskTotalBytes(4);
  const int64_t free = pc::dos::DiskFreeBytes(0);
  EXPECT_GT(total, 0);
  EXPECT_GE(free, 0);
  EXPECT_LE(free, total);
  EXPECT_EQ(pc::dos::DiskTotalBytes(17), -1);
  EXPECT_EQ(pc::dos::DiskFreeBytes(17), -1);
  EXPECT_EQ(pc::dos::VolumeLabel(4), "FIXTURE");
}

}  // namespace
}  // namespace kl_dos_test
