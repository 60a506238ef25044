// The alias registry in the machine's memfd. Layout: a header (lock, allocation mark, four hash
// tables), then records and slot arrays, allocated by moving the mark and never freed. The
// tables use open addressing over record offsets; a table that fills up is copied into a
// twice-as-large slot array and switched to with one store, so a process that dies holding the
// (robust) lock leaves every table usable. Pages of the memfd are taken only as they are filled.
#include "pc/dos/alias_registry.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>

#include "pc/dos/dos_parts.h"
#include "pc/machine.h"

namespace pc::dos {

struct Region {
  uint64_t Magic;
  std::atomic<uint32_t> State;  // 0 blank, 1 being set up, 2 ready
  uint32_t Pad;
  pthread_mutex_t Lock;
  uint64_t Used;  // bytes taken from the region's start
  uint64_t Size;
  uint64_t Dirs, Hosts, Aliases, Stems;  // offsets of the tables' slot arrays
};

namespace {

constexpr uint64_t kMagic = 0x314753524C4B4C41ull;  // "ALKLRSG1"
constexpr uint64_t kRegionBytes = kRegistryBytes;
constexpr uint64_t kRegionOffset = kRegistryOffset;
constexpr uint64_t kRetired = uint64_t{1} << 63;
constexpr uint64_t kFirstSlots = 1024;

struct SlotArray {
  uint64_t Mask;
  uint64_t Count;
  uint64_t Slot[];
};
struct DirRec {
  uint32_t Hash;
  uint32_t Pad;
  uint64_t Dev, Ino, Birth;
  std::atomic<uint64_t> Version;
};
struct NameRec {
  uint64_t Dir;
  uint32_t HostHash, AliasHash;
  uint16_t HostLen;
  uint8_t AliasLen;
  uint8_t Reserved;
  char Text[];  // host name, then alias
  std::string_view Host() const { return {Text, HostLen}; }
  std::string_view Alias() const { return {Text + HostLen, AliasLen}; }
};
struct StemRec {
  uint64_t Dir;
  uint32_t Hash;
  uint32_t Next;
  uint8_t Len;
  char Text[];
  std::string_view Stem() const { return {Text, Len}; }
};

uint32_t Mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return static_cast<uint32_t>(h);
}

uint32_t HashOf(uint64_t seed, std::string_view s) {
  uint64_t h = 1469598103934665603ull ^ (seed * 0x9E3779B97F4A7C15ull);
  for (const char c : s) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return Mix(h);
}

uint32_t HashOfDir(uint64_t dev, uint64_t ino) { return Mix(dev * 0x9E3779B97F4A7C15ull ^ ino); }

// This process's view of the current machine's registry.
using Mapping = RegistryMapping;

Mapping& TheMapping() { return Dos().Registry; }

void Unmap(Mapping& m) {
  if (m.Base) munmap(m.Base, kRegionBytes);
  m.Base = nullptr;
  m.Owner = nullptr;
  m.Fd = -1;
  m.Generation.fetch_add(1);
}

void SetUp(Region* r) {
  if (StartSharedSetUp(r->State, r->Lock)) {
    r->Magic = kMagic;
    r->Size = kRegionBytes;
    r->Used = (sizeof(Region) + 63) & ~uint64_t{63};
    for (uint64_t* table : {&r->Dirs, &r->Hosts, &r->Aliases, &r->Stems}) {
      const uint64_t off = r->Used;
      r->Used += sizeof(SlotArray) + kFirstSlots * sizeof(uint64_t);
      reinterpret_cast<SlotArray*>(reinterpret_cast<uint8_t*>(r) + off)->Mask = kFirstSlots - 1;
      *table = off;
    }
    FinishSharedSetUp(r->State);
  }
}

}  // namespace

bool StartSharedSetUp(std::atomic<uint32_t>& state, pthread_mutex_t& lock) {
  uint32_t blank = 0;  // 0 blank, 1 being set up, 2 ready
  if (!state.compare_exchange_strong(blank, 1)) {
    while (state.load(std::memory_order_acquire) != 2) sched_yield();
    return false;
  }
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
  pthread_mutex_init(&lock, &attr);
  pthread_mutexattr_destroy(&attr);
  return true;
}

void FinishSharedSetUp(std::atomic<uint32_t>& state) { state.store(2, std::memory_order_release); }

