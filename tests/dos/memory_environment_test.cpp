// Memory blocks in the machine's arena, the environment block, and DOS packed dates.
#include "pc/clock.h"
#include "tests/dos/dos_fixture.h"

namespace kl_dos_test {
namespace {

using pc::dos::Error;

class DosMemory : public DosTest {};

// An empty arena is one free block, and the MCB in front of it takes one paragraph of the span.
constexpr uint16_t kArenaParagraphs = pc::kArenaEndSeg - pc::kArenaFirstSeg - 1;

TEST_F(DosMemory, BlocksComeFromTheArenaUntilItIsExhausted) {
  EXPECT_EQ(pc::dos::LargestFreeBlock(), kArenaParagraphs);
  const auto a = pc::dos::AllocateMemory(0x100);
  const auto b = pc::dos::AllocateMemory(0x1000);
  ASSERT_TRUE(a.Ok());
  ASSERT_TRUE(b.Ok());
  EXPECT_EQ(a.Value, pc::kArenaFirstSeg + 1);
  // The next MCB lies straight after the 0x100 paragraphs of the first block, so the second block
  // starts 0x101 above it.
  EXPECT_EQ(b.Value, a.Value + 0x100 + 1);
  // The MCB before a block: 'M', the owner, the size.
  const uint8_t* mcb = machine_->Memory() + (a.Value - 1) * 16;
  EXPECT_EQ(mcb[0], 'M');
  EXPECT_EQ(mcb[1] | mcb[2] << 8, pc::dos::MemoryOwner());
  EXPECT_EQ(mcb[3] | mcb[4] << 8, 0x100);

  const uint16_t rest = pc::dos::LargestFreeBlock();
  // Each allocation costs its size and one paragraph for an MCB, here 0x1102 paragraphs in all.
  EXPECT_EQ(rest, kArenaParagraphs - 0x100 - 1 - 0x1000 - 1);
  const auto tooMuch = pc::dos::AllocateMemory(rest + 1);
  EXPECT_EQ(tooMuch.Err, Error::NotEnoughMemory);
  EXPECT_EQ(tooMuch.Value, rest);  // the largest block there is
  const auto all = pc::dos::AllocateMemory(rest);
  ASSERT_TRUE(all.Ok());
  // The last block took exactly what was left, so not even one paragraph and its MCB fit.
  EXPECT_EQ(pc::dos::AllocateMemory(1).Err, Error::NotEnoughMemory);

  // Freeing by segment; a freed hole is reused, and neighbours join again.
  EXPECT_EQ(pc::dos::FreeMemory(a.Value), Error::None);
  EXPECT_EQ(pc::dos::FreeMemory(a.Value), Error::InvalidBlock);
  EXPECT_EQ(pc::dos::FreeMemory(a.Value + 1), Error::InvalidBlock);
  // The hole holds 0x100 paragraphs and the request is cut from its start, which gives the same
  // segment again.
  EXPECT_EQ(pc::dos::AllocateMemory(0x80).Value, a.Value);
  EXPECT_EQ(pc::dos::FreeMemory(a.Value), Error::None);
  EXPECT_EQ(pc::dos::FreeMemory(b.Value), Error::None);
  // The last block is still held, so the largest hole is the two freed neighbours plus the MCB
  // between them, 0x1101 paragraphs.
  EXPECT_EQ(pc::dos::LargestFreeBlock(), 0x100 + 1 + 0x1000);
  EXPECT_EQ(pc::dos::FreeMemory(all.Value), Error::None);
  EXPECT_EQ(pc::dos::LargestFreeBlock(), kArenaParagraphs);
}

TEST_F(DosMemory, AnOwnersBlocksAreFreedTogetherAndADamagedChainIsReported) {
  const auto a = pc::dos::AllocateMemory(10);
  const auto b = pc::dos::AllocateMemory(20);
  ASSERT_TRUE(a.Ok() && b.Ok());
  pc::dos::FreeMemoryOf(pc::dos::MemoryOwner());
  EXPECT_EQ(pc::dos::LargestFreeBlock(), kArenaParagraphs);

  // A program (another process on the same machine) ends without freeing its block.
  const pid_t child = fork();
  // The child leaves by _exit so that it runs none of the test program's own exit handlers.
  if (child == 0) _exit(pc::dos::AllocateMemory(0x200).Ok() ? 0 : 1);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(pc::dos::LargestFreeBlock(), kArenaParagraphs - 0x200 - 1);
  pc::dos::FreeMemoryOf(pc::dos::MemoryOwnerOf(child));
  EXPECT_EQ(pc::dos::LargestFreeBlock(), kArenaParagraphs);

  const auto c = pc::dos::AllocateMemory(10);
  const auto d = pc::dos::AllocateMemory(10);
  // The later block is damaged first: freeing the earlier one must fail although its own MCB is
  // still intact.
  for (const uint16_t seg : {d.Value, c.Value}) {
    machine_->Memory()[(seg - 1) * 16] = 'X';  // a program wrote over an MCB
    EXPECT_EQ(pc::dos::AllocateMemory(1).Err, Error::ArenaTrashed);
    EXPECT_EQ(pc::dos::FreeMemory(c.Value), Error::ArenaTrashed);
  }
}

TEST_F(DosMemory, EnvironmentHoldsNameValuePairs) {
  EXPECT_TRUE(pc::dos::SetEnv("TEMP", "D:\\TMP\\"));
  EXPECT_TRUE(pc::dos::SetEnv("PATH", "C:\\BIN"));
  EXPECT_EQ(pc::dos::GetEnv("TEMP").value_or(""), "D:\\TMP\\");
  EXPECT_EQ(pc::dos::GetEnv("temp").value_or(""), "D:\\TMP\\");
  // The whole name must match; a prefix finds nothing.
  EXPECT_FALSE(pc::dos::GetEnv("TEM").has_value());
  EXPECT_TRUE(pc::dos::SetEnv("TEMP", "E:\\"));
  EXPECT_EQ(pc::dos::GetEnv("TEMP").value_or(""), "E:\\");
  // The block as DOS lays it out.
  const std::string block(machine_->Host().Environment, 21);
  // TEMP was set first but now follows PATH, as replacing a value moves the entry to the end. The
  // explicit length keeps the embedded NULs: 11 + 1 bytes for PATH and 8 + 1 for TEMP make 21.
  EXPECT_EQ(block, std::string("PATH=C:\\BIN\0TEMP=E:\\\0\0", 21));
  // Setting an empty value removes the variable.
  EXPECT_TRUE(pc::dos::SetEnv("PATH", ""));
  EXPECT_FALSE(pc::dos::GetEnv("PATH").has_value());
  EXPECT_FALSE(pc::dos::SetEnv("A=B", "x"));
  EXPECT_FALSE(pc::dos::SetEnv("", "x"));
  EXPECT_FALSE(pc::dos::SetEnv("BIG", std::string(pc::kDosEnvironmentBytes, 'x')));
  // The refused calls leave the earlier value as it was.
  EXPECT_EQ(pc::dos::GetEnv("TEMP").value_or(""), "E:\\");
}

TEST_F(DosMemory, TimeAndDateComeFromTheMachinesClock) {
  pc::LocalTime t;
  t.Year = 2024;
  t.Month = 2;
  t.Day = 29;
  t.Hour = 9;
  t.Minute = 5;
  t.Second = 7;
  t.Hundredths = 50;
  pc::SetClock(t, true);
  // Both are read before the clock is reset, while it still holds the time set above.
  const auto time = pc::dos::GetTime();
  const auto date = pc::dos::GetDate();
  pc::ResetClock();
  EXPECT_EQ(time.Hour, 9);
  EXPECT_EQ(time.Minute, 5);
  EXPECT_EQ(time.Second, 7);
  EXPECT_EQ(time.Hundredths, 50);
  EXPECT_EQ(date.Year, 2024);
  EXPECT_EQ(date.Month, 2);
  EXPECT_EQ(date.Day, 29);
  EXPECT_EQ(date.DayOfWeek, 4);  // a Thursday
}

TEST(DosDates, PackedDatesRoundTripAndStayInRange) {
  tm t{};
  t.tm_year = 1999 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 31;
  t.tm_hour = 23;
  t.tm_min = 59;
  t.tm_sec = 58;
  // A negative value lets mktime work out whether summer time applies.
  t.tm_isdst = -1;
  const time_t when = mktime(&t);
  const uint32_t packed = pc::dos::PackDateTime(when);
  EXPECT_EQ(packed >> 16, (19u << 9) | (12u << 5) | 31u);
  // Seconds are stored in units of two, so 58 becomes 29; an even second survives the round trip
  // below.
  EXPECT_EQ(packed & 0xFFFF, (23u << 11) | (59u << 5) | 29u);
  EXPECT_EQ(pc::dos::UnpackDateTime(packed), when);
  EXPECT_EQ(pc::dos::PackDateTime(0), (1u << 5 | 1u) << 16);  // before 1980: its first day
  EXPECT_EQ(pc::dos::PackDateTime(-100000), (1u << 5 | 1u) << 16);
  // The year sits in the top seven bits, counted from 1980, so it stops at 127, the year 2107.
  EXPECT_EQ(pc::dos::PackDateTime(int64_t{1} << 40) >> 25, 127u);  // far future: the last year
}

}  // namespace
}  // namespace kl_dos_test
