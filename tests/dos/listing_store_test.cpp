// Listings kept in the machine for the next process of the session: a later process that lists
// an unchanged directory gets the same names, and one that lists a directory changed since (by
// anyone) sees the change, with every alias given before keeping its meaning; more directories
// than the store keeps are still listed right.
#include <unistd.h>

#include <map>
#include <string>

#include "tests/dos/dos_fixture.h"

namespace kl_dos_test {
namespace {

using pc::dos::Error;

class DosListingStore : public DosTest {
 protected:
  // DOS name -> host path of every entry of a fresh process's listing of dosDir.
  std::map<std::string, std::string> ListingOfANewProcess(const std::string& dosDir) {
    pc::dos::ResetProcessState();
    return Listing(dosDir);
  }
  // Listings taken within 100 ms of a directory's change are not kept: this lets it age.
  static void LetTheDirectoryAge() { usleep(150 * 1000); }
};

TEST_F(DosListingStore, ALaterProcessGetsTheSameNamesAndEveryChangeMadeSince) {
  MakeDir("dir");
  WriteFile("dir/Long Name 1.txt");
  WriteFile("dir/Long Name 2.txt");
  WriteFile("dir/plain.txt");
  LetTheDirectoryAge();
  const auto first = ListingOfANewProcess("D:\\DIR");  // read, and kept in the machine
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first.at("LONGNA~1.TXT"), Host("dir/Long Name 1.txt"));
  EXPECT_EQ(first.at("PLAIN.TXT"), Host("dir/plain.txt"));
  EXPECT_EQ(ListingOfANewProcess("D:\\DIR"), first);

  // Changed behind DOS's back: at once (too soon to be kept) and after it aged.
  ASSERT_EQ(unlink(Host("dir/Long Name 1.txt").c_str()), 0);
  WriteFile("dir/Long Name 3.txt");
  auto changed = ListingOfANewProcess("D:\\DIR");
  EXPECT_EQ(changed.count("LONGNA~1.TXT"), 0u);
  EXPECT_EQ(changed.at("LONGNA~2.TXT"), Host("dir/Long Name 2.txt"));
  EXPECT_EQ(changed.at("LONGNA~3.TXT"), Host("dir/Long Name 3.txt"));
  LetTheDirectoryAge();
  WriteFile("dir/Long Name 0.txt");  // sorts first, yet takes the next number
  LetTheDirectoryAge();
  changed = ListingOfANewProcess("D:\\DIR");
  EXPECT_EQ(changed.at("LONGNA~4.TXT"), Host("dir/Long Name 0.txt"));
  EXPECT_EQ(ListingOfANewProcess("D:\\DIR"), changed);

  // Through DOS too: a removed file is gone for the next process, a new one there.
  ASSERT_EQ(pc::dos::Delete("D:\\DIR\\LONGNA~2.TXT"), Error::None);
  auto made = pc::dos::Create("D:\\DIR\\NEW.TXT", 0);
  ASSERT_EQ(made.Err, Error::None);
  pc::dos::Close(made.Value);
  const auto afterDos = ListingOfANewProcess("D:\\DIR");
  EXPECT_EQ(afterDos.count("LONGNA~2.TXT"), 0u);
  EXPECT_EQ(afterDos.at("NEW.TXT"), Host("dir/new.txt"));
  EXPECT_EQ(afterDos.size(), 4u);
}

TEST_F(DosListingStore, MoreDirectoriesThanItKeepsAreListedRight) {
  constexpr int kDirs = 12;
  for (int d = 0; d < kDirs; ++d) {
    MakeDir("d" + std::to_string(d));
    WriteFile("d" + std::to_string(d) + "/Entry of " + std::to_string(d) + ".text");
  }
  LetTheDirectoryAge();
  for (int round = 0; round < 2; ++round) {
    for (int d = 0; d < kDirs; ++d) {
      const auto listing = ListingOfANewProcess("D:\\D" + std::to_string(d));
      ASSERT_EQ(listing.size(), 1u);
      EXPECT_EQ(listing.begin()->first, "ENTRYO~1.TEX");
      EXPECT_EQ(listing.begin()->second, Host("d" + std::to_string(d) + "/Entry of " + std::to_string(d) + ".text"));
    }
  }
}

}  // namespace
}  // namespace kl_dos_test
