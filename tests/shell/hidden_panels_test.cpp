// Commands that draw the panels when they end, started while the user screen is shown: the
// panels come back first, so no panel is ever drawn over the user screen.
#include <gtest/gtest.h>

#include "panels/program_state.h"
#include "shell/shell_state.h"
#include "tests/shell/fixture.h"

namespace kltest {
namespace {

TEST(HiddenPanels, FileCommandsBringThePanelsBackBeforeTheyDraw) {
  struct Case {
    const char* name;
    std::initializer_list<uint16_t> keys;
  } const cases[] = {
      {"Alt-F6 sizes", {0x6D00}},
      {"F7 create, Esc", {0x4100, 0x011B}},
      {"F8 delete, Esc", {0x4200, 0x011B}},
      {"F5 copy, Esc", {0x3F00, 0x011B}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PanelPc p;
    p.Root().Dir("SUB");
    p.Root().File("a.txt", 10);
    ASSERT_TRUE(p.Start());
    p.Key(0x180F);  // Ctrl-O: the user screen
    ASSERT_TRUE(p.Idle());
    ASSERT_TRUE(shell::Panels().PanelsHidden);
    p.Keys(c.keys);
    ASSERT_TRUE(p.Idle());
    // Whatever the command drew, the screen and the record agree: panels shown, frame whole.
    EXPECT_FALSE(shell::Panels().PanelsHidden);
    EXPECT_EQ(p.Text(0, 0, 1), "╔");
    EXPECT_EQ(p.Text(0, 79, 1), "╗");
  }
}

}  // namespace
}  // namespace kltest
