// The per-process handle table's reset, for a fresh DOS in tests.
#pragma once

namespace pc::dos {
void ResetHandles();
}  // namespace pc::dos
