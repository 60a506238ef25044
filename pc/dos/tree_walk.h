// Inside the DOS layer: the pending copies' way of writing without a name can be turned off, so
// the tests reach the hidden temporary names a host file system without unnamed files gets.
#pragma once

namespace pc::dos {
// True: every pending copy is written under a hidden temporary name (as where the host cannot
// make a file without a name). For tests.
void UseNamedPendingFiles(bool named);
}  // namespace pc::dos
