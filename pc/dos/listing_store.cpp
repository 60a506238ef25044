// The listing store in the machine's memfd, past the alias registry. Layout: a header (robust
// lock, use clock, one record per slot), then kSlots slots of kSlotBytes of address space each;
// a slot holds the directory's host path and its entries one after the other. Pages are taken
// as a slot is written, and a slot that gets a shorter listing gives the rest back.
#include "pc/dos/listing_store.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "pc/dos/alias_registry.h"
#include "pc/dos/dos_parts.h"
#include "pc/machine.h"

namespace pc::dos {
namespace {

// Names the layout: a program of another build finds another magic and keeps no listings there.
constexpr uint64_t kMagic = 0x325453474E53494Cull;  // "LISNGST2"
constexpr int kSlots = 32;  // both panels' directories and those on the way to them
constexpr uint64_t kHeaderBytes = 4096;
constexpr uint64_t kStoreBytes = kListingStoreBytes;
// Address space only (8 MiB each); a listing of 50,000 entries takes about 3 MiB of it.
constexpr uint64_t kSlotBytes = ((kStoreBytes - kHeaderBytes) / kSlots) & ~uint64_t{4095};
constexpr uint64_t kPage = 4096;

struct SlotHead {
  uint64_t Bytes;  // of the listing in the slot; 0: empty
  uint64_t Touched;  // bytes of the slot written since its pages were last given back
  uint64_t LastUse;
  uint64_t Dev, Ino, Birth;
  int64_t MtimeSec, MtimeNsec, CtimeSec, CtimeNsec, Size;
  uint64_t Dir, Version;
  uint32_t Count, PathLen;
};

struct Header {
  uint64_t Magic;
  std::atomic<uint32_t> State;  // 0 blank, 1 being set up, 2 ready
  uint32_t Pad;
  pthread_mutex_t Lock;
  uint64_t Clock;
  SlotHead Slots[kSlots];
};
static_assert(sizeof(Header) <= kHeaderBytes);

using Mapping = ListingStoreMapping;

Mapping& TheMapping() { return Dos().ListingStore; }

void Unmap(Mapping& m) {
  if (m.Base) munmap(m.Base, kStoreBytes);
  m.Base = nullptr;
  m.Owner = nullptr;
  m.Fd = -1;
}

void SetUp(Header* h) {
  if (StartSharedSetUp(h->State, h->Lock)) {
    h->Magic = kMagic;
    FinishSharedSetUp(h->State);
  }
}

// The store of the current machine, mapped when needed; null without a machine whose alias
// registry is shared (the names in a stored listing are that registry's).
Header* CurrentStore(int* fdOut) {
  if (!HasMachine() || !RegistryShared()) return nullptr;
  Machine& machine = M();
  Mapping& m = TheMapping();
  std::lock_guard lock(m.Lock);
  const int fd = machine.Fd();
  const int64_t boot = machine.Host().BootMonotonicMs;
  if (!(m.Base && m.Owner == &machine && m.Fd == fd && m.Boot == boot)) {
    if (m.Base) Unmap(m);
    void* p = MapMachineRange(fd, kListingStoreOffset, kStoreBytes);
    if (p == nullptr) return nullptr;
    m.Base = static_cast<uint8_t*>(p);
    m.Owner = &machine;
    m.Fd = fd;
    m.Boot = boot;
    SetUp(reinterpret_cast<Header*>(m.Base));
  }
  if (reinterpret_cast<Header*>(m.Base)->Magic != kMagic) return nullptr;
  *fdOut = fd;
  return reinterpret_cast<Header*>(m.Base);
}

class StoreLock {
 public:
  StoreLock() : header_(CurrentStore(&fd_)) {
    if (header_ && pthread_mutex_lock(&header_->Lock) == EOWNERDEAD) {
      pthread_mutex_consistent(&header_->Lock);
      for (SlotHead& s : header_->Slots) s.Bytes = 0;  // a writer died halfway: nothing is trusted
    }
  }
  ~StoreLock() {
    if (header_) pthread_mutex_unlock(&header_->Lock);
  }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

  Header* Store() const { return header_; }
  uint8_t* Data(int slot) const {
    return reinterpret_cast<uint8_t*>(header_) + kHeaderBytes + uint64_t(slot) * kSlotBytes;
  }
  // Gives back the pages of a slot past `keep` bytes.
  void Release(int slot, uint64_t keep) {
    SlotHead& s = header_->Slots[slot];
    const uint64_t from = (keep + kPage - 1) & ~(kPage - 1);
    if (s.Touched > from) {
      const off_t at = static_cast<off_t>(kListingStoreOffset + kHeaderBytes + uint64_t(slot) * kSlotBytes + from);
      fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, at, static_cast<off_t>(s.Touched - from));
      s.Touched = from;
    }
  }

