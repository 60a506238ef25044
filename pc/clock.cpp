// The machine's clock: host local time plus the host area's offset, or the frozen time; the
// conversions between milliseconds of local time and calendar fields; the timed wait.
#include "pc/clock.h"

#include <time.h>

#include <atomic>

#include "pc/bios.h"
#include "pc/bios_state.h"
#include "pc/machine.h"

namespace pc {

namespace {

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Host local time in ms since 1970 local midnight. The zone offset is looked up again at most
// once a minute, so polls can read the clock cheaply.
int64_t HostLocalMs() {
  static thread_local int64_t cachedUntilSec = INT64_MIN;
  static thread_local int64_t cachedOffsetSec = 0;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  if (ts.tv_sec >= cachedUntilSec || ts.tv_sec < cachedUntilSec - 60) {
    tm local{};
    time_t now = ts.tv_sec;
    localtime_r(&now, &local);
    cachedOffsetSec = local.tm_gmtoff;
    cachedUntilSec = ts.tv_sec + 60 - ts.tv_sec % 60;
  }
  return (int64_t{ts.tv_sec} + cachedOffsetSec) * 1000 + ts.tv_nsec / 1000000;
}

std::atomic_ref<int64_t> Offset() { return std::atomic_ref<int64_t>(M().Host().ClockOffsetMs); }
std::atomic_ref<int64_t> Frozen() { return std::atomic_ref<int64_t>(M().Host().FrozenMs); }
std::atomic_ref<uint8_t> IsFrozen() { return std::atomic_ref<uint8_t>(M().Host().ClockFrozen); }

}  // namespace

int64_t ClockMs() {
  if (IsFrozen().load(std::memory_order_acquire) != 0) return Frozen().load(std::memory_order_relaxed);
  return HostLocalMs() + Offset().load(std::memory_order_relaxed);
}

LocalTime FromClockMs(int64_t localMs) {
  int64_t sec = FloorDiv(localMs, 1000);
  int64_t ms = localMs - sec * 1000;
  time_t t = static_cast<time_t>(sec);
  tm parts{};
  gmtime_r(&t, &parts);
  LocalTime r;
  r.Year = parts.tm_year + 1900;
  r.Month = parts.tm_mon + 1;
  r.Day = parts.tm_mday;
  r.Hour = parts.tm_hour;
  r.Minute = parts.tm_min;
  r.Second = parts.tm_sec;
  r.Hundredths = static_cast<int>(ms / 10);
  r.DayOfWeek = parts.tm_wday;
  return r;
}

int64_t ToClockMs(const LocalTime& t) {
  tm parts{};
  parts.tm_year = t.Year - 1900;
  parts.tm_mon = t.Month - 1;
  parts.tm_mday = t.Day;
  parts.tm_hour = t.Hour;
  parts.tm_min = t.Minute;
  parts.tm_sec = t.Second;
  return int64_t{timegm(&parts)} * 1000 + t.Hundredths * 10;
}

LocalTime Now() { return FromClockMs(ClockMs()); }

void SetClock(const LocalTime& t, bool frozen) {
  int64_t ms = ToClockMs(t);
  if (frozen) {
    Frozen().store(ms, std::memory_order_relaxed);
    IsFrozen().store(1, std::memory_order_release);
  } else {
    Offset().store(ms - HostLocalMs(), std::memory_order_relaxed);
    IsFrozen().store(0, std::memory_order_release);
  }
}

void AdvanceClock(int64_t ms) {
  if (IsFrozen().load(std::memory_order_acquire) != 0) {
    Frozen().fetch_add(ms, std::memory_order_relaxed);
  } else {
    Offset().fetch_add(ms, std::memory_order_relaxed);
  }
}

void ResetClock() {
  IsFrozen().store(0, std::memory_order_release);
  Offset().store(0, std::memory_order_relaxed);
}

void Delay(int ms) {
  if (ms <= 0) return;
  if (IsFrozen().load(std::memory_order_acquire) != 0) {
    AdvanceClock(ms);
    DeliverTicks();
    PublishPage();
    return;
  }
  int64_t until = ClockMs() + ms;
  for (;;) {
    DeliverTicks();
    PublishPage();
    int64_t left = until - ClockMs();
    if (left <= 0 || left > ms) return;  // done, or the clock was set back meanwhile
    IdleSleep(static_cast<int>(left < 55 ? left : 55), false);
  }
}

}  // namespace pc
