// Process-local state of the BIOS layer (not in the shared mapping): the idle policy's activity
// flag, the tick delivery baseline, what the polls last saw of the mouse, the page snapshot of
// PublishPage and the stop request of a test harness; the host interrupt handlers. Internal to pc/.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "pc/machine.h"

namespace pc {

// The timer: 1573040 ticks a day (18.2065 Hz), as the PC's timer chip gives them.
inline constexpr int64_t kTicksPerDay = 1573040;
inline constexpr int64_t kMsPerDay = 86400000;
// DeliverTicks raises 1Ch for at most one second's worth of ticks at a time; a program that did
// not poll for longer (or a clock moved far ahead) does not get a burst of stale ticks.
inline constexpr int64_t kMaxTicksPerDelivery = 18;

struct BiosState {
  std::atomic<bool> Activity{false};       // NoteActivity since the previous poll
  bool TicksStarted = false;               // TickBase valid
  int64_t LastTick = 0;                    // absolute tick number last delivered
  bool InTickDelivery = false;             // DeliverTicks is raising 1Ch (no re-entry)
  uint32_t MousePollSeq = 0;               // MouseSeq at the last mouse poll
  bool MousePolledSinceSleep = false;      // the program's loop polls the mouse
  uint32_t SleepSeq = 0;                   // InputSeq taken before a poll's last look for input
  bool SnapshotValid = false;              // PublishPage's copy below is meaningful
  int64_t LastPublishMs = INT64_MIN / 2;   // monotonic time a poll last called PublishPage
  bool PublishedSinceIdle = false;         // a change was published since the program last idled
  uint8_t PageSnapshot[kScreenBufferBytes] = {};
  uint32_t StateSnapshot[8] = {};          // cursor, shape, mode, glyphs, pointer ...
  // Set by a harness to end the running program: its next poll calls ExitProgram(-1). Kept by
  // ResetBiosState (a harness clears it before it starts a program).
  std::atomic<bool> StopRequested{false};
};

// The host functions the program hooked into interrupt vectors, by their offset in the ROM
// segment (RegisterHostHandler). Other threads raise interrupts too, hence the lock. They last
// until the program ends (UnhookHostHandlers).
struct HostHandlers {
  using Handler = std::shared_ptr<const std::function<void()>>;
  std::mutex Lock;
  std::vector<std::pair<uint16_t, Handler>> Table;
};

BiosState& Bios();
// A fresh state (a new current machine, a program start).
void ResetBiosState();

// True when the address belongs to a registered host handler of this process.
bool IsHostHandler(FarPtr address);
// At a program's end: vectors pointing at this process's host handlers go back to the BIOS IRET
// (00h-7Fh) or null (80h-FFh), and the handlers are dropped, so no vector in the shared memory
// names a function of an ended process.
void UnhookHostHandlers();

// The mouse poll's part of the idle policy (called by the driver's function 3).
void NoteMousePoll();

}  // namespace pc

namespace pc {

// Sleeps at most maxMs: in the installed IdleWaiter, else on the InputSeq futex when
// endOnInput, else plainly. Marks the program idle (IdleNow, IdleSeq) while it sleeps when
// markIdle. Ends the program first when a stop was requested.
void IdleSleep(int maxMs, bool endOnInput, bool markIdle = false);

}  // namespace pc
