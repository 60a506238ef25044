// The BIOS keyboard ring in the BIOS data area: 16 words from 1Eh with the head (1Ah, next key to
// take) and tail (1Ch, where the next key goes) as offsets from 0040:0000. One slot stays empty,
// so it holds 15 keys. One producer moves the tail, one consumer moves the head, in different
// processes: both words are accessed atomically, the slot is written before the tail is published.
// Internal to pc/.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/machine.h"

namespace pc::ring {

inline constexpr int kCapacity = 15;

bool Push(Machine& m, uint16_t code);            // false when full
std::optional<uint16_t> Peek(Machine& m);
std::optional<uint16_t> Pop(Machine& m);
int Pending(Machine& m);
void Clear(Machine& m);

}  // namespace pc::ring
