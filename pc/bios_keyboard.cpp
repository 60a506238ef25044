// Keyboard services (INT 16h) on the consumer side: the key-waiting test and the extended read.
// Both are polls of the idle policy.
#include "pc/bios.h"
#include "pc/keyboard_ring.h"

namespace pc {

std::optional<uint16_t> PeekKey() {
  if (auto key = ring::Peek(M())) {
    PollPoint(false);
    return key;
  }
  PollPoint(true);
  return ring::Peek(M());  // a key that woke the sleep is seen at once
}

uint16_t ReadKey() {
  for (;;) {
    if (auto key = ring::Pop(M())) {
      PollPoint(false);
      return *key;
    }
    PollPoint(true);
  }
}

}  // namespace pc
