// Loading the CD-audio module into the machine's memory and calling it: the block it takes, the
// registers each call passes (through the recording module), and the failures that leave nothing
// behind.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cdplayer/cd_module.h"
#include "pc/dos/dos.h"
#include "pc/testing/headless.h"

namespace fs = std::filesystem;

namespace {

// Runs the module loader against a temporary directory mapped as drive H:. The recording module
// writes each call with its registers to the log named by KL_CD_RECORD, and the tests compare the
// whole log, so a missing, extra or reordered call fails them. Memory is checked through
// LargestFreeBlock before and after. Each test starts without a module file and installs one
// itself if it needs it.
class CdModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's directory.
    home_ = fs::temp_directory_path() / ("kl-cdhome-" + std::to_string(getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_);
    log_ = home_ / "calls.log";
    setenv("KL_CD_RECORD", log_.c_str(), 1);
    ASSERT_TRUE(pc::dos::MapDrive('H', home_.string()));
    pc::dos::ResetProcessState();
    // The module state is shared by the whole process, so a previous test's values are wiped here.
    cdplayer::Module() = cdplayer::CdModuleState{};
  }
  void TearDown() override {
    // Also covers tests that load the module and do not release it, or stop early at a failed
    // assertion.
    cdplayer::CdRelease();
    unsetenv("KL_CD_RECORD");
    unsetenv("KL_CD_INIT");
    fs::remove_all(home_);
  }
  void InstallRecordingModule() {
    fs::copy_file(KL_HOME "/modules/trakcd-record.com", home_ / "trakcd.com");
  }
  std::string Calls() const {
    // Before the first call there may be no log; the stream then yields nothing and the result is
    // an empty string.
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  pc::testing::HeadlessPc pc_;
  fs::path home_;
  fs::path log_;
};

TEST_F(CdModuleTest, LoadTakesABlockOfTheFileSizeAndCallsPassTheRegisters) {
  InstallRecordingModule();
  const uint16_t freeBefore = pc::dos::LargestFreeBlock();
  const auto size = fs::file_size(home_ / "trakcd.com");
  ASSERT_TRUE(cdplayer::CdLoadModule("H:\\"));
  const auto& m = cdplayer::Module();
  EXPECT_TRUE(m.Loaded);
  // The file's bytes are in the block, at offset 100h of CdModuleSeg.
  uint8_t head[4] = {};
  pc::M().Read(pc::Linear(m.CdModuleSeg, 0x100), head, 4);
  // The literal is split because E is a hex digit and would otherwise be read as part of the \x
  // escape.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(head), 4), "\x7f" "ELF");
  // DOS counts memory in paragraphs of 16 bytes: a 20000-byte file must take at least 1250 + 1 of
  // them.
  EXPECT_LE(pc::dos::LargestFreeBlock(), freeBefore - size / 16 - 1);

  EXPECT_TRUE(cdplayer::CdInit());
  cdplayer::CdPlay(7, false, false);
  cdplayer::CdSkip(10);
  // The step travels as one byte, so -10 arrives as 256 - 10 = 246, the 00f6 in the log.
  cdplayer::CdSkip(-10);
  // The answer comes back in the carry flag: the log shows carry=1 for not playing.
  EXPECT_FALSE(cdplayer::CdIsPlaying());
  cdplayer::CdPause();
  cdplayer::CdResume();
  cdplayer::CdStop();
  EXPECT_EQ(Calls(),
            "init ax=0000 cx=0000 carry=0\n"
            "play ax=0007 cx=0000 carry=0\n"
            "skip ax=000a cx=0000 carry=0\n"
            "skip ax=00f6 cx=0000 carry=0\n"
            "playing ax=0000 cx=0000 carry=1\n"
            "pause ax=0000 cx=0000 carry=0\n"
            "resume ax=0000 cx=0000 carry=0\n"
            "stop ax=0000 cx=0000 carry=0\n");

  cdplayer::CdRelease();
  EXPECT_FALSE(cdplayer::Module().Loaded);
  EXPECT_EQ(pc::dos::LargestFreeBlock(), freeBefore);
}

TEST_F(CdModuleTest, PlayModeAndFlagsReachAhAndCx) {
  InstallRecordingModule();
  ASSERT_TRUE(cdplayer::CdLoadModule("H:\\"));
  cdplayer::Module().CdPlayMode = 3;
  cdplayer::CdPlay(2, true, true);
  // The low byte of ax is track 2. The high byte and cx, both zero in the plain call of the first
  // test, now carry the mode and the flags.
  EXPECT_EQ(Calls(), "play ax=0102 cx=0007 carry=0\n");
}

TEST_F(CdModuleTest, MissingModuleFailsWithoutTakingMemory) {
  const uint16_t freeBefore = pc::dos::LargestFreeBlock();
  EXPECT_FALSE(cdplayer::CdLoadModule("H:\\"));
  EXPECT_FALSE(cdplayer::Module().Loaded);
  EXPECT_EQ(pc::dos::LargestFreeBlock(), freeBefore);
}

TEST_F(CdModuleTest, RefusedMemoryBlockFailsTheLoad) {
  InstallRecordingModule();
  // Takes the largest block first, so the loader's own request has to be refused. CdRelease knows
  // nothing of this block, so the test frees it.
  const auto hog = pc::dos::AllocateMemory(pc::dos::LargestFreeBlock());
  ASSERT_TRUE(hog.Ok());
  EXPECT_FALSE(cdplayer::CdLoadModule("H:\\"));
  EXPECT_FALSE(cdplayer::Module().Loaded);
  pc::dos::FreeMemory(hog.Value);
}

TEST_F(CdModuleTest, AFileThatIsNoModuleFailsAndGivesItsBlockBack) {
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // load reads it.
  std::ofstream(home_ / "trakcd.com") << "not a module";
  const uint16_t freeBefore = pc::dos::LargestFreeBlock();
  EXPECT_FALSE(cdplayer::CdLoadModule("H:\\"));
  EXPECT_EQ(pc::dos::LargestFreeBlock(), freeBefore);
}

}  // namespace
