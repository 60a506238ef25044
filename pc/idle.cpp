// The polls' idle policy and the page publication. A keyboard or mouse poll that finds nothing
// waiting sleeps until input arrives or the next tick is due, unless the program did other work
// (NoteActivity, from DOS calls) since its previous poll. While it sleeps the host area says so
// (IdleNow, IdleSeq), which is how tests and the launcher know a program waits for the user.
// PublishPage compares the page and the screen state with the last published copy and, when
// something changed, bumps RenderSeq and wakes the launcher (eventfd) or the program's own
// frontend.
#include <time.h>

#include <cstring>

#include "pc/bios.h"
#include "pc/bios_state.h"
#include "pc/clock.h"
#include "pc/futex.h"
#include "pc/keyboard_ring.h"
#include "pc/mouse_driver.h"
#include "pc/program.h"
#include "pc/program_parts.h"

namespace pc {

namespace {

void CheckStop() {
  if (Bios().StopRequested.load(std::memory_order_acquire)) ExitProgram(-1);
}

constexpr int64_t kBusyPublishMs = 10;

int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

// Milliseconds until the next timer tick of the machine clock (1..55).
int MsToNextTick() {
  int64_t now = ClockMs();
  int64_t tick = now * kTicksPerDay / kMsPerDay;
  // The first ms at which the tick number is past the current one.
  int64_t nextMs = ((tick + 1) * kMsPerDay + kTicksPerDay - 1) / kTicksPerDay;
  int64_t left = nextMs - now;
  if (left < 1) left = 1;
  if (left > 55) left = 55;
  return static_cast<int>(left);
}

// The decision of one poll. Takes the InputSeq value the sleep will wait on before the last
// look for input, so nothing that arrives after that look can be missed.
bool ShouldSleep(bool nothingWaiting) {
  bool active = Bios().Activity.exchange(false, std::memory_order_relaxed);
  if (!nothingWaiting) {
    // The program has input to handle: its next poll does not sleep either.
    Bios().Activity.store(true, std::memory_order_relaxed);
    return false;
  }
  if (active) return false;
  HostArea& h = M().Host();
  Bios().SleepSeq = h.InputSeq.load(std::memory_order_acquire);
  if (ring::Pending(M()) > 0) return false;  // a key came in since the caller looked
  if (Bios().MousePolledSinceSleep) {
    // A loop that polls the mouse gets to see a report that came in since its mouse poll.
    Bios().MousePolledSinceSleep = false;
    if (h.MouseSeq.load(std::memory_order_acquire) != Bios().MousePollSeq) return false;
  }
  return true;
}

}  // namespace

BiosState& Bios() { return Program().Bios; }

void ResetBiosState() {
  Bios().Activity.store(false, std::memory_order_relaxed);
  Bios().TicksStarted = false;
  Bios().LastTick = 0;
  Bios().InTickDelivery = false;
  Bios().MousePollSeq = HasMachine() ? M().Host().MouseSeq.load() : 0;
  Bios().MousePolledSinceSleep = false;
  Bios().SnapshotValid = false;
  Bios().LastPublishMs = INT64_MIN / 2;
  Bios().PublishedSinceIdle = false;
}

void NoteActivity() { Bios().Activity.store(true, std::memory_order_relaxed); }

void NoteMousePoll() {
  Bios().MousePollSeq = M().Host().MouseSeq.load(std::memory_order_acquire);
  Bios().MousePolledSinceSleep = true;
}

void SetIdleWaiter(IdleWaiter* waiter) { Program().Waiter = waiter; }

void IdleSleep(int maxMs, bool endOnInput, bool markIdle) {
  CheckStop();
  HostArea& h = M().Host();
  if (markIdle) {
    h.IdleNow.store(1, std::memory_order_release);
    h.IdleSeq.fetch_add(1, std::memory_order_acq_rel);
    FutexWakeAll(h.IdleSeq);
    // The launcher shows a program's page once the program waits: the wake-up of the change it
    // published just before may have found it not yet idle, so the launcher is woken again.
    if (Bios().PublishedSinceIdle) {
      Bios().PublishedSinceIdle = false;
      M().SignalWake();
    }
  }
  if (Program().Waiter != nullptr) {
    Program().Waiter->Wait(maxMs);
  } else if (endOnInput) {
    // SleepSeq was read before the poll's last look for input: the futex returns at once when
    // the word moved on since.
    FutexWait(h.InputSeq, Bios().SleepSeq, maxMs);
  } else {
    timespec ts{maxMs / 1000, static_cast<long>(maxMs % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
  }
  if (markIdle) h.IdleNow.store(0, std::memory_order_release);
  CheckStop();
}

void PollPoint(bool nothingWaiting) {
  CheckStop();
  DeliverTicks();
  const bool sleep = ShouldSleep(nothingWaiting);
  // A busy program (a copy loop polling between files) looks for page changes at most every
  // few ms; one about to sleep always publishes first.
  int64_t now = MonotonicMs();
  if (sleep || now - Bios().LastPublishMs >= kBusyPublishMs || now < Bios().LastPublishMs) {
    Bios().LastPublishMs = now;
    PublishPage();
  }
  if (!sleep) {
    // A busy program's own frontend still gets to read the terminal (it limits how often).
    if (Program().Waiter != nullptr) Program().Waiter->Wait(0);
    return;
  }
  IdleSleep(MsToNextTick(), true, true);
  DeliverTicks();
}

void PublishPage() {
  if (!HasMachine()) return;
  Machine& m = M();
  HostArea& h = m.Host();
  uint32_t state[8] = {
      m.BdaWord(bda::kCursorPos),
      m.BdaWord(bda::kCursorShape),
      uint32_t{h.ModeWord} | uint32_t{m.BdaByte(bda::kRowsMinusOne)} << 16,
      h.GlyphSeq.load(std::memory_order_relaxed),
      MousePointerVisible() ? 1u : 0u,
      uint32_t{MousePointerColumn()} | uint32_t{MousePointerRow()} << 16,
      0,
      0,
  };
  BiosState& b = Program().Bios;
  if (b.SnapshotValid && std::memcmp(state, b.StateSnapshot, sizeof state) == 0 &&
      std::memcmp(m.Page(), b.PageSnapshot, kScreenBufferBytes) == 0) {
    return;
  }
  std::memcpy(b.StateSnapshot, state, sizeof state);
  std::memcpy(b.PageSnapshot, m.Page(), kScreenBufferBytes);
  b.SnapshotValid = true;
  h.RenderSeq.fetch_add(1, std::memory_order_release);
  FutexWakeAll(h.RenderSeq);
  m.SignalWake();
  b.PublishedSinceIdle = true;
  if (Program().Waiter != nullptr) Program().Waiter->Publish();
}

}  // namespace pc
