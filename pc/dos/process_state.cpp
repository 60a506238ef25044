// A fresh DOS for this process: handles closed, cached directory listings dropped, the alias
// registry mapped afresh. Drive state and the registry live in the machine: the aliases given
// so far keep their meaning, as for a program restarted within a session. What the DOS record
// learnt of the host's file systems, and libarchive once loaded, stay. A program's start
// (pc::ResetProgram) does not come here: DOS lies above pc, and a start keeps DOS's tables.
#include "pc/dos/directory_table.h"
#include "pc/dos/dos.h"
#include "pc/dos/handles.h"
#include "pc/dos/listing_store.h"
#include "pc/dos/paths.h"
#include "pc/dos/volume.h"

namespace pc::dos {

void ResetProcessState() {
  ResetHandles();
  ClearTables();
  DropRegistryMapping();
  DropListingStoreMapping();
  ForgetPinnedDirectories();
  ForgetVolumes();
}

}  // namespace pc::dos