void* MapMachineRange(int fd, uint64_t offset, uint64_t bytes) {
  struct stat st{};
  if (offset + bytes > kSessionMemfdBytes) return nullptr;
  const off_t need = static_cast<off_t>(kSessionMemfdBytes);
  // Growing the memfd past a file-size limit would raise SIGXFSZ: then the rules hold in this
  // process alone (a session's memfd is grown by kl before any program starts).
  struct rlimit limit{};
  const bool mayGrow = getrlimit(RLIMIT_FSIZE, &limit) == 0 &&
                       (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= static_cast<rlim_t>(need));
  if (fstat(fd, &st) != 0 || (st.st_size < need && !(mayGrow && ftruncate(fd, need) == 0))) return nullptr;
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_NORESERVE, fd,
                 static_cast<off_t>(offset));
  return p == MAP_FAILED ? nullptr : p;
}

namespace {

// The region of the current machine, mapped (and set up) when needed.
Region* CurrentRegion() {
  Mapping& m = TheMapping();
  const Machine* machine = HasMachine() ? &M() : nullptr;
  std::lock_guard lock(m.Lock);
  const int fd = machine ? const_cast<Machine*>(machine)->Fd() : -1;
  const int64_t boot = machine ? const_cast<Machine*>(machine)->Host().BootMonotonicMs : 0;
  if (m.Base && m.Owner == machine && m.Fd == fd && m.Boot == boot) return reinterpret_cast<Region*>(m.Base);
  if (m.Base) Unmap(m);
  void* p = fd >= 0 ? MapMachineRange(fd, kRegionOffset, kRegionBytes) : nullptr;
  m.Anonymous = p == nullptr;
  if (p == nullptr) {
    // No machine to share (or it cannot grow): the rules hold within this process.
    p = mmap(nullptr, kRegionBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
  }
  m.Base = static_cast<uint8_t*>(p);
  m.Owner = machine;
  m.Fd = fd;
  m.Boot = boot;
  m.Generation.fetch_add(1);
  auto* r = static_cast<Region*>(p);
  SetUp(r);
  return r;
}

template <class T>
T* At(Region* r, uint64_t off) {
  return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(r) + off);
}

uint64_t Allocate(Region* r, uint64_t bytes) {
  bytes = (bytes + 7) & ~uint64_t{7};
  if (r->Used + bytes > r->Size) return 0;
  const uint64_t off = r->Used;
  r->Used += bytes;
  return off;
}

// The slot holding a record `match` accepts, or the empty slot where it would go.
template <class Match>
uint64_t* Probe(Region* r, uint64_t table, uint32_t hash, Match match) {
  auto* a = At<SlotArray>(r, table);
  for (uint64_t i = hash & a->Mask;; i = (i + 1) & a->Mask) {
    if (a->Slot[i] == 0 || match(a->Slot[i])) return &a->Slot[i];
  }
}

// Puts a record's offset into an empty slot found by Probe; the table grows past half full.
// `hashOf` gives a stored record's hash, for the copy into a larger array.
template <class HashOf>
bool Insert(Region* r, uint64_t& table, uint64_t* slot, uint64_t record, HashOf hashOf) {
  auto* a = At<SlotArray>(r, table);
  if (a->Count + 2 > a->Mask) return false;  // never full, so a probe always meets an empty slot
  *slot = record;
  ++a->Count;
  if (a->Count * 2 <= a->Mask + 1) return true;
  const uint64_t slots = (a->Mask + 1) * 2;
  const uint64_t bigger = Allocate(r, sizeof(SlotArray) + slots * sizeof(uint64_t));
  if (bigger == 0) return true;  // the region is full: this array fills further
  auto* b = At<SlotArray>(r, bigger);
  b->Mask = slots - 1;
  for (uint64_t i = 0; i <= a->Mask; ++i) {
    const uint64_t rec = a->Slot[i];
    if (rec == 0) continue;
    for (uint64_t j = hashOf(rec) & b->Mask;; j = (j + 1) & b->Mask) {
      if (b->Slot[j] == 0) {
        b->Slot[j] = rec;
        break;
      }
    }
  }
  b->Count = a->Count;
  table = bigger;
  return true;
}

uint32_t HostHash(uint64_t dir, std::string_view host) { return HashOf(dir, host); }
uint32_t AliasHash(uint64_t dir, std::string_view alias) { return HashOf(dir ^ 0x5555, alias); }
uint32_t StemHash(uint64_t dir, std::string_view stem) { return HashOf(dir ^ 0xAAAA, stem); }

StemRec* FindStem(Region* r, RegistryDir dir, std::string_view stem, uint64_t** slotOut) {
  const uint32_t h = StemHash(dir, stem);
  uint64_t* slot = Probe(r, r->Stems, h, [&](uint64_t off) {
    const auto* s = At<StemRec>(r, off);
    return s->Hash == h && s->Dir == dir && s->Stem() == stem;
  });
  if (slotOut) *slotOut = slot;
  return *slot ? At<StemRec>(r, *slot) : nullptr;
}

}  // namespace

