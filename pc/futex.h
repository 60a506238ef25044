// Futex waits and wakes on the shared wake-up words of the host area. The mapping is shared
// between processes, so these use the shared (not the PRIVATE) futex operations. Internal to pc/.
#pragma once

#include <atomic>
#include <cstdint>

namespace pc {

// Sleeps while word == expected, at most timeoutMs (returns early on a wake or a change).
void FutexWait(std::atomic<uint32_t>& word, uint32_t expected, int timeoutMs);
// Wakes every waiter on word.
void FutexWakeAll(std::atomic<uint32_t>& word);

}  // namespace pc
