// The entries of the active panel a file command works on, handed out one after another in
// listing order. Copy, delete and rename take every selected entry, or the cursor entry when none
// is selected; the size scan takes every directory of the listing but "..".
#pragma once

#include "panels/panel_model.h"

namespace fileops {

class SelectedItems {
 public:
  // Every selected entry of p (as many as SelCount says), or its cursor entry. The choice is made
  // here: an entry unmarked while the command runs does not change what comes next.
  explicit SelectedItems(const panels::Panel& p);
  // Every directory p lists, without the ".." of a subdirectory's listing.
  static SelectedItems Directories(const panels::Panel& p);

  // The next entry's index in p (1-based), or 0 once all were handed out.
  int Next();
  // How many entries the command works on.
  int Count() const { return Total; }

 private:
  enum class Pick { Cursor, Selected, Directory };
  SelectedItems(const panels::Panel& p, Pick pick, int scan, int total);

  const panels::Panel& Source;
  Pick Picks;
  int Scan;   // the entry handed out last (0: none yet)
  int Total;
  int Given = 0;
};

}  // namespace fileops
