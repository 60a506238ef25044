// The screen saver. Points are drawn through the console (cursor, colour, one character) on a
// black screen; the previous screen is kept in SaverScreen and copied back at the end. The tick
// handler is a host function given an address with RegisterHostHandler; the previous 1Ch handler
// is reached through a borrowed free vector, which is null again afterwards.
#include "screen/saver.h"

#include <cstring>
#include <new>

#include "pc/bios.h"
#include "pc/console.h"
#include "pc/clock.h"
#include "screen/mouse.h"
#include "screen/screen.h"
#include "screen/screen_state.h"

namespace screen {
namespace {

namespace con = pc::console;

constexpr uint8_t kDarkDot = 8;   // dark grey
constexpr uint8_t kDot = 46;      // .
constexpr int kMaxCatchUpTicks = 18;

void DrawAt(const SaverPoint& p, uint8_t ch, uint8_t colour) {
  con::GotoXY(static_cast<uint8_t>(p.X), static_cast<uint8_t>(p.Y));
  con::TextColor(colour);
  con::WriteChar(ch);
}

// One step of the current point, and a new current point once it has moved.
void StepCurrentPoint() {
  SaverState& s = Saver();
  AnimatePoint(s.CurrentPoint);
  if (s.PointRelocated) s.CurrentPoint = static_cast<uint8_t>(SaverRandom(kSaverPointCount) + 1);
}

// The first vector from 81h upwards that holds the null address; 0 when all are taken.
uint8_t FindFreeVector() {
  for (int n = kFirstChainVector; n <= 0xFF; ++n)
    if (pc::GetVector(static_cast<uint8_t>(n)).IsNull()) return static_cast<uint8_t>(n);
  return 0;
}

// Installs SaverTick on INT 1Ch with the previous handler moved to the first free vector from
// 81h; Remove (or the end of its scope) puts both vectors back. With no free vector it hooks
// nothing.
class TickHook {
 public:
  TickHook() {
    SaverState& s = Saver();
    s.ChainVector = FindFreeVector();
    s.OldTick = pc::GetVector(kTimerTickVector);
    if (s.ChainVector == 0) return;
    handler_ = pc::RegisterHostHandler([] { SaverTick(); });
    pc::SetVector(s.ChainVector, s.OldTick);
    pc::SetVector(kTimerTickVector, handler_);
    hooked_ = true;
  }
  ~TickHook() { Remove(); }
  TickHook(const TickHook&) = delete;
  TickHook& operator=(const TickHook&) = delete;

  bool Hooked() const { return hooked_; }
  void Remove() {
    if (!hooked_) return;
    const SaverState& s = Saver();
    pc::SetVector(kTimerTickVector, s.OldTick);
    pc::SetVector(s.ChainVector, pc::FarPtr{});
    pc::UnregisterHostHandler(handler_);
    hooked_ = false;
  }

