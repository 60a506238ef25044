// Find-first / find-next: the attribute masks the programs use, in a root (volume label, no
// "." and "..") and in a subdirectory ("." and ".." first), patterns on 8.3 names, sizes and
// dates, and searches kept side by side.
#include <dirent.h>
#include <sys/time.h>

#include <map>
#include <set>

#include "pc/dos/names.h"
#include "tests/dos/dos_fixture.h"

namespace kl_dos_test {
namespace {

using pc::dos::Error;

// Walks whole searches with FindAll, which repeats FindFirst and FindNext until an error and files
// each hit by order, attribute and size. DosFind puts the same nine entries in the root and in
// SUB, so the same masks can be tried in both places. Results are compared as sets where the host
// decides the order, and as lists where order is the point. Tests that need the error code or an
// open search call FindFirst themselves.
struct Found {
  std::vector<std::string> Names;  // in the order found
  std::map<std::string, uint8_t> Attr;
  std::map<std::string, uint64_t> Size;
};

// Any error ends the loop, so a bad path and no match both give an empty result.
Found FindAll(const std::string& pattern, uint8_t mask) {
  Found out;
  pc::dos::FindRecord rec;
  for (Error e = pc::dos::FindFirst(pattern, mask, rec); e == Error::None; e = pc::dos::FindNext(rec)) {
    out.Names.push_back(rec.Name);
    out.Attr[rec.Name] = rec.Attr;
    out.Size[rec.Name] = rec.Size;
  }
  return out;
}

// Skips the leading label or dot entries; the offset is cut to the size, so a list that is too
// short gives an empty set. A set hides duplicates.
std::set<std::string> AsSet(const std::vector<std::string>& v, size_t from = 0) {
  return {v.begin() + static_cast<long>(std::min(from, v.size())), v.end()};
}

// Hidden and read-only files, a hidden subdirectory, a fifo and links, in the root and again
// inside SUB.
class DosFind : public DosTest {
 protected:
  void Populate(const std::string& dir) {
    const std::string p = dir.empty() ? "" : dir + "/";
    WriteFile(p + "plain.txt", "12345");
    WriteFile(p + ".hidden", "h");
    WriteFile(p + "ro.txt", "r");
    chmod(Host(p + "ro.txt").c_str(), 0444);
    MakeDir(p + ".hdir");
    MakeDir(p + "docs");
    ASSERT_EQ(mkfifo(Host(p + "fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink("plain.txt", Host(p + "link.txt").c_str()), 0);
    ASSERT_EQ(symlink("docs", Host(p + "dirlink").c_str()), 0);
    // The target does not exist, yet the entry must still be listed, as a plain file.
    ASSERT_EQ(symlink("nowhere", Host(p + "dangling").c_str()), 0);
  }
  void SetUp() override {
    DosTest::SetUp();
    Populate("");
    MakeDir("sub");
    Populate("sub");
  }
};

// Bits as DOS has them: R 01h, H 02h, S 04h, V 08h, D 10h, A 20h. So 3Fh is all six, and 27h is
// all but label and directory.
constexpr uint8_t A = pc::dos::kArchive, R = pc::dos::kReadOnly, H = pc::dos::kHidden,
                  S = pc::dos::kSystem, D = pc::dos::kDirectory, V = pc::dos::kVolumeLabel;

TEST_F(DosFind, MasksSelectEntriesInARoot) {
  const std::map<std::string, uint8_t> all = {
      {"PLAIN.TXT", A}, {"HIDDEN~1", A | H}, {"RO.TXT", A | R}, {"HDIR~1", D | H}, {"DOCS", D}, {"SUB", D},
      {"FIFO", S}, {"LINK.TXT", A}, {"DIRLINK", D}, {"DANGLING", A}};
  // Hidden, system and directory entries show only if the mask has every such bit they carry;
  // archive and read-only exclude nothing. With 10h, DOCS passes, while HDIR~1 fails for its
  // hidden bit and FIFO for its system bit. With 02h, HIDDEN~1 passes and HDIR~1 fails for its
  // directory bit.
  const struct {
    uint8_t Mask;
    std::set<std::string> Expected;
  } cases[] = {
      {0x3F, {"PLAIN.TXT", "HIDDEN~1", "RO.TXT", "HDIR~1", "DOCS", "SUB", "FIFO", "LINK.TXT", "DIRLINK", "DANGLING"}},
      {0x27, {"PLAIN.TXT", "HIDDEN~1", "RO.TXT", "FIFO", "LINK.TXT", "DANGLING"}},
      {0x10, {"PLAIN.TXT", "RO.TXT", "DOCS", "SUB", "LINK.TXT", "DIRLINK", "DANGLING"}},
      {0x00, {"PLAIN.TXT", "RO.TXT", "LINK.TXT", "DANGLING"}},
      {0x02, {"PLAIN.TXT", "RO.TXT", "LINK.TXT", "DANGLING", "HIDDEN~1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.Mask));
    const Found f = FindAll("D:\\*.*", c.Mask);
    const bool label = (c.Mask & V) != 0;
    ASSERT_FALSE(f.Names.empty());
    if (label) {
      EXPECT_EQ(f.Names[0], "FIXTURE");
      EXPECT_EQ(f.Attr.at("FIXTURE"), V);
    }
    EXPECT_EQ(AsSet(f.Names, label ? 1 : 0), c.Expected);
    EXPECT_EQ(f.Names.size(), c.Expected.size() + (label ? 1 : 0)) << "an entry twice";
    for (const auto& name : c.Expected) EXPECT_EQ(f.Attr.at(name), all.at(name)) << name;
  }
  // 08h alone: the label and nothing else.
  EXPECT_EQ(FindAll("D:\\*.*", 0x08).Names, std::vector<std::string>{"FIXTURE"});
  EXPECT_EQ(FindAll("D:\\*.*", 0x3F).Size.at("PLAIN.TXT"), 5u);
  // The link's own length would be 9, the letters of plain.txt.
  EXPECT_EQ(FindAll("D:\\*.*", 0x3F).Size.at("LINK.TXT"), 5u);  // the link is followed
}

TEST_F(DosFind, MasksSelectEntriesInASubdirectoryWithDotsFirst) {
  ASSERT_EQ(pc::dos::ChangeDirectory("\\SUB"), Error::None);
  // 3Fh holds the label bit too, but a label shows only in the root, so the dots come first.
  const Found all = FindAll("*.*", 0x3F);
  ASSERT_GE(all.Names.size(), 2u);
  EXPECT_EQ(all.Names[0], ".");
  EXPECT_EQ(all.Names[1], "..");
  EXPECT_EQ(all.Attr.at(".."), D);
  EXPECT_EQ(AsSet(all.Names, 2), (std::set<std::string>{"PLAIN.TXT", "HIDDEN~1", "RO.TXT", "HDIR~1", "DOCS",
                                                          "FIFO", "LINK.TXT", "DIRLINK", "DANGLING"}));
  const Found dirs = FindAll("*.*", 0x10);
  EXPECT_EQ(std::vector<std::string>(dirs.Names.begin(), dirs.Names.begin() + 2),
            (std::vector<std::string>{".", ".."}));
  EXPECT_EQ(AsSet(dirs.Names, 2),
            (std::set<std::string>{"PLAIN.TXT", "RO.TXT", "DOCS", "LINK.TXT", "DIRLINK", "DANGLING"}));
  const Found files = FindAll("D:\\SUB\\*.*", 0x27);
  EXPECT_EQ(AsSet(files.Names),
            (std::set<std::string>{"PLAIN.TXT", "HIDDEN~1", "RO.TXT", "FIFO", "LINK.TXT", "DANGLING"}));
  // No label below the root.
  EXPECT_EQ(FindAll("*.*", 0x08).Names.size(), 0u);
  pc::dos::FindRecord rec;
  EXPECT_EQ(pc::dos::FindFirst("*.*", 0x08, rec), Error::NoMoreFiles);
}

TEST_F(DosFind, ListingKeepsTheHostDirectoryOrder) {
  std::vector<std::string> hostOrder;
  DIR* dir = opendir(root_.c_str());
  while (const dirent* d = readdir(dir)) {
    // Besides the dot entries this drops .hidden and .hdir, whose DOS names are aliases; the
    // filter on the tilde below drops the same two from the DOS side.
    if (d->d_name[0] != '.') hostOrder.push_back(d->d_name);
  }
  closedir(dir);
  std::vector<std::string> expected;
  for (const auto& name : hostOrder) expected.push_back(pc::dos::FoldName(name));
  std::vector<std::string> visible;
  for (const auto& name : FindAll("D:\\*.*", 0x3F).Names) {
    if (name != "FIXTURE" && name.find('~') == std::string::npos) visible.push_back(name);
  }
  EXPECT_EQ(visible, expected);
}

TEST_F(DosFind, PatternsMatchEightThreeNames) {
  WriteFile("readme");
  WriteFile("r.c");
  WriteFile("rx.cpp");
  // Name and extension are compared as fields of eight and three, padded with blanks. R?.* takes
  // R.C, as ? matches the blank after R, but not README, whose third letter meets a blank. A ninth
  // ? is ignored.
  const std::vector<std::pair<std::string, std::set<std::string>>> cases = {
      {"*.TXT", {"PLAIN.TXT", "RO.TXT", "LINK.TXT"}},
      {"*.txt", {"PLAIN.TXT", "RO.TXT", "LINK.TXT"}},
      {"R?.*", {"RO.TXT", "R.C", "RX.CPP"}},  // ? also matches the padding blank
      {"R*", {"README"}},                      // no dot: only names without extension
      {"R*.", {"README"}},
      {"*.C??", {"R.C", "RX.CPP"}},
      {"PLAIN.TXT", {"PLAIN.TXT"}},
      {"plain.txt", {"PLAIN.TXT"}},
      {"?????????.*", {"PLAIN.TXT", "RO.TXT", "LINK.TXT", "DANGLING", "README", "R.C", "RX.CPP"}},
      {"NOTHERE.*", {}},
  };
  for (const auto& [pattern, expected] : cases) {
    EXPECT_EQ(AsSet(FindAll("D:\\" + pattern, 0x00).Names), expected) << pattern;
  }
  pc::dos::FindRecord rec;
  EXPECT_EQ(pc::dos::FindFirst("D:\\NOTHERE.*", 0, rec), Error::NoMoreFiles);
  EXPECT_EQ(pc::dos::FindNext(rec), Error::NoMoreFiles);
  EXPECT_EQ(pc::dos::FindFirst("D:\\NODIR\\*.*", 0, rec), Error::PathNotFound);
  EXPECT_EQ(pc::dos::FindFirst("D:\\PLAIN.TXT\\*.*", 0, rec), Error::PathNotFound);
}

TEST_F(DosFind, NestedSearchesEachKeepTheirPlace) {
  // The copy and size commands search a subdirectory while the parent's search is open.
  std::vector<std::string> outer;
  std::vector<std::string> inner;
  pc::dos::FindRecord rec;
  for (Error e = pc::dos::FindFirst("D:\\*.*", 0x10, rec); e == Error::None; e = pc::dos::FindNext(rec)) {
    outer.push_back(rec.Name);
    if (rec.Name == "SUB") {
      // The inner search has its own record; FindNext(rec) must go on in the root afterwards.
      pc::dos::FindRecord sub;
      for (Error f = pc::dos::FindFirst("D:\\SUB\\*.*", 0x10, sub); f == Error::None; f = pc::dos::FindNext(sub)) {
        inner.push_back(sub.Name);
      }
    }
  }
  EXPECT_EQ(AsSet(outer), AsSet(FindAll("D:\\*.*", 0x10).Names));
  EXPECT_EQ(inner, FindAll("D:\\SUB\\*.*", 0x10).Names);
  // A copied record walks on from where the original stood.
  pc::dos::FindRecord a;
  ASSERT_EQ(pc::dos::FindFirst("D:\\*.*", 0x00, a), Error::None);
  const std::string first = a.Name;
  pc::dos::FindRecord b = a;
  ASSERT_EQ(pc::dos::FindNext(b), Error::None);
  EXPECT_NE(b.Name, first);
}

TEST_F(DosFind, EntriesDeletedDuringASearchAreSkipped) {
  for (int i = 0; i < 20; ++i) WriteFile("del" + std::to_string(i) + ".tmp");
  pc::dos::FindRecord rec;
  int seen = 0;
  for (Error e = pc::dos::FindFirst("D:\\*.TMP", 0, rec); e == Error::None; e = pc::dos::FindNext(rec)) {
    ++seen;
    if (seen == 1) {
      // Removed behind DOS's back, the file already found among them. The other 19 must not be
      // reported from a list read earlier, so the count stays at 1.
      for (int i = 0; i < 20; ++i) unlink(Host("del" + std::to_string(i) + ".tmp").c_str());
    }
  }
  EXPECT_EQ(seen, 1);
}

TEST_F(DosFind, SizesAndDatesComeFromTheHost) {
  const int fd = open(Host("big.iso").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  // This size does not fit in 32 bits; cut off there, it would read as 1 GiB.
  ASSERT_EQ(ftruncate(fd, 5LL << 30), 0);  // sparse: 5 GiB
  close(fd);
  tm t{};
  // tm counts years from 1900 and months from 0, so 4 is May; DOS counts them from 1980 and from
  // 1.
  t.tm_year = 2023 - 1900;
  t.tm_mon = 4;
  t.tm_mday = 6;
  t.tm_hour = 7;
  t.tm_min = 8;
  t.tm_sec = 11;
  t.tm_isdst = -1;
  const timeval times[2] = {{mktime(&t), 0}, {mktime(&t), 0}};
  ASSERT_EQ(utimes(Host("big.iso").c_str(), times), 0);
  pc::dos::FindRecord rec;
  ASSERT_EQ(pc::dos::FindFirst("D:\\BIG.ISO", 0, rec), Error::None);
  EXPECT_EQ(rec.Size, 5ULL << 30);
  // Year times 512 plus month times 32 plus day: 43 * 512 + 160 + 6 = 22182.
  EXPECT_EQ(rec.Time >> 16, (2023u - 1980) * 512 + 5 * 32 + 6);
  // Seconds are stored halved, so 11 becomes 5 and the time is 14336 + 256 + 5 = 14597. Unpacking
  // gives second 10, one less than set.
  EXPECT_EQ(rec.Time & 0xFFFF, 7u * 2048 + 8 * 32 + 5);
  EXPECT_EQ(pc::dos::UnpackDateTime(rec.Time), mktime(&t) - 1);  // two-second steps
}

}  // namespace
}  // namespace kl_dos_test
