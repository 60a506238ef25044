// An active information panel hides its own listing: the keys that act on the cursor entry or the
// selection (Enter, F3, F5, F6, F8, Alt-F6, Ctrl-Enter, Ctrl-J) never act on that hidden entry.
// A typed command still runs on Enter.
#include <gtest/gtest.h>

#include <filesystem>

#include "panels/program_state.h"
#include "shell/shell_state.h"
#include "pc/testing/headless.h"
#include "tests/shell/fixture.h"
#include "tests/keys.h"

namespace kltest {
namespace {

using pc::testing::KeyFor;

using namespace testkeys;

// C:\W with "..", the directory E1 (selected) and a.txt, the cursor on E1 or on a.txt; the left
// panel then shows information only.
void StartOnInformation(PanelPc& p, bool cursorOnFile = false) {
  p.Root().Dir("W/E1");
  p.Root().File("W/a.txt", 5);
  PanelOptions o;
  o.StartDir = "C:\\W";
  ASSERT_TRUE(p.Start(o));
  p.Keys({kDown, kInsert});  // E1 selected, the cursor on a.txt
  if (!cursorOnFile) p.Key(kUp);
  p.Key(kCtrlF1);
  p.Key(KeyFor('i'));  // "Informacie" for the active left panel
  ASSERT_TRUE(p.Idle());
  ASSERT_EQ(shell::Panels().Active().Kind, 4);
  ASSERT_EQ(shell::Panels().Active().SelCount, 1);
}

TEST(InformationPanelKeys, KeysForTheCursorEntryOrTheSelectionDoNothing) {
  struct Case {
    const char* name;
    uint16_t key;
  } const cases[] = {
      {"Enter", kEnter},           {"F5 copy", 0x3F00},        {"F6 rename", 0x4000},
      {"F8 delete", 0x4200},       {"Alt-F6 sizes", 0x6D00},   {"Ctrl-Enter", 0x1C0A},
      {"Ctrl-J", 0x240A},          {"F4", 0x3E00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PanelPc p;
    StartOnInformation(p);
    auto before = p.Pc().Screen();
    p.Key(c.key);
    ASSERT_TRUE(p.Idle());
    EXPECT_EQ(ScreenDiff(p.Pc().Screen(), before), "") << "no window, no change";
    const auto& a = shell::Panels().Active();
    EXPECT_EQ(a.Path.Str(), "C:\\W\\");
    EXPECT_EQ(shell::Shell().CmdLen, 0);
    EXPECT_TRUE(std::filesystem::is_directory(p.Root().Path() / "W/E1"));
    EXPECT_TRUE(std::filesystem::exists(p.Root().Path() / "W/a.txt"));
  }
}

// F3 asks for the name of the file to read, as over an empty listing, and does not open the
// hidden cursor's file.
TEST(InformationPanelKeys, F3AsksForTheFileToRead) {
  PanelPc p;
  StartOnInformation(p, true);
  p.Key(0x3D00);
  ASSERT_TRUE(p.Idle());
  bool asked = false;
  for (int r = 0; r < 25; ++r) asked = asked || p.Row(r).find("Prečítanie súboru") != std::string::npos;
  EXPECT_TRUE(asked);
  p.Key(kEsc);
  ASSERT_TRUE(p.Idle());
  EXPECT_EQ(shell::Panels().Active().Path.Str(), "C:\\W\\");
}

TEST(InformationPanelKeys, EnterStillRunsATypedCommand) {
  PanelPc p;
  StartOnInformation(p);
  p.Type("echo hi");
  p.Key(kEnter);
  ASSERT_EQ(p.WaitExit(), 0);
  EXPECT_EQ(p.BlockByte(0), 1);
  EXPECT_EQ(p.BlockString(2), "echo hi");
}

}  // namespace
}  // namespace kltest
