// The panel program under the real launcher, headless: a hand-off (Alt-F5) and the restart in
// mode 2 that brings the panels back, then F10 ending the launcher.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/launcher/kl_harness.h"

namespace {

using launcher_test::KlRun;
using launcher_test::Scratch;

TEST(LauncherRoundTrip, HandOffAndRestartKeepThePanels) {
  Scratch scratch;
  std::string work = scratch.Make("work");
  scratch.Make("work/ALPHA");
  for (const char* name : {"big.dat", "mid.c", "small.txt"}) std::ofstream(work + "/" + name) << name;
  KlRun kl;
  KlRun::Setup setup;
  setup.Args = {"--drive", "C=" + work};
  setup.WorkDir = work;
  setup.TmpDir = scratch.Make("tmp");
  // A home directory with the real panel program and a system-information program that only
  // leaves a mark, so the hand-off needs no key.
  std::string home = scratch.Make("home");
  std::filesystem::create_symlink(KL_TEST_PANEL_BINARY, home + "/KLPANEL.EXE");
  std::string mark = scratch.Path() + "/sysinfo.ran";
  {
    std::ofstream script(home + "/SYSINFO.EXE");
    script << "#!/bin/sh\necho ran > '" << mark << "'\n";
  }
  std::filesystem::permissions(home + "/SYSINFO.EXE", std::filesystem::perms::owner_all);
  setup.HomeDir = home;
  kl.Launch(scratch, setup);
  ASSERT_TRUE(kl.WaitProgramIdle()) << kl.PageText();
  int first = kl.AttachedPid();
  ASSERT_TRUE(kl.PageHas("Meno")) << kl.PageText();
  for (uint16_t key : std::initializer_list<uint16_t>{0x5E00, pc::testing::KeyFor('v'),      // left: full listing
                       0x5500, pc::testing::KeyFor('m'),      // right: by name
                       0x0F09, 0x5000, 0x5000}) {             // right active, cursor on mid.c
    kl.Key(key);
    ASSERT_TRUE(kl.WaitProgramIdle()) << kl.PageText();
  }
  kl.Key(0x6C00);  // Alt-F5: SYSINFO.EXE through the launcher
  ASSERT_TRUE(kl.WaitProgramIdle(first)) << kl.PageText();
  EXPECT_TRUE(std::filesystem::exists(mark));
  std::vector<std::string> page = kl.Page();
  EXPECT_NE(page[1].find("Dĺžka"), std::string::npos) << kl.PageText();
  EXPECT_NE(page[1].find("Meno    │    Meno"), std::string::npos) << kl.PageText();
  // The right panel is active with its cursor on mid.c again (ALPHA, big.dat, mid.c, ...).
  const uint8_t* cells = kl.Machine().Page();
  EXPECT_EQ(cells[2 * (0 * 80 + 41) + 1], 0x30);
  EXPECT_EQ(cells[2 * (5 * 80 + 41) + 1], 0x30);
  EXPECT_NE(page[21].find("║mid        c"), std::string::npos) << kl.PageText();
  kl.Key(0x4400);  // F10
  ASSERT_TRUE(kl.WaitProgramIdle()) << kl.PageText();
  kl.Key(0x1C0D);  // "Ukončiť"
  EXPECT_EQ(kl.WaitExit(), 0);
}

}  // namespace
