// The file commands of the panel program, run by their keys on a headless PC, against the
// system's tools on the same data in the same run: F5 of one large file against cp, F5 of a tree
// of small files against cp -r, Alt-F6 over that tree against du -sb, F8 of it against rm -rf.
// Each line prints both times and their ratio (KL / peer), medians of three rounds in which the
// side that goes first alternates and the disk has settled before each; the large file takes
// five rounds and prints median and range. The whole benchmark, KL's threads and every peer
// tool, runs pinned to the same processors (KL_BENCH_CPUS, taskset's list form, else the last
// two). Nothing is asserted.
// Usage: fileops_bench [FILE_MIB] [FILES]   (defaults 1024 and 20000; KL_BENCH_FILE_MIB and
// KL_BENCH_FILES set them too, so CI can run it small)
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/tool_run.h"
#include "tests/fileops/fixture.h"

namespace fs = std::filesystem;
using namespace fotest;
using namespace kl_bench;

namespace {

long Setting(int argc, char** argv, int index, const char* env, long fallback) {
  if (argc > index) return std::atol(argv[index]);
  if (const char* v = std::getenv(env)) return std::atol(v);
  return fallback;
}

void WriteBigFile(const fs::path& p, long mib) {
  std::vector<char> block(1 << 20);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31 + 7);
  FILE* out = std::fopen(p.c_str(), "wb");
  if (!out) std::exit(1);
  for (long i = 0; i < mib; ++i) std::fwrite(block.data(), 1, block.size(), out);
  std::fclose(out);
}

// FILES files of 1 KiB, 100 to a directory.
void WriteTree(const fs::path& root, long files) {
  std::vector<char> data(1024, 'k');
  for (long i = 0; i < files; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "D%04ld/F%05ld.TXT", i / 100, i);
    fs::path p = root / name;
    if (i % 100 == 0) fs::create_directories(p.parent_path());
    FILE* out = std::fopen(p.c_str(), "wb");
    if (!out) std::exit(1);
    std::fwrite(data.data(), 1, data.size(), out);
    std::fclose(out);
  }
}


// Runs keys in the program and waits (up to ten minutes) until it sits idle again.
double Keys(FileOpsPc& pc, std::initializer_list<uint16_t> keys) {
  const auto begin = Clock::now();
  pc.Keys(keys);
  if (!pc.Idle(std::chrono::minutes(10))) {
    std::fprintf(stderr, "the program did not come back\n");
    std::exit(1);
  }
  return Seconds(begin);
}

// The machine's load averages (1, 5, 15 minutes).
std::string LoadAverages() {
  char text[64] = {};
  FILE* in = std::fopen("/proc/loadavg", "r");
  if (in) {
    if (!std::fgets(text, sizeof text, in)) text[0] = 0;
    std::fclose(in);
  }
  std::string s(text);
  for (int i = 0, at = 0; at < static_cast<int>(s.size()); ++at)
    if (s[at] == ' ' && ++i == 3) return s.substr(0, at);
  return s;
}

// Both sides start from the same state: the dirty pages of the run before written out, so
// neither pays for the other's writes.
void Settle() { ::sync(); }

constexpr int kRounds = 5;
constexpr int kFileRounds = 5;

// "median (min..max)" of seconds or of ratios.
std::string MedianRange(std::vector<double> v, const char* unit) {
  std::sort(v.begin(), v.end());
  char text[96];
  std::snprintf(text, sizeof text, "%.3f%s (%.3f..%.3f)", v[v.size() / 2], unit, v.front(), v.back());
  return text;
}

// One row: medians with min..max of KL's and the peer's rounds and of the rounds' ratios.
void Report(const char* what, const std::vector<double>& kl, const std::vector<double>& peer,
            const char* peerName) {
  std::vector<double> ratios;
  for (size_t i = 0; i < kl.size() && i < peer.size(); ++i) ratios.push_back(kl[i] / peer[i]);
  std::printf("RESULT %s | %s | %s | %s | %s\n", what, MedianRange(kl, " s").c_str(), peerName,
              MedianRange(peer, " s").c_str(), MedianRange(ratios, "").c_str());
}

// The rows, each KL's keys against its peer in interleaved rounds, the side that goes first
// alternating. False when KL's side did not do what it was asked.

