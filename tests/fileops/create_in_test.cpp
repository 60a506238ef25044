// Making a file or directory under a host name given as the host spells it (what copies use to
// keep their sources' names), and the long-name copy that an alias would have misdirected.
#include <gtest/gtest.h>

#include "tests/dos/dos_fixture.h"
#include "tests/fileops/fixture.h"

namespace {

using kl_dos_test::DosTest;
namespace dos = pc::dos;

TEST_F(DosTest, CreateInKeepsTheHostNameAndRefusesAnythingButOneComponent) {
  MakeDir("SUB");
  auto made = dos::CreateIn("D:\\SUB", "Long Name.text", 0, false);
  ASSERT_TRUE(made.Ok());
  dos::Close(made.Value);
  EXPECT_TRUE(std::filesystem::exists(Host("SUB/Long Name.text")));
  EXPECT_EQ(dos::CreateIn("D:\\SUB", "Long Name.text", 0, true).Err, dos::Error::FileExists);
  EXPECT_EQ(dos::MakeDirectoryIn("D:\\SUB", ".cache"), dos::Error::None);
  EXPECT_TRUE(std::filesystem::is_directory(Host("SUB/.cache")));
  for (const char* bad : {"", ".", "..", "../escape", "a/b"}) {
    EXPECT_FALSE(dos::CreateIn("D:\\SUB", bad, 0, false).Ok()) << bad;
    EXPECT_NE(dos::MakeDirectoryIn("D:\\SUB", bad), dos::Error::None) << bad;
  }
  EXPECT_FALSE(std::filesystem::exists(Host("escape")));
  EXPECT_EQ(dos::CreateIn("D:\\MISSING", "x", 0, false).Err, dos::Error::PathNotFound);
}

}  // namespace

namespace fotest {
namespace {

// In the source, "Long Name A" is LONGNA~1; in the target only "Long Name B" exists, and there it
// is LONGNA~1. A copy by the alias would overwrite B with A.
TEST(CopyByHostName, AnAliasNeverLeadsToAnotherFile) {
  FileOpsPc pc;
  pc.Root().File("SRC/Long Name A.txt", 10);
  pc.Root().File("SRC/Long Name B.txt", 20);
  pc.Root().File("DST/Long Name B.txt", 30);
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\DST\\"));
  ASSERT_TRUE(pc.Mark({"longna~1.txt"}));
  ASSERT_EQ(pc.IndexIn(pc.Passive(), "longna~1.txt"), 2);  // B's alias in the target
  pc.Keys({kF5, kEnter});
  ASSERT_TRUE(pc.Idle());
  EXPECT_FALSE(pc.ScreenHas("uz existuje"));
  EXPECT_EQ(ReadAll(pc.Host("DST/Long Name A.txt")), Pattern(10));
  EXPECT_EQ(ReadAll(pc.Host("DST/Long Name B.txt")), Pattern(30));
}

}  // namespace
}  // namespace fotest
