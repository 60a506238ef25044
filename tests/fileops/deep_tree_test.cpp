// Trees deeper than DOS paths reach (and than the host's own path limit): copied whole, measured
// to the byte the host counts, deleted whole. And the copy's temporary files: never shown, never
// left behind, cleaned after a crash.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tests/fileops/fixture.h"

namespace fotest {
namespace {

constexpr int kLevels = 200;

// Makes `levels` nested directories with long names under dir (by descriptors: the path passes
// the host's limit), a file of 3 x level + 1 bytes at every tenth level and at the bottom.
// Returns the bytes in files.
uint64_t MakeDeepTree(const fs::path& dir, int levels) {
  uint64_t total = 0;
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  for (int level = 1; level <= levels && fd >= 0; ++level) {
    char name[64];
    std::snprintf(name, sizeof name, "a long directory name %03d", level);
    mkdirat(fd, name, 0755);
    const int next = openat(fd, name, O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
    if (fd >= 0 && (level % 10 == 0 || level == levels)) {
      const int file = openat(fd, "data file.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const std::vector<char> data = Pattern(3 * static_cast<uint64_t>(level) + 1);
      if (file >= 0 && write(file, data.data(), data.size()) == static_cast<ssize_t>(data.size()))
        total += data.size();
      if (file >= 0) close(file);
    }
  }
  if (fd >= 0) close(fd);
  return total;
}

// What a shell command prints.
std::string Output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

TEST(DeepTree, IsCopiedMeasuredAndDeletedWhole) {
  FileOpsPc pc;
  const fs::path src = pc.Root().Dir("SRC/TREE");
  const uint64_t total = MakeDeepTree(src, kLevels);
  pc.Root().Dir("DST");
  // The host's own count of the bytes in files, and of the entries.
  const std::string sum = "find %s -type f -printf '%%s\\n' | awk '{s+=$1} END {print s+0}'";
  char command[8192];
  std::snprintf(command, sizeof command, sum.c_str(), Quoted(src).c_str());
  ASSERT_EQ(std::stoull(Output(command)), total);

  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\DST\\"));
  ASSERT_TRUE(pc.CursorTo("TREE"));
  pc.Keys({kF5, kEnter});
  ASSERT_TRUE(pc.Idle(std::chrono::seconds(60)));
  EXPECT_FALSE(pc.ScreenHas("Chyba"));
  EXPECT_FALSE(pc.ScreenHas("Nemôžem"));
  // The copy holds the same entries with the same sizes, down to the bottom level.
  const std::string listing = "cd %s && find . -printf '%%p %%s %%y\\n' | sort | md5sum";
  std::snprintf(command, sizeof command, listing.c_str(), Quoted(src).c_str());
  const std::string want = Output(command);
  std::snprintf(command, sizeof command, listing.c_str(), Quoted(pc.Host("DST/TREE")).c_str());
  EXPECT_EQ(Output(command), want);
  std::snprintf(command, sizeof command, "find %s -mindepth %d -name 'data file.txt' | wc -l",
                Quoted(pc.Host("DST/TREE")).c_str(), kLevels);
  EXPECT_EQ(Output(command), "1\n");

  // The size scan counts every byte, at every depth.
  pc.Keys({kAltF6});
  ASSERT_TRUE(pc.Idle(std::chrono::seconds(60)));
  EXPECT_EQ(pc.Active().Items[pc.IndexOf("TREE")].Size, static_cast<int64_t>(total));

  // The copy is deleted whole from the other panel.
  pc.Keys({kTab});
  ASSERT_TRUE(pc.Idle());
  ASSERT_TRUE(pc.CursorTo("TREE"));
  pc.Keys({kF8, kEnter});
  ASSERT_TRUE(pc.Idle(std::chrono::seconds(60)));
  EXPECT_FALSE(pc.ScreenHas("Nemôžem"));
  EXPECT_FALSE(fs::exists(pc.Host("DST/TREE")));
  // The source is removed by the host's tool: its paths are too long for the fixture's.
  std::snprintf(command, sizeof command, "rm -rf %s", Quoted(src).c_str());
  EXPECT_EQ(std::system(command), 0);
}

// A panel cannot enter a directory whose DOS path would pass what a current directory holds:
// it says so and stays where it was.
TEST(DeepTree, APanelSaysWhenADirectoryIsTooDeepToEnter) {
  FileOpsPc pc;
  std::string relative, dos = "C:\\";
  for (int level = 1; level <= 9; ++level) {
    relative += "level directory " + std::to_string(level) + "/";
    if (level <= 8) dos += "LEVELD~1\\";
  }
  pc.Root().Dir(relative);
  ASSERT_EQ(dos.size(), 75u);
  ASSERT_TRUE(pc.Start(dos, "C:\\"));
  ASSERT_TRUE(pc.CursorTo("LEVELD~1"));
  pc.Keys({kEnter});
  ASSERT_TRUE(pc.Idle());
  EXPECT_TRUE(pc.ScreenHas("Cesta k adresáru by mala viac ako 78 znakov"));
  pc.Keys({kEnter});
  ASSERT_TRUE(pc.Idle());
  EXPECT_FALSE(pc.ScreenHas("Cesta k adresáru"));
  EXPECT_EQ(pc.Active().Path.Str(), dos);
  // Going up and down within reach says nothing.
  ASSERT_TRUE(pc.CursorTo(".."));
  pc.Keys({kEnter});
  ASSERT_TRUE(pc.Idle());
  ASSERT_TRUE(pc.CursorTo("LEVELD~1"));
  pc.Keys({kEnter});
  ASSERT_TRUE(pc.Idle());
  EXPECT_FALSE(pc.ScreenHas("Cesta k adresáru"));
  EXPECT_EQ(pc.Active().Path.Str(), dos);
}

// A temporary file a crashed copy left is hidden from the panels and removed by the next copy
// into its directory; one a running copy still writes (it holds it locked) stays; a user's file
// that merely looks alike is an ordinary file.
TEST(CopyTemporaries, AreHiddenAndCleanedAfterACrash) {
  FileOpsPc pc;
  pc.Root().File("SRC/a.txt", 5);
  const fs::path stale = pc.Root().File("DST/.~kl-copy-4000000-1.part", 100);
  const fs::path busy = pc.Root().File("DST/.~kl-copy-4000001-7.part", 100);
  const fs::path own = pc.Root().File("DST/.~kl-copy-notes.part", 3);
  const int held = open(busy.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  ASSERT_TRUE(pc.Start("C:\\SRC\\", "C:\\DST\\"));
  // "..", and the user's file; no temporary.
  EXPECT_EQ(pc.Passive().Count, 2);
  ASSERT_TRUE(pc.CursorTo("a.txt"));
  pc.Keys({kF5, kEnter});
  ASSERT_TRUE(pc.Idle());
  EXPECT_EQ(ReadAll(pc.Host("DST/a.txt")), Pattern(5));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(busy));
  EXPECT_TRUE(fs::exists(own));
  EXPECT_EQ(pc.Passive().Count, 3);
  close(held);
}

}  // namespace
}  // namespace fotest
