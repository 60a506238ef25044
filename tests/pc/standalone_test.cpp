// A PC program binary started from a plain shell: on its private machine the DOS drives are set
// up as under kl (KL_DRIVES, or C: = /), with the shell's directory current.
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Runs the report program in a pseudo-terminal from directory `cwd`, with KL_DRIVES set to
// `drives` (unset when null) and no KL_MACHINE; returns its exit code, -1 when it did not end.
int RunFromShell(const fs::path& cwd, const char* drives, const fs::path& out) {
  struct winsize ws {};
  ws.ws_col = 80;
  ws.ws_row = 25;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) return -1;
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(120);
    unsetenv("KL_MACHINE");
    if (drives != nullptr) setenv("KL_DRIVES", drives, 1); else unsetenv("KL_DRIVES");
    setenv("TERM", "xterm", 1);
    execl(KL_REPORT_DRIVES_PROGRAM, KL_REPORT_DRIVES_PROGRAM, out.c_str(), static_cast<char*>(nullptr));
    _exit(121);
  }
  // Drain the terminal output until the program has gone (EIO once the slave side closes).
  char buf[4096];
  while (read(master, buf, sizeof buf) > 0) {
  }
  close(master);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Standalone, PrivateMachineMapsTheDrivesWithTheShellsDirectoryCurrent) {
  // A short 8.3 name, so the host path reads the same in DOS form.
  const fs::path root =
      fs::canonical(fs::temp_directory_path()) / ("ks" + std::to_string(getpid() % 100000));
  fs::remove_all(root);
  fs::create_directories(root / "sub");
  std::string rootDos = root.string();
  for (char& c : rootDos) c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string withD = "D=" + root.string();
  struct Case {
    const char* drives;    // KL_DRIVES; null = unset
    std::string expected;  // current DOS path, the mapped letters, the file-size signal
  } const cases[] = {
      {withD.c_str(), "D:\\SUB\nC:\nD:\nSIGXFSZ ignored\n"},
      {nullptr, "C:" + rootDos + "\\SUB\nC:\nSIGXFSZ ignored\n"},
  };
  const fs::path out = root / "report.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drives ? c.drives : "KL_DRIVES unset");
    fs::remove(out);
    ASSERT_EQ(RunFromShell(root / "sub", c.drives, out), 0);
    EXPECT_EQ(Slurp(out), c.expected);
  }
  fs::remove_all(root);
}

}  // namespace
