// DescribeItems on the program's state: the active panel and the array CurEntries addresses; the
// item count and the scan start go to the program state for the file operations.
#include "panels/formatting.h"
#include "panels/program_state.h"

namespace panels {

bool DescribeItems(std::string& out, bool forOperation) {
  ProgramState& s = Program();
  ItemsDescription d = DescribeItemsOf(s.ActivePanel, *s.CurEntries, forOperation);
  out = d.Text;
  if (forOperation) {
    s.ItemCount = d.ItemCount;
    s.ItemScan = d.ItemScan;
  }
  return d.Ok;
}

}  // namespace panels
