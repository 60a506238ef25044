// Loading libarchive by name (see archive_library.h for why it is not linked).
#include "pc/dos/archive_library.h"

#include <dlfcn.h>

#include <mutex>

#include "pc/dos/dos_parts.h"

namespace pc::dos {

// The first call loads the library while concurrent callers wait; a failed attempt also counts as
// done, so later calls don't try again.
const ArchiveLibrary* Libarchive() {
  LoadedArchiveLibrary& lib = Dos().Libarchive;
  std::call_once(lib.Once, [&lib] {
    void* handle = dlopen("libarchive.so.13", RTLD_NOW | RTLD_LOCAL);
    if (!handle) handle = dlopen("libarchive.so", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    bool all = true;
// A single missing symbol turns `all` false for good, so a library lacking one call is treated as
// not loaded rather than handed out with a null pointer.
#define KL_ARCHIVE_LOAD(name)                                                    \
    lib.Calls.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
    all = all && lib.Calls.name != nullptr;
    KL_ARCHIVE_CALLS(KL_ARCHIVE_LOAD)
#undef KL_ARCHIVE_LOAD
    if (all) lib.Loaded = &lib.Calls;
  });
  return lib.Loaded;
}

}  // namespace pc::dos
