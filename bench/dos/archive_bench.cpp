// Archives against bsdtar, on one tar.gz of 10,000 entries (100 directories of 99 files of 1 to
// 8 KiB, text that compresses as source code does): entering it with Enter in the panel program
// (its index made, its root listed) against `bsdtar -tvf` (which reads the same stream through),
// and F5 of all of it out to a host directory against `bsdtar -xf` into the same disk. Five
// samples of each, the two sides taking turns; medians with min..max.
// Usage: dos_archive_bench [ENTRIES] [SAMPLES]   (KL_BENCH_FILES sets the entries too)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/tool_run.h"
#include "pc/dos/volume.h"
#include "tests/fileops/fixture.h"

using namespace fotest;
using namespace kl_bench;

namespace {

struct Samples {
  std::vector<double> Values;
  double Median() const {
    std::vector<double> v = Values;
    std::sort(v.begin(), v.end());
    return v[(v.size() - 1) / 2];
  }
  double Min() const { return *std::min_element(Values.begin(), Values.end()); }
  double Max() const { return *std::max_element(Values.begin(), Values.end()); }
};

void Report(const char* what, const Samples& kl, const char* peer, const Samples& other) {
  std::printf("%s: KL %.3f s (%.3f..%.3f), %s %.3f s (%.3f..%.3f), ratio %.2f\n", what, kl.Median(), kl.Min(),
              kl.Max(), peer, other.Median(), other.Min(), other.Max(), kl.Median() / other.Median());
  std::printf("RESULT %s | %.3f s | %s | %.3f s | %.2f\n", what, kl.Median(), peer, other.Median(),
              kl.Median() / other.Median());
}

// The samples of every row.
struct ArchiveRows {
  Samples EnterKl, EnterPeer, CopyKl, CopyPeer, HostKl;
};

// The tar.gz of `dirs` directories of 99 source files, made by bsdtar at root/src.tgz; the tree
// it was made of is removed.
bool MakeSourceArchive(FileOpsPc& pc, const fs::path& root, long dirs) {
  std::string text;
  for (int i = 0; text.size() < 8192; ++i)
    text += "  for (size_t i = " + std::to_string(i) + "; i < count; ++i) total += values[i] * " +
            std::to_string(i % 7) + ";\n";
  for (long d = 0; d < dirs; ++d) {
    const fs::path dir = pc.Root().Dir("tree/part" + std::to_string(d));
    for (long f = 0; f < 99; ++f) {
      FILE* out = std::fopen((dir / ("source_file_" + std::to_string(f) + ".cpp")).c_str(), "wb");
      if (!out) return false;
      const size_t size = 1024 + static_cast<size_t>((d * 99 + f) * 2654435761u % 7168);
      std::fwrite(text.data(), 1, size, out);
      std::fclose(out);
    }
  }
  if (Tool({"bsdtar", "-czf", (root / "src.tgz").string(), "-C", root.string(), "tree"}) < 0) return false;
  fs::remove_all(root / "tree");
  return true;
}

// One sample of entering the archive against bsdtar -tvf; the cursor is on the archive.
bool TimeEnter(FileOpsPc& pc, const fs::path& root, ArchiveRows& rows) {
  rows.EnterPeer.Values.push_back(Tool({"bsdtar", "-tvf", (root / "src.tgz").string()}));
  // A fresh index each time, as in a new session: none kept in the process nor left in TEMP.
  pc::dos::ForgetVolumes();
  for (const auto& kept : fs::directory_iterator(pc.TempHost()))
    if (kept.path().filename().string().rfind("archive-", 0) == 0) fs::remove(kept.path());
  const auto begin = Clock::now();
  pc.Keys({kEnter});
  if (!pc.Idle(std::chrono::minutes(5)) || pc.Active().Path.Str() != "C:\\SRC.TGZ\\") return false;
  rows.EnterKl.Values.push_back(Seconds(begin));
  return true;
}

// One sample of everything out (the archive's one top directory, F5 to the other panel) against
// bsdtar -xf, the two copies compared; then back out, the cursor on the archive.
bool TimeCopyOut(FileOpsPc& pc, const fs::path& root, ArchiveRows& rows) {
  fs::remove_all(root / "dst/tree");
  fs::remove_all(root / "peer");
  fs::create_directories(root / "peer");
  if (!pc.CursorTo("TREE")) return false;
  Tool({"sync"});
  const auto begin = Clock::now();
  pc.Keys({kF5, kEnter});
  if (!pc.Idle(std::chrono::minutes(20))) return false;
  rows.CopyKl.Values.push_back(Seconds(begin));
  Tool({"sync"});
  rows.CopyPeer.Values.push_back(Tool({"bsdtar", "-xf", (root / "src.tgz").string(), "-C", (root / "peer").string()}));
  if (std::system(("diff -r '" + (root / "peer/tree").string() + "' '" + (root / "dst/tree").string() + "'").c_str()) != 0) {
    std::fprintf(stderr, "the copy differs from what bsdtar extracted\n");
    return false;
  }
  pc.Keys({kHome, kEnter});
  return pc.Idle() && pc.CursorTo("src.tgz");
}

// For comparison, F5 of the same tree out of a host directory (what a copy of that many files
// costs KL without an archive), against the same bsdtar -xf.
bool TimeHostCopy(FileOpsPc& pc, const fs::path& root, int samples, ArchiveRows& rows) {
  if (!pc.CursorTo("PEER")) return false;
  pc.Keys({kEnter});  // into PEER, beside the archive
  if (!pc.Idle() || !pc.CursorTo("TREE")) return false;
  for (int i = 0; i < samples; ++i) {
    fs::remove_all(root / "dst/tree");
    Tool({"sync"});
    const auto begin = Clock::now();
    pc.Keys({kF5, kEnter});
    if (!pc.Idle(std::chrono::minutes(20))) return false;
    rows.HostKl.Values.push_back(Seconds(begin));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("%s; %s\n", PinToBenchCpus().c_str(), LoadText().c_str());
  long entries = 10000;
  if (argc > 1) entries = std::atol(argv[1]);
  else if (const char* v = std::getenv("KL_BENCH_FILES")) entries = std::atol(v);
  const int samples = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  if (std::system("command -v bsdtar >/dev/null 2>&1") != 0) {
    std::printf("SKIP archives: bsdtar (libarchive-tools) is not installed\n");
    return 0;
  }
  FileOpsPc pc;
  const fs::path root = pc.Root().Path();
  const long dirs = std::max(1L, entries / 100);
  if (!MakeSourceArchive(pc, root, dirs)) return 1;
  pc.Root().Dir("dst");
  if (!pc.Start("C:\\", "C:\\DST\\") || !pc.CursorTo("src.tgz")) return 1;

  ArchiveRows rows;
  for (int i = 0; i < samples; ++i)
    if (!TimeEnter(pc, root, rows) || !TimeCopyOut(pc, root, rows)) return 1;
  if (!TimeHostCopy(pc, root, samples, rows)) return 1;
  const std::string n = std::to_string(dirs * 100 + 1);
  Report(("enter a tar.gz of " + n + " entries (Enter / bsdtar -tvf)").c_str(), rows.EnterKl, "bsdtar -tvf",
         rows.EnterPeer);
  Report(("copy all of a tar.gz of " + n + " entries out (F5 / bsdtar -xf)").c_str(), rows.CopyKl, "bsdtar -xf",
         rows.CopyPeer);
  Report(("copy the same " + n + " entries from a host directory (F5 / bsdtar -xf)").c_str(), rows.HostKl,
         "bsdtar -xf", rows.CopyPeer);
  return 0;
}
