// A fresh DOS for this process: handles closed, cached directory listings dropped. Drive state
// lives in the machine and is set up again with InitDrives.
#include "pc/dos/directory_table.h"
#include "pc/dos/dos.h"
#include "pc/dos/handles.h"
#include "pc/dos/paths.h"

namespace pc::dos {

void ResetProcessState() {
  ResetHandles();
  ClearTables();
  ForgetPinnedDirectories();
}

}  // namespace pc::dos