 private:
  pc::FarPtr handler_;
  bool hooked_ = false;
};

}  // namespace

SaverState& Saver() { return State().Saver; }

uint16_t SaverRandom(uint16_t n) {
  SaverState& s = Saver();
  s.RandSeed = s.RandSeed * 134775813u + 1u;
  return static_cast<uint16_t>((uint64_t{s.RandSeed} * n) >> 32);
}

void RelocatePoint(uint8_t number) {
  if (number < 1 || number > kSaverPointCount) return;
  SaverPoint& p = Saver().SaverPoints[number - 1];
  auto span = [](uint8_t size) { return static_cast<uint16_t>(size > 1 ? size - 1 : 1); };
  p.X = static_cast<uint16_t>(SaverRandom(span(Sizes().ScreenColumns)) + 1);
  p.Y = static_cast<uint16_t>(SaverRandom(span(Sizes().ScreenRows)) + 1);
  p.State = 1;
}

void AnimatePoint(uint8_t number) {
  if (number < 1 || number > kSaverPointCount) return;
  SaverState& s = Saver();
  SaverPoint& p = s.SaverPoints[number - 1];
  s.PointRelocated = false;
  switch (p.State) {
    case 1: DrawAt(p, 46, 10); p.State = 2; break;   // . light green
    case 2: DrawAt(p, 249, 7); p.State = 3; break;   // ∙ light grey
    case 3: DrawAt(p, 4, 7); p.State = 4; break;     // ♦
    case 4: DrawAt(p, 42, 15); p.State = 5; break;   // * white
    case 5: DrawAt(p, 15, 15); p.State = 6; break;   // ☼
    case 6:
      DrawAt(p, ' ', 0);
      RelocatePoint(number);
      DrawAt(p, kDot, kDarkDot);
      s.PointRelocated = true;
      break;
    default:
      break;
  }
}

void SaverTick() {
  pc::RaiseInterrupt(Saver().ChainVector);
  StepCurrentPoint();
}

namespace {

// The points in new random places (the generator seeded from the time of day), drawn, one of
// them the first to move.
void ScatterPoints() {
  SaverState& s = Saver();
  const pc::LocalTime now = pc::Now();  // the time of day
  s.RandSeed = static_cast<uint32_t>(((now.Hour * 60 + now.Minute) * 60 + now.Second) * 100 + now.Hundredths);
  for (uint8_t n = 1; n <= kSaverPointCount; ++n) RelocatePoint(n);
  for (const SaverPoint& p : s.SaverPoints) DrawAt(p, kDot, kDarkDot);
  s.CurrentPoint = static_cast<uint8_t>(SaverRandom(kSaverPointCount) + 1);
  s.PointRelocated = false;
}

// Animates until a key, or the mouse moved from where it was at the start or a button.
void AnimateUntilWoken(bool mouse, const MouseStatus& start) {
  // Hook the timer tick, reaching the previous handler through a borrowed free vector. The hook
  // comes off when the wait ends, also when the program is ended inside it.
  TickHook hook;
  uint32_t lastTick = pc::TickCount();
  // A click that came in while the first reading was taken wakes the screen at once.
  const bool clickedAtStart = mouse && start.Buttons != 0;
  while (!clickedAtStart) {
    if (con::KeyPressed()) break;
    if (mouse) {
      const MouseStatus m = MouseState();
      if (m.Column != start.Column || m.Row != start.Row || m.Buttons != 0) break;
    }
    if (!hook.Hooked()) {
      // No vector to chain through: animate from here, one step per tick that went by.
      const uint32_t tick = pc::TickCount();
      if (tick < lastTick || tick - lastTick > kMaxCatchUpTicks) lastTick = tick - 1;
      for (; lastTick != tick; ++lastTick) StepCurrentPoint();
    }
  }
  hook.Remove();
}

}  // namespace

void ScreenSaver() {
  SaverState& s = Saver();
  MouseHide();
  HideCursor();
  const uint8_t column = con::WhereX();
  const uint8_t row = con::WhereY();

  s.SaverScreen.reset(new (std::nothrow) uint8_t[pc::kScreenBufferBytes]);
  if (!s.SaverScreen) {  // no room to keep the screen: the saver does not start
    ShowCursor();
    MouseShow();
    return;
  }
  SaveScreen(s.SaverScreen.get());
  std::memset(pc::M().Page(), 0, size_t{Sizes().ScreenRows} * Sizes().ScreenColumns * 2);

  const bool mouse = MousePresent();
  MouseStatus start;
  if (mouse) start = MouseState();

  const uint8_t keptAttr = con::TextAttr();
  con::TextBackground(0);
  ScatterPoints();
  AnimateUntilWoken(mouse, start);

  RestoreScreen(s.SaverScreen.get());
  s.SaverScreen.reset();
  con::SetTextAttr(keptAttr);
  con::GotoXY(column, row);
  ShowCursor();
  s.CornerLeft = false;
  // The click that woke the screen was aimed at a black screen: it acts on nothing.
  MouseForgetPress();
  MouseShow();
}

}  // namespace screen
