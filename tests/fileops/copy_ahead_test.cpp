// Small files copied ahead of the copy window on worker threads: each is named only when whole;
// what the workers may not copy (a large file, a name that already stands in the target) is left
// to the window untouched; and stopping them early leaves nothing half-made behind.
#include "fileops/copy_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "tests/scratch_dir.h"

namespace {

namespace dos = pc::dos;
namespace fs = std::filesystem;
using fileops::CopyAhead;

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class CopyAheadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_ = pc::Machine::CreatePrivate();
    pc::SetCurrentMachine(machine_.get());
    dos::ResetProcessState();
    ASSERT_TRUE(dos::InitDrives("C=" + root_.Path().string()));
    fs::create_directories(root_.Path() / "dst");
    for (int i = 0; i < 40; ++i) names_.push_back("f" + std::to_string(i) + ".dat");
    for (size_t i = 0; i < names_.size(); ++i) root_.File("src/" + names_[i], 100 + i * 37);
  }
  dos::TreeDir Open(const char* dosPath) {
    auto dir = dos::OpenTreeDir(dosPath);
    EXPECT_TRUE(dir.Ok());
    return std::move(dir.Value);
  }
  void TearDown() override { dos::ResetProcessState(); }
  std::unique_ptr<pc::Machine> machine_;
  testdirs::ScratchDir root_;
  std::vector<std::string> names_;
};

TEST_F(CopyAheadTest, FilesAreCopiedWholeAndWhatNeedsTheWindowIsLeftUntouched) {
  root_.File("src/big.bin", (1 << 20) + 1);
  root_.File("dst/f7.dat", 3);  // stands already: the window asks about it
  names_.insert(names_.begin() + 5, "big.bin");
  const dos::TreeDir from = Open("C:\\SRC"), to = Open("C:\\DST");
  {
    CopyAhead ahead(from, to, names_);
    for (size_t i = 0; i < names_.size(); ++i) {
      CopyAhead::Copied copied;
      CopyAhead::Outcome outcome;
      while ((outcome = ahead.Take(i, 50, copied)) == CopyAhead::Outcome::Waiting) {
      }
      const bool left = names_[i] == "big.bin" || names_[i] == "f7.dat";
      EXPECT_EQ(outcome, left ? CopyAhead::Outcome::Left : CopyAhead::Outcome::Copied) << names_[i];
      if (!left) {
        EXPECT_EQ(copied.Size, fs::file_size(root_.Path() / "src" / names_[i]));
      }
    }
  }
  for (const std::string& name : names_) {
    if (name != "big.bin" && name != "f7.dat") {
      EXPECT_EQ(Read(root_.Path() / "dst" / name), Read(root_.Path() / "src" / name)) << name;
    }
  }
  EXPECT_EQ(fs::file_size(root_.Path() / "dst/f7.dat"), 3u);  // the existing one as it was
  EXPECT_FALSE(fs::exists(root_.Path() / "dst/big.bin"));
  EXPECT_EQ(Names(root_.Path() / "dst").size(), names_.size() - 1);  // no staging, no temporaries
}

TEST_F(CopyAheadTest, StoppedEarlyItLeavesOnlyWholeNamedFiles) {
  const dos::TreeDir from = Open("C:\\SRC"), to = Open("C:\\DST");
  {
    CopyAhead ahead(from, to, names_);
    CopyAhead::Copied copied;
    while (ahead.Take(0, 50, copied) == CopyAhead::Outcome::Waiting) {
    }
  }
  const std::vector<std::string> made = Names(root_.Path() / "dst");
  EXPECT_GE(made.size(), 1u);
  EXPECT_LT(made.size(), names_.size());  // the workers went no further than allowed
  for (const std::string& name : made) {
    EXPECT_FALSE(dos::IsCopyTemporaryName(name)) << name;
    EXPECT_EQ(Read(root_.Path() / "dst" / name), Read(root_.Path() / "src" / name)) << name;
  }
}

}  // namespace
