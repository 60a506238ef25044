// Walking the entries a file command works on.
#include "fileops/selected_items.h"

#include "pc/dos/dos.h"

namespace fileops {

// Walks a panel's 1-based entry list with an index that only moves forward. The constructors fix
// the kind of pick and the total, and Next() scans on from the last index until an entry fits. The
// panel is held by reference, so it must outlive the walk.
SelectedItems::SelectedItems(const panels::Panel& p, Pick pick, int scan, int total)
    : Source(p), Picks(pick), Scan(scan), Total(total) {}

SelectedItems::SelectedItems(const panels::Panel& p)
    : SelectedItems(p, p.SelCount == 0 ? Pick::Cursor : Pick::Selected,
                    p.SelCount == 0 ? p.Cursor : 0, p.SelCount == 0 ? 1 : p.SelCount) {}

SelectedItems SelectedItems::Directories(const panels::Panel& p) {
  const int first = p.Path.Len > 3 ? 1 : 0;  // a subdirectory lists ".." first
  // With DirCount 3 in a subdirectory, Scan starts at 1 and the total is 2.
  return SelectedItems(p, Pick::Directory, first, p.DirCount > first ? p.DirCount - first : 0);
}

int SelectedItems::Next() {
  if (Given >= Total) return 0;
  ++Given;
  if (Picks == Pick::Cursor) return Scan;
  const bool dirs = Picks == Pick::Directory;
  const panels::EntryArray& e = Source.Items;
  do {
    ++Scan;
  } while (Scan <= Source.Count &&
           !(dirs ? (e[Scan].Attr & pc::dos::kDirectory) != 0 : e[Scan].Selected != 0));
  // Fewer entries fit than Total promised: ending the count here makes later calls return 0 at
  // once.
  if (Scan > Source.Count) {
    Given = Total;
    return 0;
  }
  return Scan;
}

}  // namespace fileops
