// File commands over names DOS shows by aliases, where a new or a vanished name used to shift
// the aliases of its siblings: a copy next to a sibling that shares the alias, a delete of an
// aliased selection after a scan of many subdirectories, and the read-only mark of a copy.
#include <gtest/gtest.h>

#include "tests/fileops/fixture.h"

namespace fotest {
namespace {

// "photos 2023" is new in BACKUP and takes the next number there; its sibling "photos 2024"
// keeps PHOTOS~1, and the copy goes into the new directory, not into the sibling.
TEST(AliasedNames, ACopyNextToASiblingThatSharesItsAliasLeavesTheSibling) {
  FileOpsPc pc;
  pc.Root().File("SRC/photos 2023/IMG_0001.jpg", 100);
  pc.Root().File("SRC/photos 2023/IMG_0002.jpg", 101);
  pc.Root().File("BACKUP/photos 2024/IMG_0001.jpg", 200);
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\BACKUP\\"));
  ASSERT_TRUE(pc.CursorTo("PHOTOS~1"));
  pc.Keys({kF5, kEnter});
  ASSERT_TRUE(pc.Idle());
  EXPECT_FALSE(pc.ScreenHas("uz existuje"));
  EXPECT_EQ(ReadAll(pc.Host("BACKUP/photos 2023/IMG_0001.jpg")), Pattern(100));
  EXPECT_EQ(ReadAll(pc.Host("BACKUP/photos 2023/IMG_0002.jpg")), Pattern(101));
  EXPECT_EQ(ReadAll(pc.Host("BACKUP/photos 2024/IMG_0001.jpg")), Pattern(200));
  EXPECT_FALSE(fs::exists(pc.Host("BACKUP/photos 2024/IMG_0002.jpg")));
}

TEST(AliasedNames, TheReadOnlyMarkOfACopyGoesOnTheCopyOnly) {
  FileOpsPc pc;
  fs::path src = pc.Root().File("SRC/Long Name A.txt", 10);
  fs::permissions(src, fs::perms::owner_read);
  pc.Root().File("DST/Long Name B.txt", 30);
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\DST\\"));
  ASSERT_TRUE(pc.CursorTo("longna~1.txt"));
  pc.Keys({kF5, kEnter});
  ASSERT_TRUE(pc.Idle());
  EXPECT_EQ(ReadAll(pc.Host("DST/Long Name A.txt")), Pattern(10));
  EXPECT_FALSE(OwnerCanWrite(pc.Host("DST/Long Name A.txt")));
  EXPECT_TRUE(OwnerCanWrite(pc.Host("DST/Long Name B.txt")));
  EXPECT_EQ(ReadAll(pc.Host("DST/Long Name B.txt")), Pattern(30));
}

// Alt-F6 walks every subdirectory, then two aliased files and two aliased directories are
// selected and deleted: exactly those go, whatever the first deletion does to the rest.
class AliasedSelection : public ::testing::TestWithParam<int> {};

TEST_P(AliasedSelection, DeleteAfterTheSizeScanTakesExactlyTheSelection) {
  FileOpsPc pc;
  const int dirs = GetParam();
  for (int i = 1; i <= dirs; ++i) pc.Root().File("SRC/Sub directory " + std::to_string(i) + "/f.txt", 5);
  for (int i = 1; i <= 4; ++i) pc.Root().File("SRC/Long Name " + std::to_string(i) + ".txt", i);
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\"));
  pc.Keys({kAltF6});
  ASSERT_TRUE(pc.Idle());
  ASSERT_TRUE(pc.Mark({"longna~1.txt", "longna~3.txt", "SUBDIR~1", "SUBDIR~3"}));
  pc.Keys({kF8, kEnter});
  ASSERT_TRUE(pc.Idle());
  // A confirmation for each non-empty directory, if the program asks.
  for (int i = 0; i < 4 && pc.Active().SelCount > 0; ++i) {
    pc.Keys({kEnter});
    ASSERT_TRUE(pc.Idle());
  }
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(fs::exists(pc.Host("SRC/Long Name " + std::to_string(i) + ".txt")), i == 2 || i == 4) << i;
  }
  // Sorted host order numbers the directories: "Sub directory 1", "... 10", "... 100", ...
  std::vector<std::string> sorted;
  for (int i = 1; i <= dirs; ++i) sorted.push_back("Sub directory " + std::to_string(i));
  std::sort(sorted.begin(), sorted.end());
  for (size_t k = 0; k < sorted.size(); ++k) {
    EXPECT_EQ(fs::exists(pc.Host("SRC/" + sorted[k])), k != 0 && k != 2) << sorted[k];
  }
}

INSTANTIATE_TEST_SUITE_P(Subdirectories, AliasedSelection, ::testing::Values(20, 100));

}  // namespace
}  // namespace fotest
