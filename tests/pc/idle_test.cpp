// The polls' idle policy on a headless PC: a waiting program sleeps and says so, wakes on a key,
// and a loop that does other work between its polls never sleeps.
#include <unistd.h>

#include <atomic>
#include <vector>
#include <thread>

#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/console.h"
#include "pc/mouse_driver.h"
#include "pc/testing/headless.h"
#include "machine_fixture.h"

namespace pc {
namespace {

using testing::HeadlessPc;

TEST(IdleTest, WaitingProgramSleepsAndWakesOnAKey) {
  HeadlessPc pc;
  pc.Start([](const ProgramArgs&) {
    for (;;) {
      uint16_t key = ReadKey();
      if (key == 0x011B) ExitProgram(7);
      console::WriteChar(static_cast<uint8_t>(key));
    }
  });
  ASSERT_TRUE(pc.WaitIdle());
  EXPECT_EQ(pc.Host().IdleNow.load(), 1u);
  pc.Type("hello");
  ASSERT_TRUE(pc.WaitIdle());
  EXPECT_EQ(pc.RowRange(0, 0, 6), "hello ");
  EXPECT_EQ(pc.CursorColumn(), 5);
  // More keys than the ring holds reach the program through the feeder.
  std::string many(40, 'x');
  pc.Type(many);
  ASSERT_TRUE(pc.WaitIdle());
  EXPECT_EQ(pc.RowRange(0, 5, 41), many + " ");
  pc.Key(0x011B);
  EXPECT_EQ(pc.WaitExit(), 7);
  EXPECT_FALSE(pc.Running());
}

TEST(IdleTest, MainLoopOfKeyTestAndMouseWakesOnMouse) {
  HeadlessPc pc;
  pc.Start([](const ProgramArgs&) {
    MouseRegs reset{0};
    MouseInterrupt(reset);
    for (;;) {
      if (PeekKey()) ExitProgram(ReadKey() & 0xFF);
      MouseRegs r{3};
      MouseInterrupt(r);
      console::GotoXY(1, 1);
      console::WriteNumber(r.cx / 8, 3);
      console::WriteNumber(r.dx / 8, 3);
      console::WriteNumber(r.bx, 2);
    }
  });
  ASSERT_TRUE(pc.WaitIdle());
  pc.Mouse(79, 24, 1);
  ASSERT_TRUE(pc.WaitIdle());
  EXPECT_EQ(pc.RowRange(0, 0, 8), " 79 24 1");
  pc.Mouse(3, 4, 0);
  ASSERT_TRUE(pc.WaitIdle());
  EXPECT_EQ(pc.RowRange(0, 0, 8), "  3  4 0");
  pc.Type("q");
  EXPECT_EQ(pc.WaitExit(), 'q');
}

TEST(IdleTest, TicksReachTheHookWhileTheProgramWaits) {
  HeadlessPc pc;
  pc.SetTime(LocalTime{2024, 3, 15, 12, 0, 0, 0, 5}, true);  // frozen: only the steps below pass
  std::atomic<int> ticks{0};
  pc.Start([&](const ProgramArgs&) {
    SetVector(0x1C, RegisterHostHandler([&] { ++ticks; }));
    ReadKey();
  });
  ASSERT_TRUE(pc.WaitIdle());
  const int before = ticks.load();
  // A waiting program is woken (here by a mouse report), and the time that passed while it
  // slept reaches its hook as ticks: 110 ms are two ticks, a long sleep of 1 s one second's
  // worth (18), not 1 and not a burst.
  struct Step {
    int64_t advanceMs;
    int expected;
  };
  for (const Step& step : {Step{110, 2}, Step{1000, 18}, Step{20000, 18}}) {
    const int start = ticks.load();
    AdvanceClock(step.advanceMs);
    pc.Mouse(1, 1, 0);
    ASSERT_TRUE(pc.WaitIdle());
    EXPECT_EQ(ticks.load() - start, step.expected) << "after " << step.advanceMs << " ms";
  }
  EXPECT_EQ(before, 0);
  pc.Key(0x1C0D);
  EXPECT_EQ(pc.WaitExit(), 0);
}

TEST(IdleTest, DestroyingTheHarnessEndsAWaitingProgram) {
  std::atomic<bool> ended{false};
  {
    HeadlessPc pc;
    pc.Start([&](const ProgramArgs&) {
      struct Mark {
        std::atomic<bool>& flag;
        ~Mark() { flag = true; }
      } mark{ended};
      ReadKey();
    });
    ASSERT_TRUE(pc.WaitIdle());
  }
  EXPECT_TRUE(ended.load());
}

using IdlePolicyTest = MachineTest;

TEST_F(IdlePolicyTest, PollsSleepOnlyWithoutActivityBetweenThem) {
  HostArea& h = machine->Host();
  uint32_t seq = h.IdleSeq.load();
  for (int i = 0; i < 2000; ++i) {
    NoteActivity();  // a DOS call between the polls, as in a copy loop
    ASSERT_FALSE(PeekKey());
  }
  EXPECT_EQ(h.IdleSeq.load(), seq);
  PeekKey();  // no activity since the previous poll: this one sleeps (at most one tick)
  EXPECT_EQ(h.IdleSeq.load(), seq + 1);
  EXPECT_EQ(h.IdleNow.load(), 0u);
  KeyboardPush(0x1E61);
  EXPECT_TRUE(PeekKey());  // input waiting: no sleep
  EXPECT_TRUE(PeekKey());
  EXPECT_EQ(h.IdleSeq.load(), seq + 1);
}

TEST_F(IdlePolicyTest, PublishPageCountsOnlyChanges) {
  HostArea& h = machine->Host();
  int wake = machine->CreateWakeFd();
  PublishPage();
  uint32_t seq = h.RenderSeq.load();
  PublishPage();
  EXPECT_EQ(h.RenderSeq.load(), seq);
  machine->WriteByte(kVideoPage + 100, 'A');
  PublishPage();
  EXPECT_EQ(h.RenderSeq.load(), seq + 1);
  SetCursorPosition(3, 3);
  PublishPage();
  EXPECT_EQ(h.RenderSeq.load(), seq + 2);
  uint64_t count = 0;
  ASSERT_EQ(read(wake, &count, sizeof count), static_cast<ssize_t>(sizeof count));
  EXPECT_GE(count, 2u);

  // A busy poll right after a publication may skip looking; a poll about to sleep never does.
  NoteActivity();
  PeekKey();
  NoteActivity();
  PeekKey();
  machine->WriteByte(kVideoPage + 200, 'B');
  uint32_t before = h.RenderSeq.load();
  PeekKey();
  EXPECT_EQ(h.RenderSeq.load(), before + 1);
}

// A program's own frontend: what the polls ask of an installed IdleWaiter.
class RecordingWaiter : public IdleWaiter {
 public:
  void Wait(int maxMs) override {
    waits.push_back(maxMs);
    if (keyOnWait != 0) {
      KeyboardPush(keyOnWait);  // as a frontend reading a key from the terminal
      keyOnWait = 0;
    }
  }
  void Publish() override { ++publishes; }
  std::vector<int> waits;
  int publishes = 0;
  uint16_t keyOnWait = 0;
};

TEST_F(IdlePolicyTest, InstalledWaiterIsPumpedByBusyAndIdlePolls) {
  RecordingWaiter waiter;
  SetIdleWaiter(&waiter);
  NoteActivity();
  EXPECT_FALSE(PeekKey());  // busy: the frontend gets a look without waiting
  ASSERT_EQ(waiter.waits.size(), 1u);
  EXPECT_EQ(waiter.waits[0], 0);
  int publishes = waiter.publishes;
  waiter.keyOnWait = 0x1E61;
  EXPECT_EQ(PeekKey(), 0x1E61);  // idle: sleeps in the frontend, which delivers a key
  ASSERT_EQ(waiter.waits.size(), 2u);
  EXPECT_GT(waiter.waits[1], 0);
  EXPECT_LE(waiter.waits[1], 55);
  EXPECT_EQ(machine->Host().IdleNow.load(), 0u);
  EXPECT_EQ(ReadKey(), 0x1E61);
  EXPECT_EQ(waiter.publishes, publishes);  // nothing changed on the page
  machine->WriteByte(kVideoPage, 'Q');
  PublishPage();
  EXPECT_EQ(waiter.publishes, publishes + 1);
  SetIdleWaiter(nullptr);
}

}  // namespace
}  // namespace pc
