// The machine object: creating the shared mapping (memfd) and setting it up as a PC after
// power-on, attaching to an inherited one, the environment value that names it to a child, and
// the real-mode memory accessors.
//
// Descriptors: the memfd and the wake-up eventfd are made without close-on-exec, because `kl`
// hands both to the PC programs it starts; a child finds their numbers in KL_MACHINE
// ("fd=<n>" or "fd=<n>;wake=<m>").
#include "pc/machine.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "pc/adapter_font.h"
#include "pc/bios_state.h"
#include "pc/fatal.h"
#include "pc/program_parts.h"

namespace pc {

namespace {

int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

// Parses "fd=<n>[;wake=<m>]". Returns false when the text has no valid fd.
bool ParseEnvironmentValue(const char* text, int& fd, int& wakeFd) {
  fd = -1;
  wakeFd = -1;
  std::string s(text);
  size_t pos = 0;
  while (pos <= s.size()) {
    size_t end = s.find(';', pos);
    if (end == std::string::npos) end = s.size();
    std::string item = s.substr(pos, end - pos);
    auto number = [&](size_t from) -> int {
      if (from >= item.size()) return -1;
      char* stop = nullptr;
      long v = std::strtol(item.c_str() + from, &stop, 10);
      if (*stop != '\0' || v < 0 || v > 1 << 24) return -1;
      return static_cast<int>(v);
    };
    if (item.rfind("fd=", 0) == 0) fd = number(3);
    else if (item.rfind("wake=", 0) == 0) wakeFd = number(5);
    pos = end + 1;
  }
  return fd >= 0;
}

}  // namespace

Machine::Machine(int fd, uint8_t* base)
    : fd_(fd), base_(base), host_(reinterpret_cast<HostArea*>(base + kConventionalBytes)) {}

Machine::~Machine() {
  if (Program().CurrentMachine == this) Program().CurrentMachine = nullptr;
  if (base_ != nullptr) munmap(base_, kMachineBytes);
  if (fd_ >= 0) close(fd_);
  if (wakeFd_ >= 0) close(wakeFd_);
}

std::unique_ptr<Machine> Machine::CreatePrivate() {
  // No MFD_CLOEXEC: the launcher's children inherit the descriptor.
  int fd = memfd_create("kl-machine", 0);
  if (fd < 0) return nullptr;
  if (ftruncate(fd, static_cast<off_t>(kMachineBytes)) != 0) {
    close(fd);
    return nullptr;
  }
  void* p = mmap(nullptr, kMachineBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  std::unique_ptr<Machine> m(new Machine(fd, static_cast<uint8_t*>(p)));
  m->PowerOn();
  return m;
}

void Machine::PowerOn() {
  std::memset(base_, 0, kConventionalBytes);
  HostArea* host = new (host_) HostArea();
  host->Magic = kHostMagic;
  host->Version = kHostVersion;
  host->BootMonotonicMs = MonotonicMs();

  // Vectors 00h-7Fh: the BIOS's IRET; 80h-FFh free (null).
  for (int i = 0; i < 0x80; ++i) {
    WriteWord(kVectorTable + i * 4, kBiosIretOffset);
    WriteWord(kVectorTable + i * 4 + 2, kRomSeg);
  }
  WriteByte(Linear(kRomSeg, kBiosIretOffset), 0xCF);  // IRET, as the ROM has it

  SetBdaWord(bda::kMemorySizeKb, 640);
  SetBdaWord(bda::kKeyboardHead, bda::kKeyboardBuffer);
  SetBdaWord(bda::kKeyboardTail, bda::kKeyboardBuffer);
  SetBdaWord(bda::kKeyboardBufferStart, bda::kKeyboardBuffer);
  SetBdaWord(bda::kKeyboardBufferLimit, bda::kKeyboardBufferEnd);

  // Text mode 3 as the BIOS leaves it.
  SetBdaByte(bda::kVideoMode, 3);
  SetBdaWord(bda::kColumns, 80);
  SetBdaWord(bda::kPageBytes, 4000);
  SetBdaByte(bda::kRowsMinusOne, 24);
  SetBdaWord(bda::kCharHeight, 16);
  SetBdaWord(bda::kCursorShape, 0x0607);
  for (uint32_t a = kVideoPage; a < kVideoPage + kVideoBytes; a += 2) WriteWord(a, 0x0720);
  std::memcpy(host->RomGlyphs16, AdapterGlyphs(16), sizeof host->RomGlyphs16);
  std::memcpy(host->RomGlyphs8, AdapterGlyphs(8), sizeof host->RomGlyphs8);
  for (int code = 0; code < 256; ++code)
    std::memcpy(host->Glyphs + code * 32, host->RomGlyphs16 + code * 16, 16);
  host->GlyphHeight = 16;
  host->ModeWord = 3;

  // The DOS arena: one free block from 0800h to the end of conventional memory.
  uint32_t mcb = Linear(kArenaFirstSeg, 0);
  WriteByte(mcb, 'Z');
  WriteWord(mcb + 1, 0);
  WriteWord(mcb + 3, static_cast<uint16_t>(kArenaEndSeg - kArenaFirstSeg - 1));

  // Drive C: is the host's root.
  host->Drives[2].Mapped = 1;
  std::strcpy(host->Drives[2].Root, "/");
  host->CurrentDrive = 2;
}

std::unique_ptr<Machine> Machine::Attach(int fd) {
  struct stat st{};
  if (fd < 0 || fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(kMachineBytes)) return nullptr;
  void* p = mmap(nullptr, kMachineBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return nullptr;
  auto* host = reinterpret_cast<HostArea*>(static_cast<uint8_t*>(p) + kConventionalBytes);
  if (host->Magic != kHostMagic || host->Version != kHostVersion) {
    munmap(p, kMachineBytes);
    return nullptr;
  }
  return std::unique_ptr<Machine>(new Machine(fd, static_cast<uint8_t*>(p)));
}

std::unique_ptr<Machine> Machine::AttachFromEnvironment() {
  const char* value = std::getenv(kMachineEnvironmentVariable);
  if (value == nullptr) return nullptr;
  int fd = -1, wakeFd = -1;
  if (!ParseEnvironmentValue(value, fd, wakeFd)) return nullptr;
  auto m = Attach(fd);
  if (m && wakeFd >= 0 && fcntl(wakeFd, F_GETFD) != -1) m->wakeFd_ = wakeFd;
  return m;
}

int Machine::CreateWakeFd() {
  if (wakeFd_ < 0) wakeFd_ = eventfd(0, EFD_NONBLOCK);  // inherited: no EFD_CLOEXEC
  return wakeFd_;
}

void Machine::SignalWake() {
  if (wakeFd_ < 0) return;
  uint64_t one = 1;
  ssize_t n = write(wakeFd_, &one, sizeof one);
  (void)n;  // a full counter (EAGAIN) already means "wake up"
}

bool Machine::SetInheritable(bool inheritable) {
  bool ok = true;
  for (int fd : {fd_, wakeFd_}) {
    if (fd < 0) continue;
    int flags = fcntl(fd, F_GETFD);
    if (flags < 0) {
      ok = false;
      continue;
    }
    flags = inheritable ? flags & ~FD_CLOEXEC : flags | FD_CLOEXEC;
    if (fcntl(fd, F_SETFD, flags) != 0) ok = false;
  }
  return ok;
}

std::string Machine::EnvironmentValue() const {
  std::string v = "fd=" + std::to_string(fd_);
  if (wakeFd_ >= 0) v += ";wake=" + std::to_string(wakeFd_);
  return v;
}

uint16_t Machine::ReadWord(uint32_t linear) const {
  return static_cast<uint16_t>(ReadByte(linear) | ReadByte(linear + 1) << 8);
}

void Machine::WriteWord(uint32_t linear, uint16_t value) {
  WriteByte(linear, static_cast<uint8_t>(value));
  WriteByte(linear + 1, static_cast<uint8_t>(value >> 8));
}

uint32_t Machine::ReadDword(uint32_t linear) const {
  return uint32_t{ReadWord(linear)} | uint32_t{ReadWord(linear + 2)} << 16;
}

void Machine::WriteDword(uint32_t linear, uint32_t value) {
  WriteWord(linear, static_cast<uint16_t>(value));
  WriteWord(linear + 2, static_cast<uint16_t>(value >> 16));
}

void Machine::Read(uint32_t linear, void* dst, size_t n) const {
  auto* out = static_cast<uint8_t*>(dst);
  linear &= kAddressMask;
  while (n > 0) {
    size_t chunk = std::min<size_t>(n, kConventionalBytes - linear);
    std::memcpy(out, base_ + linear, chunk);
    out += chunk;
    n -= chunk;
    linear = 0;
  }
}

void Machine::Write(uint32_t linear, const void* src, size_t n) {
  auto* in = static_cast<const uint8_t*>(src);
  linear &= kAddressMask;
  while (n > 0) {
    size_t chunk = std::min<size_t>(n, kConventionalBytes - linear);
    std::memcpy(base_ + linear, in, chunk);
    in += chunk;
    n -= chunk;
    linear = 0;
  }
}

Machine& M() {
  if (Program().CurrentMachine == nullptr) Fatal("no machine is current in this process");
  return *Program().CurrentMachine;
}

bool HasMachine() { return Program().CurrentMachine != nullptr; }

void SetCurrentMachine(Machine* machine) {
  if (machine == Program().CurrentMachine) return;
  Program().CurrentMachine = machine;
  ResetBiosState();
}

}  // namespace pc
