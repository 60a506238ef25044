// The BIOS keyboard ring: capacity, wrap-around, the producer's overflow queue, the reads.
#include "pc/bios.h"
#include "pc/host_input.h"
#include "machine_fixture.h"

namespace pc {
namespace {

using KeyboardTest = MachineTest;

TEST_F(KeyboardTest, RingHoldsFifteenKeys) {
  for (uint16_t i = 0; i < 15; ++i) EXPECT_TRUE(KeyboardPush(0x1E61 + i)) << i;
  EXPECT_FALSE(KeyboardPush(0x2000));
  EXPECT_EQ(KeyboardPending(), 15);
  EXPECT_EQ(PeekKey(), 0x1E61);
  EXPECT_EQ(ReadKey(), 0x1E61);
  EXPECT_TRUE(KeyboardPush(0x2000));  // one slot free again
  EXPECT_FALSE(KeyboardPush(0x2001));
  KeyboardClear();
  EXPECT_EQ(KeyboardPending(), 0);
  EXPECT_EQ(machine->BdaWord(bda::kKeyboardHead), machine->BdaWord(bda::kKeyboardTail));
}

TEST_F(KeyboardTest, KeysComeOutInOrderAcrossTheWrap) {
  // 7 keys at a time, 10 rounds: head and tail pass the end of the buffer several times.
  uint16_t next = 0;
  uint16_t expected = 0;
  for (int round = 0; round < 10; ++round) {
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(KeyboardPush(next++));
    EXPECT_EQ(KeyboardPending(), 7);
    for (int i = 0; i < 7; ++i) ASSERT_EQ(ReadKey(), expected++);
    uint16_t head = machine->BdaWord(bda::kKeyboardHead);
    EXPECT_GE(head, bda::kKeyboardBuffer);
    EXPECT_LT(head, bda::kKeyboardBufferEnd);
  }
  // The slots are the BIOS data words the ring names.
  KeyboardPush(0xABCD);
  uint16_t slot = machine->BdaWord(bda::kKeyboardHead);
  EXPECT_EQ(machine->BdaWord(slot), 0xABCD);
}

TEST_F(KeyboardTest, FeederKeepsOverflowUntilThereIsRoom) {
  KeyFeeder feeder;
  for (uint16_t i = 0; i < 20; ++i) feeder.Push(i);
  EXPECT_EQ(KeyboardPending(), 15);
  EXPECT_EQ(feeder.Kept(), 5u);
  for (uint16_t i = 0; i < 3; ++i) EXPECT_EQ(ReadKey(), i);
  feeder.Flush();
  EXPECT_EQ(feeder.Kept(), 2u);
  feeder.Push(20);  // behind the kept ones, never ahead of them
  for (uint16_t i = 3; i < 18; ++i) {
    ASSERT_EQ(ReadKey(), i);
    feeder.Flush();
  }
  EXPECT_TRUE(feeder.Empty());
  EXPECT_EQ(ReadKey(), 18);
  EXPECT_EQ(ReadKey(), 19);
  EXPECT_EQ(ReadKey(), 20);
}

TEST_F(KeyboardTest, EveryInputBumpsTheSequence) {
  HostArea& h = machine->Host();
  uint32_t seq = h.InputSeq.load();
  KeyboardPush(1);
  MouseMoved(3, 4);
  MouseButtonsChanged(1);
  WakeProgram();
  EXPECT_EQ(h.InputSeq.load(), seq + 4);
  EXPECT_EQ(h.MouseCell.load(), 3u | 4u << 16);
  EXPECT_EQ(h.MouseButtons.load(), 1u);
  uint32_t mouseSeq = h.MouseSeq.load();
  MouseReport(9, 2, 6);
  EXPECT_EQ(h.MouseSeq.load(), mouseSeq + 1);  // one report, not two
  EXPECT_EQ(h.MouseCell.load(), 9u | 2u << 16);
  EXPECT_EQ(h.MouseButtons.load(), 6u);
}

}  // namespace
}  // namespace pc