RegistryLock::RegistryLock() : region_(CurrentRegion()) {
  if (!region_) return;
  if (pthread_mutex_lock(&region_->Lock) == EOWNERDEAD) pthread_mutex_consistent(&region_->Lock);
}

RegistryLock::~RegistryLock() {
  if (region_) pthread_mutex_unlock(&region_->Lock);
}

RegistryDir RegistryLock::DirOf(uint64_t dev, uint64_t ino, uint64_t birth) {
  Region* r = region_;
  if (!r) return 0;
  const uint32_t h = HashOfDir(dev, ino);
  uint64_t* slot = Probe(r, r->Dirs, h, [&](uint64_t off) {
    const auto* d = At<DirRec>(r, off);
    return d->Hash == h && d->Dev == dev && d->Ino == ino;
  });
  if (*slot && At<DirRec>(r, *slot)->Birth == birth) return *slot;
  const uint64_t off = Allocate(r, sizeof(DirRec));
  if (off == 0) return 0;
  new (At<DirRec>(r, off)) DirRec{h, 0, dev, ino, birth, {1}};
  if (*slot) {
    // Another directory born on that inode since: the old one's names are not its names.
    At<DirRec>(r, *slot)->Version.fetch_or(kRetired, std::memory_order_release);
    *slot = off;
    return off;
  }
  if (!Insert(r, r->Dirs, slot, off, [&](uint64_t o) { return At<DirRec>(r, o)->Hash; })) return 0;
  return off;
}

std::optional<std::string> RegistryLock::AliasOf(RegistryDir dir, std::string_view hostName, bool* reserved) {
  Region* r = region_;
  if (!r || dir == 0) return std::nullopt;
  const uint32_t h = HostHash(dir, hostName);
  const uint64_t* slot = Probe(r, r->Hosts, h, [&](uint64_t off) {
    const auto* n = At<NameRec>(r, off);
    return n->HostHash == h && n->Dir == dir && n->Host() == hostName;
  });
  if (*slot == 0) return std::nullopt;
  const auto* n = At<NameRec>(r, *slot);
  if (reserved) *reserved = n->Reserved != 0;
  return std::string(n->Alias());
}

std::optional<std::string> RegistryLock::HostOf(RegistryDir dir, std::string_view foldedAlias) {
  Region* r = region_;
  if (!r || dir == 0) return std::nullopt;
  const uint32_t h = AliasHash(dir, foldedAlias);
  const uint64_t* slot = Probe(r, r->Aliases, h, [&](uint64_t off) {
    const auto* n = At<NameRec>(r, off);
    return n->AliasHash == h && n->Dir == dir && n->Alias() == foldedAlias;
  });
  if (*slot == 0) return std::nullopt;
  return std::string(At<NameRec>(r, *slot)->Host());
}

