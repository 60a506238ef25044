// Memory blocks (functions 48h, 49h) as DOS keeps them: a chain of 16-byte memory control
// blocks in the machine's conventional memory, from kArenaFirstSeg to kArenaEndSeg. Each MCB is
// 'M' (more follow) or 'Z' (last), the owner word (0 = free) and the size in paragraphs of the
// block after it. The chain is made on first use, while its first MCB is still blank.
#include <unistd.h>

#include "pc/dos/dos.h"
#include "pc/dos/paths.h"
#include "pc/machine.h"

namespace pc::dos {
namespace {

constexpr uint8_t kMore = 'M';
constexpr uint8_t kLast = 'Z';

struct Mcb {
  uint16_t Seg = 0;
  uint8_t Sig = 0;
  uint16_t Owner = 0;
  uint16_t Size = 0;
  uint32_t Next() const { return uint32_t{Seg} + 1 + Size; }
};

uint8_t* At(uint16_t seg) { return M().Memory() + uint32_t{seg} * 16; }

Mcb ReadMcb(uint16_t seg) {
  const uint8_t* p = At(seg);
  return {seg, p[0], static_cast<uint16_t>(p[1] | p[2] << 8), static_cast<uint16_t>(p[3] | p[4] << 8)};
}

void WriteMcb(const Mcb& m) {
  uint8_t* p = At(m.Seg);
  p[0] = m.Sig;
  p[1] = static_cast<uint8_t>(m.Owner);
  p[2] = static_cast<uint8_t>(m.Owner >> 8);
  p[3] = static_cast<uint8_t>(m.Size);
  p[4] = static_cast<uint8_t>(m.Size >> 8);
  for (int i = 5; i < 16; ++i) p[i] = 0;
}

// Memory starts zeroed: an all-zero first MCB means no chain yet. Anything else without a valid
// signature is a damaged chain, reported rather than made anew over blocks still in use.
void EnsureArena() {
  const uint8_t* first = At(kArenaFirstSeg);
  for (int i = 0; i < 16; ++i) {
    if (first[i] != 0) return;
  }
  WriteMcb({kArenaFirstSeg, kLast, 0, static_cast<uint16_t>(kArenaEndSeg - kArenaFirstSeg - 1)});
}

// The chain from the first MCB; empty when it is damaged.
std::vector<Mcb> Chain() {
  EnsureArena();
  std::vector<Mcb> chain;
  uint32_t seg = kArenaFirstSeg;
  while (true) {
    if (seg >= kArenaEndSeg) return {};
    const Mcb m = ReadMcb(static_cast<uint16_t>(seg));
    if ((m.Sig != kMore && m.Sig != kLast) || m.Next() > kArenaEndSeg) return {};
    chain.push_back(m);
    if (m.Sig == kLast) return chain;
    seg = m.Next();
  }
}

// Joins runs of free blocks into one.
void Coalesce(std::vector<Mcb>& chain) {
  for (size_t i = 0; i + 1 < chain.size();) {
    if (chain[i].Owner == 0 && chain[i + 1].Owner == 0) {
      chain[i].Size = static_cast<uint16_t>(chain[i].Size + 1 + chain[i + 1].Size);
      chain[i].Sig = chain[i + 1].Sig;
      WriteMcb(chain[i]);
      chain.erase(chain.begin() + static_cast<long>(i) + 1);
    } else {
      ++i;
    }
  }
}

uint16_t Largest(const std::vector<Mcb>& chain) {
  uint16_t best = 0;
  for (const auto& m : chain) {
    if (m.Owner == 0 && m.Size > best) best = m.Size;
  }
  return best;
}

}  // namespace

// Never 0 (free) nor 8 (DOS's own), like the program segment DOS would use.
uint16_t MemoryOwnerOf(int pid) { return static_cast<uint16_t>(0x0100 + static_cast<unsigned>(pid) % 0xFE00); }
uint16_t MemoryOwner() { return MemoryOwnerOf(getpid()); }

Result<uint16_t> AllocateMemory(uint16_t paragraphs) {
  Activity();
  auto chain = Chain();
  if (chain.empty()) return {0, Error::ArenaTrashed};
  Coalesce(chain);
  for (auto& m : chain) {
    if (m.Owner != 0 || m.Size < paragraphs) continue;
    if (m.Size > paragraphs) {
      // The rest becomes a free block of its own after the new one.
      const Mcb rest{static_cast<uint16_t>(m.Seg + 1 + paragraphs), m.Sig, 0,
                     static_cast<uint16_t>(m.Size - paragraphs - 1)};
      WriteMcb(rest);
      m.Sig = kMore;
      m.Size = paragraphs;
    }
    m.Owner = MemoryOwner();
    WriteMcb(m);
    return {static_cast<uint16_t>(m.Seg + 1), Error::None};
  }
  // As DOS does, the failure carries the largest block there is.
  return {Largest(chain), Error::NotEnoughMemory};
}

Status FreeMemory(uint16_t segment) {
  Activity();
  auto chain = Chain();
  if (chain.empty()) return Error::ArenaTrashed;
  for (auto& m : chain) {
    if (m.Seg + 1 != segment) continue;
    if (m.Owner == 0) return Error::InvalidBlock;
    m.Owner = 0;
    WriteMcb(m);
    Coalesce(chain);
    return Error::None;
  }
  return Error::InvalidBlock;
}

uint16_t LargestFreeBlock() {
  Activity();
  auto chain = Chain();
  Coalesce(chain);
  return Largest(chain);
}

void FreeMemoryOf(uint16_t owner) {
  Activity();
  auto chain = Chain();
  for (auto& m : chain) {
    if (m.Owner == owner && owner != 0) {
      m.Owner = 0;
      WriteMcb(m);
    }
  }
  Coalesce(chain);
}

}  // namespace pc::dos
