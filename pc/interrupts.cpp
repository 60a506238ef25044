// Interrupt vectors, host handlers and the timer tick. A host handler is an in-process function
// given an address in the BIOS segment (F000h); storing that address in a vector makes raising
// the interrupt call the function. The tick counter at 0040:006C follows the machine clock, and
// DeliverTicks raises INT 1Ch once per tick that passed since its previous call.
#include <memory>
#include <mutex>

#include "pc/bios.h"
#include "pc/bios_state.h"
#include "pc/clock.h"
#include "pc/fatal.h"
#include "pc/program_parts.h"

namespace pc {

namespace {

// Host handler addresses: F000:1000, F000:1004, ... (far from the BIOS's IRET at FF53h).
constexpr uint16_t kHandlerFirst = 0x1000;
constexpr uint16_t kHandlerStep = 4;
constexpr uint16_t kHandlerLast = 0xEFFC;

using Handler = HostHandlers::Handler;

HostHandlers& Handlers() { return Program().Handlers; }

// The entry for offset in a locked table, or null.
Handler* Find(HostHandlers& hosts, uint16_t offset) {
  for (auto& [at, handler] : hosts.Table) {
    if (at == offset) return &handler;
  }
  return nullptr;
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

int64_t AbsoluteTick() { return FloorDiv(ClockMs() * kTicksPerDay, kMsPerDay); }

}  // namespace

FarPtr GetVector(uint8_t number) {
  const Machine& m = M();
  return {m.ReadWord(kVectorTable + number * 4u), m.ReadWord(kVectorTable + number * 4u + 2)};
}

void SetVector(uint8_t number, FarPtr handler) {
  Machine& m = M();
  m.WriteWord(kVectorTable + number * 4u, handler.Offset);
  m.WriteWord(kVectorTable + number * 4u + 2, handler.Segment);
}

FarPtr RegisterHostHandler(std::function<void()> handler) {
  HostHandlers& hosts = Handlers();
  std::lock_guard lock(hosts.Lock);
  uint16_t offset = kHandlerFirst;
  while (Find(hosts, offset) != nullptr) {
    if (offset >= kHandlerLast) Fatal("every host handler slot is taken: handlers leak");
    offset += kHandlerStep;
  }
  hosts.Table.emplace_back(offset, std::make_shared<const std::function<void()>>(std::move(handler)));
  if (HasMachine()) M().WriteByte(Linear(kRomSeg, offset), 0xCF);  // an IRET stands there
  return {offset, kRomSeg};
}

void UnregisterHostHandler(FarPtr address) {
  if (address.Segment != kRomSeg) return;
  HostHandlers& hosts = Handlers();
  std::lock_guard lock(hosts.Lock);
  std::erase_if(hosts.Table, [&](const auto& entry) { return entry.first == address.Offset; });
}

bool IsHostHandler(FarPtr address) {
  if (address.Segment != kRomSeg) return false;
  HostHandlers& hosts = Handlers();
  std::lock_guard lock(hosts.Lock);
  return Find(hosts, address.Offset) != nullptr;
}

void UnhookHostHandlers() {
  for (int i = 0; i < 256; ++i) {
    FarPtr v = GetVector(static_cast<uint8_t>(i));
    if (IsHostHandler(v)) SetVector(static_cast<uint8_t>(i), i < 0x80 ? FarPtr{kBiosIretOffset, kRomSeg} : FarPtr{});
  }
  HostHandlers& hosts = Handlers();
  std::lock_guard lock(hosts.Lock);
  hosts.Table.clear();
}

void RaiseInterrupt(uint8_t number) {
  FarPtr v = GetVector(number);
  if (v.Segment != kRomSeg) return;
  Handler h;
  {
    HostHandlers& hosts = Handlers();
    std::lock_guard lock(hosts.Lock);
    const Handler* found = Find(hosts, v.Offset);
    if (found == nullptr) return;
    h = *found;  // the handler may unregister itself or others while it runs
  }
  (*h)();
}

uint16_t MemorySizeKb() { return M().BdaWord(bda::kMemorySizeKb); }

uint32_t TickCount() {
  int64_t ms = ClockMs();
  int64_t msOfDay = ms - FloorDiv(ms, kMsPerDay) * kMsPerDay;
  auto ticks = static_cast<uint32_t>(msOfDay * kTicksPerDay / kMsPerDay);
  M().WriteDword(kBiosData + bda::kTickCount, ticks);
  return ticks;
}

void DeliverTicks() {
  BiosState& b = Bios();
  if (b.InTickDelivery) return;  // a 1Ch handler that polls does not deliver ticks again
  int64_t now = AbsoluteTick();
  Machine& m = M();
  uint32_t old = m.ReadDword(kBiosData + bda::kTickCount);
  uint32_t ticks = TickCount();
  if (ticks < old && old - ticks > kTicksPerDay / 2) m.SetBdaByte(bda::kMidnight, 1);
  if (!b.TicksStarted || now < b.LastTick) {
    // First call, or the clock was set back: start counting from here.
    b.TicksStarted = true;
    b.LastTick = now;
    return;
  }
  int64_t due = now - b.LastTick;
  b.LastTick = now;
  if (due > kMaxTicksPerDelivery) due = kMaxTicksPerDelivery;
  if (due <= 0) return;
  b.InTickDelivery = true;
  struct Guard {
    BiosState& b;
    ~Guard() { b.InTickDelivery = false; }
  } guard{b};
  for (int64_t i = 0; i < due; ++i) RaiseInterrupt(0x1C);
}

}  // namespace pc