bool RegistryLock::Add(RegistryDir dir, std::string_view hostName, std::string_view foldedAlias, bool reserved) {
  Region* r = region_;
  if (!r || dir == 0 || hostName.size() > 0xFFFF || foldedAlias.size() > 0xFF) return false;
  const uint32_t hh = HostHash(dir, hostName);
  const uint32_t ah = AliasHash(dir, foldedAlias);
  uint64_t* hostSlot = Probe(r, r->Hosts, hh, [&](uint64_t off) {
    const auto* n = At<NameRec>(r, off);
    return n->HostHash == hh && n->Dir == dir && n->Host() == hostName;
  });
  uint64_t* aliasSlot = Probe(r, r->Aliases, ah, [&](uint64_t off) {
    const auto* n = At<NameRec>(r, off);
    return n->AliasHash == ah && n->Dir == dir && n->Alias() == foldedAlias;
  });
  if (*hostSlot || *aliasSlot) return false;  // each side has one meaning for good
  const uint64_t off = Allocate(r, sizeof(NameRec) + hostName.size() + foldedAlias.size());
  if (off == 0) return false;
  auto* n = At<NameRec>(r, off);
  n->Dir = dir;
  n->HostHash = hh;
  n->AliasHash = ah;
  n->HostLen = static_cast<uint16_t>(hostName.size());
  n->AliasLen = static_cast<uint8_t>(foldedAlias.size());
  n->Reserved = reserved ? 1 : 0;
  std::memcpy(n->Text, hostName.data(), hostName.size());
  std::memcpy(n->Text + hostName.size(), foldedAlias.data(), foldedAlias.size());
  // The alias side first: once it is in, no other name can be given it.
  if (!Insert(r, r->Aliases, aliasSlot, off, [&](uint64_t o) { return At<NameRec>(r, o)->AliasHash; })) return false;
  // The alias table may have moved; the host slot belongs to the host table, which did not.
  if (!Insert(r, r->Hosts, hostSlot, off, [&](uint64_t o) { return At<NameRec>(r, o)->HostHash; })) return false;
  At<DirRec>(r, dir)->Version.fetch_add(1, std::memory_order_release);
  return true;
}

uint32_t RegistryLock::NextNumber(RegistryDir dir, std::string_view stem) {
  if (!region_ || dir == 0) return 1;
  const StemRec* s = FindStem(region_, dir, stem, nullptr);
  return s ? s->Next : 1;
}

void RegistryLock::SetNextNumber(RegistryDir dir, std::string_view stem, uint32_t next) {
  Region* r = region_;
  if (!r || dir == 0 || stem.size() > 0xFF) return;
  uint64_t* slot = nullptr;
  if (StemRec* s = FindStem(r, dir, stem, &slot)) {
    if (next > s->Next) s->Next = next;
    return;
  }
  const uint64_t off = Allocate(r, sizeof(StemRec) + stem.size());
  if (off == 0) return;
  auto* s = At<StemRec>(r, off);
  s->Dir = dir;
  s->Hash = StemHash(dir, stem);
  s->Next = next;
  s->Len = static_cast<uint8_t>(stem.size());
  std::memcpy(s->Text, stem.data(), stem.size());
  Insert(r, r->Stems, slot, off, [&](uint64_t o) { return At<StemRec>(r, o)->Hash; });
}

void RegistryLock::Retire(uint64_t dev, uint64_t ino) {
  Region* r = region_;
  if (!r) return;
  const uint32_t h = HashOfDir(dev, ino);
  uint64_t* slot = Probe(r, r->Dirs, h, [&](uint64_t off) {
    const auto* d = At<DirRec>(r, off);
    return d->Hash == h && d->Dev == dev && d->Ino == ino;
  });
  if (*slot == 0) return;
  const uint64_t off = Allocate(r, sizeof(DirRec));
  if (off == 0) return;
  new (At<DirRec>(r, off)) DirRec{h, 0, dev, ino, At<DirRec>(r, *slot)->Birth, {1}};
  At<DirRec>(r, *slot)->Version.fetch_or(kRetired, std::memory_order_release);
  *slot = off;  // the table's count stays: one record replaced another
}

uint64_t RegistryVersion(RegistryDir dir) {
  if (dir == 0) return 0;
  Region* r = CurrentRegion();
  if (!r) return 0;
  return At<DirRec>(r, dir)->Version.load(std::memory_order_acquire);
}

uint64_t RegistryGeneration() {
  CurrentRegion();
  return TheMapping().Generation.load();
}

bool RegistryShared() {
  CurrentRegion();
  Mapping& m = TheMapping();
  std::lock_guard lock(m.Lock);
  return m.Base != nullptr && !m.Anonymous;
}

void DropRegistryMapping() {
  Mapping& m = TheMapping();
  std::lock_guard lock(m.Lock);
  // A private registry (no machine) is this process's only copy: it stays.
  if (m.Base && !m.Anonymous) Unmap(m);
}

}  // namespace pc::dos