// F5 of the large file against cp.
bool CopyLargeFile(FileOpsPc& pc, const fs::path& root) {
  std::vector<double> cp, klCopy;
  for (int round = 0; round < kFileRounds; ++round) {
    for (int side = 0; side < 2; ++side) {
      Settle();
      if ((side + round) % 2 == 0) {
        cp.push_back(Tool({"cp", (root / "SRC/big.bin").string(), (root / "PEER/big.bin").string()}));
      } else {
        klCopy.push_back(Keys(pc, {kF5, kEnter}));
        if (fs::file_size(root / "DST/big.bin") != fs::file_size(root / "SRC/big.bin")) return false;
      }
    }
    fs::remove(root / "DST/big.bin");
    fs::remove(root / "PEER/big.bin");
  }
  Report("copy one large file (F5 / cp)", klCopy, cp, "cp");
  return true;
}

// F5 of the tree against cp -r; the last round's copies stay for the rows after it.
bool CopyTree(FileOpsPc& pc, const fs::path& root) {
  if (!pc.CursorTo("TREE")) return false;
  std::vector<double> cpr, klTree;
  for (int round = 0; round < kRounds; ++round) {
    for (int side = 0; side < 2; ++side) {
      Settle();
      if ((side + round) % 2 == 0)
        cpr.push_back(Tool({"cp", "-r", (root / "SRC/TREE").string(), (root / "PEER/TREE").string()}));
      else
        klTree.push_back(Keys(pc, {kF5, kEnter}));
    }
    if (round + 1 < kRounds) {
      Tool({"rm", "-rf", (root / "DST/TREE").string(), (root / "PEER/TREE").string()});
    }
  }
  Report("copy a tree (F5 / cp -r)", klTree, cpr, "cp -r");
  return true;
}

// Alt-F6 of the tree against du -sb.
void SizeTree(FileOpsPc& pc, const fs::path& root) {
  std::vector<double> du, klSize;
  for (int round = 0; round < kRounds; ++round) {
    for (int side = 0; side < 2; ++side) {
      if ((side + round) % 2 == 0) du.push_back(Tool({"du", "-sb", (root / "SRC/TREE").string()}));
      else klSize.push_back(Keys(pc, {kAltF6}));
    }
  }
  Report("size of the tree (Alt-F6 / du -sb)", klSize, du, "du -sb");
}

// F8 of the tree copied to DST against rm -rf of the peer's copy.
bool DeleteTree(FileOpsPc& pc, const fs::path& root) {
  // The copy in DST is deleted from the right panel; each round deletes fresh copies.
  Keys(pc, {kTab});
  std::vector<double> rm, klDelete;
  for (int round = 0; round < kRounds; ++round) {
    if (round > 0) {
      Tool({"cp", "-r", (root / "SRC/TREE").string(), (root / "PEER/TREE").string()});
      Tool({"cp", "-r", (root / "SRC/TREE").string(), (root / "DST/TREE").string()});
      Keys(pc, {0x1312});  // Ctrl-R: the panel reads its directory again
    }
    if (!pc.CursorTo("TREE")) return false;
    // No settling here: removing files whose blocks were just written out waits on the disk's
    // journal, which would measure the disk rather than either side.
    for (int side = 0; side < 2; ++side) {
      if ((side + round) % 2 == 0) {
        rm.push_back(Tool({"rm", "-rf", (root / "PEER/TREE").string()}));
      } else {
        klDelete.push_back(Keys(pc, {kF8, kEnter}));
        if (fs::exists(root / "DST/TREE")) return false;
      }
    }
  }
  Report("delete the tree (F8 / rm -rf)", klDelete, rm, "rm -rf");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const long mib = Setting(argc, argv, 1, "KL_BENCH_FILE_MIB", 1024);
  const long files = Setting(argc, argv, 2, "KL_BENCH_FILES", 20000);
  const std::string pinned = kl_bench::PinToBenchCpus();  // before the program's thread starts
  FileOpsPc pc;
  const fs::path root = pc.Root().Path();
  WriteBigFile(pc.Root().Dir("SRC") / "big.bin", mib);
  WriteTree(pc.Root().Dir("SRC/TREE"), files);
  pc.Root().Dir("DST");
  pc.Root().Dir("PEER");
  Tool({"cat", (root / "SRC/big.bin").string()});  // both sides read a file the cache holds
  if (!pc.Start("C:\\SRC\\", "C:\\DST\\") || !pc.CursorTo("big.bin")) return 1;

  std::printf("file %ld MiB, tree of %ld files of 1 KiB; median with min..max of %d rounds (the file %d), the "
              "side that goes first alternating; %s; load %s\n", mib, files, kRounds, kFileRounds,
              pinned.c_str(), LoadAverages().c_str());
  if (!CopyLargeFile(pc, root) || !CopyTree(pc, root)) return 1;
  SizeTree(pc, root);
  return DeleteTree(pc, root) ? 0 : 1;
}
