// The real panel program under a headless kl: Enter on the command line, on directories and on
// files (programs, associations, none), F3 and Shift-F3, Ctrl-Enter, Alt-F8 and the recall of
// History with the panels hidden. Each test has its own scratch tree and home directory, so
// tests run in parallel; names are found on the page, never assumed from aliases.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "panels/names.h"
#include "pc/codepage.h"
#include "pc/dos/dos.h"
#include "tests/launcher/kl_harness.h"

namespace {

namespace fs = std::filesystem;
using launcher_test::KlRun;
using launcher_test::Scratch;
using namespace std::chrono_literals;

constexpr uint16_t kEnter = 0x1C0D, kDown = 0x5000, kHome = 0x4700, kEsc = 0x011B, kTab = 0x0F09;
constexpr uint16_t kF3 = 0x3D00, kShiftF3 = 0x5600, kAltF8 = 0x6F00, kCtrlO = 0x180F;
constexpr uint16_t kCtrlEnter = 0x1C0A, kCtrlJ = 0x240A, kUp = 0x4800;
constexpr uint8_t kCursorAttr = 0x30;

struct Session {
  Scratch scratch;
  std::string work = scratch.Make("work");
  std::string home = scratch.Make("home");
  std::string tmp = scratch.Make("tmp");
  std::string log = scratch.Path() + "/args.log";
  std::string logger = scratch.Path() + "/logargs";
  KlRun kl;
  int panelPid = 0;

  Session() {
    // A program that records each argument it gets on a line of its own.
    std::ofstream(logger) << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done >> '"
                          << log << "'\n";
    chmod(logger.c_str(), 0755);
    fs::create_symlink(KL_TEST_VIEWER_BINARY, home + "/ROREDIDO.EXE");
  }
  void Write(const std::string& relative, const std::string& text) const {
    std::ofstream(scratch.Path() + "/" + relative, std::ios::binary) << text;
  }
  void Launch() {
    KlRun::Setup setup;
    setup.WorkDir = work;
    setup.TmpDir = tmp;
    setup.PanelProgram = KL_TEST_PANEL_BINARY;
    kl.Launch(scratch, setup);
    ASSERT_TRUE(kl.WaitProgramIdle()) << kl.PageText();
    panelPid = kl.AttachedPid();
  }
  std::string Log() const {
    std::ifstream in(log);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  // The DOS path kl's programs see for a host path.
  std::string Dos(const std::string& host) {
    return pc::dos::DosPathOf(fs::canonical(host).string()).value_or("?" + host);
  }

  // Waits until the program took every key and began to wait again after them.
  bool Settle() {
    auto deadline = std::chrono::steady_clock::now() + 20s;
    pc::HostArea& h = kl.Machine().Host();
    while (std::chrono::steady_clock::now() < deadline && pc::KeyboardPending() != 0) {
      kl.Flush();
      std::this_thread::sleep_for(1ms);
    }
    uint32_t seq = h.IdleSeq.load();
    while (std::chrono::steady_clock::now() < deadline) {
      if (h.IdleSeq.load() != seq && h.IdleNow.load() == 1 && pc::KeyboardPending() == 0) return true;
      if (kl.Exited()) return false;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
  void Key(uint16_t code) {
    kl.Key(code);
    ASSERT_TRUE(Settle());
  }
  void Type(const std::string& text) {
    for (char c : text) kl.Key(pc::testing::KeyFor(c));
    ASSERT_TRUE(Settle());
  }
  // After a key that hands over: the next panel program (or the viewer) waits for keys.
  void WaitNext() {
    ASSERT_TRUE(kl.WaitProgramIdle(panelPid)) << kl.PageText();
    panelPid = kl.AttachedPid();
  }
  // Types a command and Enter, and waits for the panel program to come back.
  void Run(const std::string& command) {
    Type(command);
    kl.Key(kEnter);
    WaitNext();
  }

  // The name under the active panel's cursor bar as the panel shows it (12 columns).
  std::string CursorName() {
    const uint8_t* page = kl.Machine().Page();
    for (int row = 1; row < 22; ++row)
      for (int col = 1; col < 79; ++col)
        if (page[2 * (row * 80 + col) + 1] == kCursorAttr) {
          std::string bytes;
          for (int c = col; c < col + 12 && c < 80; ++c) bytes += static_cast<char>(page[2 * (row * 80 + c)]);
          return pc::CodePageToUtf8(bytes);
        }
    return {};
  }
  // Moves the cursor to the entry with this DOS name (as DOS spells it).
  void CursorTo(const std::string& dosName) {
    std::string upper = panels::FormatName(dosName);
    Key(kHome);
    for (int i = 0; i < 40; ++i) {
      std::string shown = CursorName();
      if (panels::UpperName(shown) == upper) return;
      Key(kDown);
    }
    FAIL() << "no entry " << dosName << " in\n" << kl.PageText();
  }
  // The DOS name a host name in the work directory has.
  std::string Alias(const std::string& hostName) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(work)) names.push_back(e.path().filename());
    for (const pc::dos::NameEntry& e : pc::dos::DosNamesOf(names))
      if (e.HostName == hostName) return e.DosName;
    return "?";
  }
  std::string Row(int row) { return kl.Page()[row]; }
  void Quit() {
    kl.Key(0x4400);
    ASSERT_TRUE(Settle());
    kl.Key(kEnter);
    EXPECT_EQ(kl.WaitExit(), 0);
  }
};

TEST(Launching, TypedCommandRunsAndItsEchoStaysOnTheUserScreen) {
  Session s;
  s.Launch();
  std::string dir = s.Dos(s.work) + "\\";
  s.Run("echo hi");
  EXPECT_EQ(s.Row(23).substr(0, dir.size()), dir) << s.kl.PageText();  // the prompt
  s.Key(kCtrlO);
  std::vector<std::string> page = s.kl.Page();
  int echo = -1;
  for (int r = 0; r < 24; ++r)
    if (page[r] == dir + "echo hi") echo = r;
  ASSERT_GE(echo, 0) << s.kl.PageText();
  EXPECT_EQ(page[echo + 1], "hi") << s.kl.PageText();
  s.Key(kCtrlO);
  EXPECT_EQ(s.CursorName().substr(0, 2), "..") << s.kl.PageText();
  s.Quit();
}

}  // namespace
