// The per-process handle table's reset, for a fresh DOS in tests, and the hooks the tree walks
// use to put a descriptor they opened into a handle.
#pragma once

#include <cstdint>

#include "pc/dos/dos.h"

namespace pc::dos {
void ResetHandles();
// Puts an open host descriptor into a free handle (TooManyOpenFiles: the descriptor is closed).
Result<uint16_t> InstallDescriptor(int fd, uint8_t mode);
// The host descriptor of an open handle, or -1.
int DescriptorOf(uint16_t handle);
}  // namespace pc::dos
