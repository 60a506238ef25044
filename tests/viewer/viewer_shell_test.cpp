// The viewer binary started from a plain shell: host file arguments, and a run in a real
// terminal (tmux on a private socket) that shows the file and leaves the shell's screen as it was.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "pc/dos/dos.h"
#include "tests/viewer/viewer_fixture.h"
#include "viewer/shell_start.h"

namespace viewer_test {
namespace {

using namespace std::chrono_literals;
using ViewerShell = ViewerFixture;

TEST_F(ViewerShell, HostArgumentsBecomeNamesDosOpens) {
  WriteFile("a.txt", "a");
  WriteFile("my long name.txt", "b");
  WriteFile("\xC4\x8D" "aj.txt", "c");  // čaj.txt
  struct ArgumentCase {
    std::string argument;
    bool keptAsTyped;
    bool opens;
  };
  const ArgumentCase cases[] = {
      {"a.txt", true, true},
      {"A.TXT", true, true},
      {"my long name.txt", true, true},          // a host name spelt exactly
      {(dir_ / "a.txt").string(), false, true},  // absolute host path
      {(dir_ / "my long name.txt").string(), false, true},
      {"\xC4\x8D" "aj.txt", false, true},        // UTF-8 from the shell, code page for DOS
      {"nie.txt", true, false},
  };
  for (const ArgumentCase& c : cases) {
    SCOPED_TRACE(c.argument);
    const std::string name = viewer::DosNameOfHostArgument(c.argument);
    if (c.keptAsTyped) {
      EXPECT_EQ(name, c.argument);
    }
    auto opened = pc::dos::Open(name, pc::dos::kOpenRead);
    EXPECT_EQ(opened.Ok(), c.opens) << name;
    if (opened.Ok()) pc::dos::Close(opened.Value);
  }
}

// A tmux server of its own, with one 80 x 25 shell pane.
class Tmux {
 public:
  explicit Tmux(const std::string& dir) : socket_("klv" + std::to_string(getpid())) {
    Run("new-session -d -x 80 -y 25 -c " + dir + " 'env -i PATH=/usr/bin:/bin TERM=xterm-256color "
        "HOME=" + dir + " PS1=$\\  sh'");
    Run("set -g escape-time 10");
  }
  ~Tmux() { Run("kill-server"); }
  int Run(const std::string& args) const {
    return std::system(("tmux -L " + socket_ + " -f /dev/null " + args + " >/dev/null 2>&1").c_str());
  }
  std::string Capture() const {
    std::string out;
    FILE* pipe = popen(("tmux -L " + socket_ + " capture-pane -p 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return out;
    char buf[4096];
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    pclose(pipe);
    return out;
  }
  bool WaitFor(const std::string& text) const {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end) {
      if (Capture().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

 private:
  std::string socket_;
};

TEST_F(ViewerShell, StartedFromAShellShowsTheFileAndLeavesTheScreenAsItWas) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) FAIL() << "tmux is not installed (tools/setup-deps installs it)";
  WriteFile("notes.txt", "Ahoj svet\r\ndruhy riadok\r\n");
  Tmux tmux(dir_.string());
  ASSERT_TRUE(tmux.WaitFor("$"));
  tmux.Run("send-keys 'echo znacka-pred' Enter");
  ASSERT_TRUE(tmux.WaitFor("znacka-pred\n"));
  const std::string before = tmux.Capture();
  tmux.Run(std::string("send-keys '") + KL_VIEWER_BINARY + " notes.txt; echo rc=$?' Enter");
  ASSERT_TRUE(tmux.WaitFor("Prezeram : notes.txt    Dlzka : 25")) << tmux.Capture();
  EXPECT_TRUE(tmux.WaitFor("druhy riadok"));
  tmux.Run("send-keys Escape");
  ASSERT_TRUE(tmux.WaitFor("rc=0")) << tmux.Capture();
  const std::string after = tmux.Capture();
  EXPECT_EQ(after.find("Prezeram"), std::string::npos);
  // Everything the shell showed before is still there, in its place.
  EXPECT_EQ(after.substr(0, before.find("znacka-pred\n")), before.substr(0, before.find("znacka-pred\n")));

  tmux.Run(std::string("send-keys '") + KL_VIEWER_BINARY + " chyba.txt; echo rc=$?' Enter");
  ASSERT_TRUE(tmux.WaitFor("rc=2")) << tmux.Capture();
  EXPECT_NE(tmux.Capture().find("Subor chyba.txt sa neda precitat, chyba DOS 2"), std::string::npos)
      << tmux.Capture();
}

}  // namespace
}  // namespace viewer_test
