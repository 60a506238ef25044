// The key poll every file command makes between its items and blocks, and the phrase for what
// it works on.
#include "fileops/command.h"

#include "panels/formatting.h"
#include "pc/bios.h"
#include "pc/console.h"

namespace fileops {

void FileCommand::PollBreakKey() {
  // A running command is busy: its key test must not idle the way the main loop's does.
  pc::NoteActivity();
  if (!pc::console::KeyPressed()) return;
  uint8_t ch = pc::console::ReadKey();
  if (ch == 0) pc::console::ReadKey();
  BreakKey = ch;
}

bool FileCommand::DescribeChosen(const panels::Panel& panel) {
  panels::ItemsDescription items = panels::DescribeItemsOf(panel, panel.Items, true);
  if (!items.Ok) return false;
  Name = items.Text;
  return true;
}

}  // namespace fileops
