// A restart of the panel program in mode 2, as after every command: the state file read, two
// directories of 2849 entries read, sorted and drawn, until the program waits for a key. Against
// `ls -f` and `find -printf '%s %T@\n'` of the same two directories, measured in the same run;
// printed as ratios.
// Usage: panels_restart_bench [ROUNDS]
#include <filesystem>
#include <optional>
#include <string>

#include "bench/panels/bench_common.h"
#include "pc/dos/dos.h"
#include "pc/testing/headless.h"
#include "shell/startup.h"

using namespace panels_bench;

namespace {

// What the panel program finds in a new process: drive C: over the scratch root, TEMP, nothing
// of DOS's listings cached, the home directory in the launcher block at seg.
void PrepareProcess(pc::testing::HeadlessPc& pc, const std::string& root, uint16_t seg) {
  pc::dos::InitDrives("C=" + root);
  pc::dos::SetEnv("TEMP", "C:\\TMP");
  pc::dos::ResetProcessState();
  const std::string home = "C:\\";
  pc.Machine().WriteByte(pc::Linear(seg, 94), static_cast<uint8_t>(home.size()));
  pc.Machine().Write(pc::Linear(seg, 95), home.data(), home.size());
}

// The first start: fresh in LEFT, the right panel put into RIGHT, then a hand-off, which leaves
// the state file every later round restarts from.
void LeaveStateFile(pc::testing::HeadlessPc& pc, uint16_t seg) {
  pc::dos::ChangeDirectory("C:\\LEFT");
  pc.Start(shell::KlPanelMain, {"1", std::to_string(seg), "0"});
  pc.WaitIdle();
  pc.Key(0x0F09);  // Tab
  pc.WaitIdle();
  pc::dos::ChangeDirectory("C:\\RIGHT");
  pc.Key(0x1312);  // Ctrl-R: the right panel reads RIGHT
  pc.Key(0x0F09);
  pc.Key(0x6C00);  // Alt-F5: the hand-off writes the state file
  pc.WaitExit();
}

// One restart in mode 2 until the program waits for a key, in ms; nothing when it never does.
std::optional<double> TimedRestart(pc::testing::HeadlessPc& pc, uint16_t seg) {
  pc::dos::ChangeDirectory("C:\\LEFT");
  const auto begin = Clock::now();
  pc.Start(shell::KlPanelMain, {"2", std::to_string(seg), "0"});
  if (!pc.WaitIdle()) return std::nullopt;
  const double ms = MsSince(begin);
  pc.Key(0x6C00);
  pc.WaitExit();
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  // KL and its peers on the same processors; the load says how busy the machine was.
  std::printf("%s; %s\n", kl_bench::PinToBenchCpus().c_str(), kl_bench::LoadText().c_str());
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const std::string root = MakeTemp();
  std::filesystem::create_directories(root + "/left");
  std::filesystem::create_directories(root + "/right");
  std::filesystem::create_directories(root + "/tmp");
  FillDirectory(root + "/left");
  FillDirectory(root + "/right");

  const uint16_t seg = 0x9000;
  double panelMs = 0;
  for (int round = 0; round <= rounds; ++round) {
    pc::testing::HeadlessPc pc;
    PrepareProcess(pc, root, seg);
    if (round == 0) {
      LeaveStateFile(pc, seg);
      continue;
    }
    const std::optional<double> ms = TimedRestart(pc, seg);
    if (!ms) {
      std::fprintf(stderr, "the panel program did not become idle\n");
      return 1;
    }
    panelMs += *ms;
  }
  panelMs /= rounds;

  const auto begin = Clock::now();
  for (int round = 0; round < rounds; ++round) Ls({root + "/left", root + "/right"});
  const double lsMs = MsSince(begin) / rounds;

  std::printf("restart in mode 2, 2 x 2849 entries: %.2f ms\n", panelMs);
  std::printf("ls -f of both directories:           %.2f ms\n", lsMs);
  std::printf("ratio (restart / ls -f):             %.2f\n", panelMs / lsMs);
  const auto findBegin = Clock::now();
  for (int round = 0; round < rounds; ++round) FindPrintf({root + "/left", root + "/right"});
  const double findMs = MsSince(findBegin) / rounds;
  std::printf("RESULT panel restart in mode 2, 2 x 2849 entries, in-process | %.2f ms | find -printf "
              "of both | %.2f ms | %.2f\n", panelMs, findMs, panelMs / findMs);
  std::filesystem::remove_all(root);
  return 0;
}