 private:
  int fd_ = -1;
  Header* header_;
};

bool SameStamp(const SlotHead& s, const struct stat& st) {
  return s.Dev == st.st_dev && s.Ino == st.st_ino && s.MtimeSec == st.st_mtim.tv_sec &&
         s.MtimeNsec == st.st_mtim.tv_nsec && s.CtimeSec == st.st_ctim.tv_sec &&
         s.CtimeNsec == st.st_ctim.tv_nsec && s.Size == st.st_size;
}

int SlotOf(const StoreLock& lock, std::string_view hostDir) {
  for (int i = 0; i < kSlots; ++i) {
    const SlotHead& s = lock.Store()->Slots[i];
    if (s.Bytes != 0 && s.PathLen == hostDir.size() &&
        std::memcmp(lock.Data(i), hostDir.data(), hostDir.size()) == 0)
      return i;
  }
  return -1;
}

// One entry: host length (2 bytes), DOS length, own 8.3 name's length, aliased; then the texts.
constexpr size_t kEntryHead = 5;

// The directory's own slot when it has one, else the one used longest ago.
int SlotToUse(const StoreLock& lock, std::string_view hostDir) {
  int slot = SlotOf(lock, hostDir);
  if (slot < 0) {
    const Header* h = lock.Store();
    slot = 0;
    for (int i = 1; i < kSlots; ++i) {
      if (h->Slots[i].LastUse < h->Slots[slot].LastUse) slot = i;
    }
  }
  return slot;
}

// Writes one entry at p (room for kEntryHead and its three texts, checked by the caller).
void WriteEntry(uint8_t* p, const NameEntry& e, const std::string& direct) {
  p[0] = static_cast<uint8_t>(e.HostName.size());
  p[1] = static_cast<uint8_t>(e.HostName.size() >> 8);
  p[2] = static_cast<uint8_t>(e.DosName.size());
  p[3] = static_cast<uint8_t>(direct.size());
  p[4] = e.Aliased ? 1 : 0;
  p += kEntryHead;
  std::memcpy(p, e.HostName.data(), e.HostName.size());
  p += e.HostName.size();
  std::memcpy(p, e.DosName.data(), e.DosName.size());
  p += e.DosName.size();
  std::memcpy(p, direct.data(), direct.size());
}

// What the slot holds the listing of: the directory as it was (device, inode, times, size) and
// the table's own marks; used from now, its `count` entries valid.
void DescribeSlot(SlotHead& s, const DirectoryTable& table, const struct stat& st,
                  uint32_t count) {
  s.Dev = st.st_dev;
  s.Ino = st.st_ino;
  s.Birth = table.Birth;
  s.MtimeSec = st.st_mtim.tv_sec;
  s.MtimeNsec = st.st_mtim.tv_nsec;
  s.CtimeSec = st.st_ctim.tv_sec;
  s.CtimeNsec = st.st_ctim.tv_nsec;
  s.Size = st.st_size;
  s.Dir = table.Dir;
  s.Version = table.Version;
  s.Count = count;
  s.PathLen = static_cast<uint32_t>(table.HostDir.size());
}

}  // namespace

void StoreListing(const DirectoryTable& table, const struct stat& st) {
  StoreLock lock;
  Header* h = lock.Store();
  if (!h) return;
  const int slot = SlotToUse(lock, table.HostDir);
  SlotHead& s = h->Slots[slot];
  s.Bytes = 0;
  uint8_t* data = lock.Data(slot);
  uint64_t at = table.HostDir.size();
  if (at > kSlotBytes) return;
  std::memcpy(data, table.HostDir.data(), at);
  uint32_t count = 0;
  for (size_t i = 0; i < table.Entries.size(); ++i) {
    const NameEntry& e = table.Entries[i];
    if (e.HostName.empty()) continue;  // a removed entry's gap
    const std::string& direct = table.Direct[i];
    const uint64_t need = kEntryHead + e.HostName.size() + e.DosName.size() + direct.size();
    if (at + need > kSlotBytes || e.HostName.size() > 0xFFFF || e.DosName.size() > 0xFF ||
        direct.size() > 0xFF) {
      s.Touched = std::max(s.Touched, at);
      lock.Release(slot, 0);
      return;
    }
    WriteEntry(data + at, e, direct);
    at += need;
    ++count;
  }
  s.Touched = std::max(s.Touched, at);
  lock.Release(slot, at);
  DescribeSlot(s, table, st, count);
  s.LastUse = ++h->Clock;
  s.Bytes = at;
}

std::shared_ptr<DirectoryTable> StoredListing(const std::string& hostDir, const struct stat& st) {
  StoreLock lock;
  Header* h = lock.Store();
  if (!h) return nullptr;
  const int slot = SlotOf(lock, hostDir);
  if (slot < 0) return nullptr;
  SlotHead& s = h->Slots[slot];
  if (!SameStamp(s, st)) return nullptr;
  s.LastUse = ++h->Clock;
  auto table = std::make_shared<DirectoryTable>();
  DirectoryTable& t = *table;
  t.HostDir = hostDir;
  t.Dev = s.Dev;
  t.Ino = s.Ino;
  t.Birth = s.Birth;
  t.Dir = s.Dir;
  t.Version = s.Version;
  t.Generation = RegistryGeneration();
  t.Entries.reserve(s.Count);
  t.Direct.reserve(s.Count);
  t.ByHost.reserve(s.Count);
  t.ByFoldedDos.reserve(s.Count);
  const uint8_t* p = lock.Data(slot) + s.PathLen;
  for (uint32_t i = 0; i < s.Count; ++i) {
    const size_t hostLen = p[0] | size_t{p[1]} << 8, dosLen = p[2], directLen = p[3];
    const bool aliased = p[4] != 0;
    p += kEntryHead;
    const char* text = reinterpret_cast<const char*>(p);
    NameEntry& e = t.Entries.emplace_back();
    e.HostName.assign(text, hostLen);
    e.DosName.assign(text + hostLen, dosLen);
    e.Aliased = aliased;
    std::string& direct = t.Direct.emplace_back(text + hostLen + dosLen, directLen);
    if (!direct.empty()) ++t.DirectCount[direct];
    t.ByHost.emplace(e.HostName, i);
    if (!e.DosName.empty()) t.ByFoldedDos.emplace(e.DosName, i);
    p += hostLen + dosLen + directLen;
  }
  return table;
}

void DropListingStoreMapping() {
  Mapping& m = TheMapping();
  std::lock_guard lock(m.Lock);
  Unmap(m);
}

}  // namespace pc::dos
