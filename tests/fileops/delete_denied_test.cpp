// Delete meeting entries it cannot delete. Root may delete anything, so as root the case runs in
// a child process that has dropped to the unprivileged user 65534; the locked directory belongs
// to root there. As another user the locked directory is simply made read-only.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/fileops/fixture.h"

namespace fotest {
namespace {

constexpr uid_t kNobody = 65534;

// The scenario; returns what went wrong (empty when all held). `tree` is the host directory that
// holds SRC.
std::string RunDeniedDelete(const fs::path& tree) {
  std::string failures;
  auto check = [&](bool ok, const std::string& what) {
    if (!ok) failures += what + "\n";
  };
  FileOpsPc pc;
  fs::create_directory_symlink(tree / "SRC", pc.Root().Path() / "SRC");
  if (!pc.Start("C:\\SRC\\", "C:\\")) return "start\n";
  if (!pc.Mark({"TREE", "AFTER"})) return "marks\n";
  pc.Keys({kF8, kEnter});
  pc.Idle();
  // Each entry that cannot go is reported once: "Zrušiť" skips it and the rest goes on.
  check(pc.ScreenHas("Nemôžem zmazať súbor"), "the file's window");
  pc.Keys({kEnter});  // "Zrušiť": skip the file
  pc.Idle();
  check(pc.ScreenHas("Nemôžem zmazať adresár") && pc.ScreenHas("LOCKED"), "the locked directory's window");
  pc.Keys({kEnter});
  pc.Idle();
  check(pc.ScreenHas("Nemôžem zmazať adresár") && pc.ScreenHas("TREE"), "the tree's window");
  pc.Keys({kEnter});
  pc.Idle();
  check(!pc.ScreenHas("Nemôžem"), "no window comes back");
  check(!pc.ScreenHas("Mazanie"), "the command ended");
  check(fs::exists(tree / "SRC/TREE/LOCKED/x.txt"), "the locked file stays");
  check(!fs::exists(tree / "SRC/TREE/free.txt"), "the free file is deleted");
  check(!fs::exists(tree / "SRC/TREE/ZSUB"), "the directory after the locked one is deleted");
  check(!fs::exists(tree / "SRC/AFTER"), "the next selected entry is deleted");

  // "Zrušiť mazanie" stops the command at once.
  if (!pc.CursorTo("TREE")) return failures + "cursor on the tree left\n";
  pc.Keys({kF8, kEnter});
  pc.Idle();
  check(pc.ScreenHas("Nemôžem zmazať súbor"), "the file's window in the second command");
  pc.Keys({kRight, kEnter});
  pc.Idle();
  check(!pc.ScreenHas("Nemôžem"), "the second command stopped");
  return failures;
}

TEST(DeleteDenied, AnEntryThatCannotBeDeletedIsSkippedOnceAndTheRestDeleted) {
  ScratchDir scratch;
  const fs::path tree = scratch.Path();
  fs::create_directories(tree / "SRC/TREE/LOCKED");
  { std::ofstream(tree / "SRC/TREE/LOCKED/x.txt") << "x"; }
  { std::ofstream(tree / "SRC/TREE/free.txt") << "y"; }
  fs::create_directories(tree / "SRC/TREE/ZSUB");
  { std::ofstream(tree / "SRC/TREE/ZSUB/z.txt") << "z"; }
  fs::create_directories(tree / "SRC/AFTER");
  { std::ofstream(tree / "SRC/AFTER/a.txt") << "a"; }

  if (geteuid() != 0) {
    fs::permissions(tree / "SRC/TREE/LOCKED", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(RunDeniedDelete(tree), "");
    return;
  }
  // Everything but the locked directory and its file belongs to the unprivileged user.
  for (const char* p : {"", "SRC", "SRC/TREE", "SRC/TREE/free.txt", "SRC/TREE/ZSUB",
                        "SRC/TREE/ZSUB/z.txt", "SRC/AFTER", "SRC/AFTER/a.txt"})
    if (chown((tree / p).c_str(), kNobody, kNobody) != 0) GTEST_SKIP() << "cannot chown";
  fs::permissions(tree, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);

  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipeFds[0]);
    std::string result;
    if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
        setresuid(kNobody, kNobody, kNobody) != 0) {
      result = "SKIP";
    } else {
      result = RunDeniedDelete(tree);
    }
    if (write(pipeFds[1], result.data(), result.size()) < 0) _exit(2);
    _exit(0);
  }
  close(pipeFds[1]);
  std::string report;
  char buffer[512];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) report.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (report == "SKIP") GTEST_SKIP() << "cannot drop to an unprivileged user";
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  EXPECT_EQ(report, "");
}

}  // namespace
}  // namespace fotest
