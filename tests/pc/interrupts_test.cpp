// Interrupt vectors, host handlers (with chaining through a borrowed vector) and tick delivery.
#include "pc/bios.h"
#include "pc/bios_state.h"
#include "pc/program.h"
#include "machine_fixture.h"

namespace pc {
namespace {

using InterruptTest = MachineTest;

TEST_F(InterruptTest, VectorsAreFarPointersInTheTable) {
  SetVector(0x1C, FarPtr{0x1234, 0x5678});
  EXPECT_EQ(machine->ReadWord(0x1C * 4), 0x1234);
  EXPECT_EQ(machine->ReadWord(0x1C * 4 + 2), 0x5678);
  EXPECT_EQ(GetVector(0x1C), (FarPtr{0x1234, 0x5678}));
}

TEST_F(InterruptTest, RaiseCallsOnlyRegisteredHandlers) {
  int calls = 0;
  FarPtr h = RegisterHostHandler([&] { ++calls; });
  EXPECT_EQ(h.Segment, kRomSeg);
  RaiseInterrupt(0x60);  // BIOS IRET: nothing
  RaiseInterrupt(0x90);  // null: nothing
  SetVector(0x60, FarPtr{h.Offset, 0x1234});  // right offset, wrong segment: nothing
  RaiseInterrupt(0x60);
  EXPECT_EQ(calls, 0);
  SetVector(0x60, h);
  RaiseInterrupt(0x60);
  EXPECT_EQ(calls, 1);
  UnregisterHostHandler(h);
  RaiseInterrupt(0x60);
  EXPECT_EQ(calls, 1);
  FarPtr again = RegisterHostHandler([] {});
  FarPtr second = RegisterHostHandler([] {});
  EXPECT_NE(again, second);
  UnregisterHostHandler(again);
  UnregisterHostHandler(second);
}

TEST_F(InterruptTest, HandlerChainsThroughABorrowedVector) {
  // As a timer hook does: the old 1Ch handler moves to a free vector and is raised from the new.
  std::vector<std::string> order;
  FarPtr oldTick = RegisterHostHandler([&] { order.push_back("old"); });
  SetVector(0x1C, oldTick);
  uint8_t chain = 0x81;
  SetVector(chain, GetVector(0x1C));
  FarPtr hook = RegisterHostHandler([&] {
    RaiseInterrupt(chain);
    order.push_back("new");
  });
  SetVector(0x1C, hook);
  RaiseInterrupt(0x1C);
  EXPECT_EQ(order, (std::vector<std::string>{"old", "new"}));
  UnregisterHostHandler(hook);
  UnregisterHostHandler(oldTick);
}

TEST_F(InterruptTest, TicksAreDeliveredOncePerElapsedTick) {
  int ticks = 0;
  SetVector(0x1C, RegisterHostHandler([&] { ++ticks; }));
  DeliverTicks();  // the first call starts the count
  struct Step {
    int64_t advanceMs;
    int expected;
  };
  const Step steps[] = {
      {0, 0}, {30, 0}, {30, 1},  // 60 ms: one tick boundary passed (54.9 ms per tick)
      {549, 10},                 // ten more
      {3000, 18},                // a long pause gives one second's worth, not a burst
      {-5000, 0},                // the clock set back: nothing, counting restarts
      {110, 2},
  };
  for (const Step& s : steps) {
    ticks = 0;
    AdvanceClock(s.advanceMs);
    DeliverTicks();
    EXPECT_EQ(ticks, s.expected) << "after " << s.advanceMs << " ms";
  }
  UnhookHostHandlers();
}

TEST_F(InterruptTest, TickCounterFollowsTheClock) {
  SetClock(LocalTime{2024, 3, 15, 12, 0, 0, 0, 5}, true);
  EXPECT_EQ(TickCount(), 786520u);  // half of 1573040
  EXPECT_EQ(machine->ReadDword(kBiosData + bda::kTickCount), 786520u);
  SetClock(LocalTime{2024, 3, 15, 23, 59, 59, 99, 5}, true);
  DeliverTicks();
  AdvanceClock(100);
  DeliverTicks();
  EXPECT_LT(TickCount(), 5u);
  EXPECT_EQ(machine->BdaByte(bda::kMidnight), 1);
}

TEST_F(InterruptTest, ProgramEndPutsHookedVectorsBack) {
  int code = RunProgram(
      [](const ProgramArgs&) {
        SetVector(0x1C, RegisterHostHandler([] {}));
        SetVector(0x85, GetVector(0x1C));
        ExitProgram(3);
      },
      {});
  EXPECT_EQ(code, 3);
  EXPECT_EQ(GetVector(0x1C), (FarPtr{kBiosIretOffset, kRomSeg}));
  EXPECT_TRUE(GetVector(0x85).IsNull());
  EXPECT_EQ(machine->Host().ProgramDone.load(), 1u);
  EXPECT_EQ(machine->Host().AttachedPid.load(), 0);
}

}  // namespace
}  // namespace pc
