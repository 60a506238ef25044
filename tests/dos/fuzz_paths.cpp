// Fuzz target for name conversion and path resolution. From one input it takes a list of host
// names (one per line) and DOS paths and patterns (the whole input and each line), and checks:
// every DOS name obeys the naming rules and is unique in its directory; no resolved path leaves
// its drive's root through ".."; the current directory stays within its 78 characters; nothing
// crashes. Lines starting with + - # > * change a scratch directory (create, delete, make
// directory, rename "A>B", a host file of any name; at most 8 an input, on the directory emptied
// first); after them this process's cached listing must equal a fresh one, and the whole input
// is resolved as a path. The fixture drive, made once (in /dev/shm where there is one), holds a
// few directories, aliased names and links.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pc/codepage.h"
#include "pc/dos/dos.h"
#include "pc/dos/names.h"
#include "pc/machine.h"

namespace {

std::unique_ptr<pc::Machine> machine;
std::string root;

void Check(bool ok, const char* what, std::string_view detail) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_paths: %s: [%.*s]\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// The fixture lives in memory (/dev/shm) where there is such a file system: each run creates and
// removes files, which costs a disk file system far more.
void MakeFixture() {
  std::string tmpl = access("/dev/shm", W_OK) == 0 ? "/dev/shm/kl_fuzz_paths_XXXXXX" : "/tmp/kl_fuzz_paths_XXXXXX";
  if (!mkdtemp(tmpl.data())) std::abort();
  char real[4096];
  if (!realpath(tmpl.c_str(), real)) std::abort();
  root = real;
  for (const char* dir : {"/work", "/work/sub", "/Long Name Dir", "/.hidden", "/work/sub/deep", "/scratch"}) {
    mkdir((root + dir).c_str(), 0755);
  }
  for (const char* file : {"/work/a.txt", "/work/Readme.TXT", "/work/readme.txt", "/x;rm -rf", "/čaj.txt"}) {
    std::ofstream(root + file) << "x";
  }
  symlink("..", (root + "/work/up").c_str());
  symlink("/", (root + "/rootlink").c_str());
  symlink("sub", (root + "/work/sublink").c_str());
}

// Below the root by its text, with no "." or ".." part that could climb out of it.
bool UnderRoot(const std::string& host) {
  if (host != root && (host.size() <= root.size() || host.compare(0, root.size(), root) != 0 ||
                       host[root.size()] != '/')) {
    return false;
  }
  const std::string rest = host.substr(root.size()) + "/";
  return rest.find("/../") == std::string::npos && rest.find("/./") == std::string::npos &&
         rest.find("//") == std::string::npos;
}

// The characters a DOS name may hold, spelt out apart from the library's own test.
bool Allowed(char c) {
  const auto u = static_cast<uint8_t>(c);
  if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) return true;
  if (c == '_' || c == '-' || c == '~' || c == '!' || c == '.') return true;
  return u >= 0x80 && pc::CodePageIsLetter(u);
}

void CheckNames(const std::vector<std::string>& hostNames) {
  const auto entries = pc::dos::DosNamesOf(hostNames);
  Check(entries.size() == hostNames.size(), "entry count", "");
  std::set<std::string> seen;
  for (const auto& e : entries) {
    if (e.HostName == "." || e.HostName == "..") continue;
    Check(!e.DosName.empty(), "empty DOS name", e.HostName);
    Check(pc::dos::IsValidDosName(e.DosName), "invalid DOS name", e.DosName);
    Check(pc::dos::FoldName(e.DosName) == e.DosName, "DOS name not upper case", e.DosName);
    for (const char c : e.DosName) {
      Check(Allowed(c), "character outside the set", e.DosName);
    }
    Check(seen.insert(e.DosName).second, "duplicate DOS name", e.DosName);
  }
}

void CheckPath(const std::string& path) {
  // Each path is resolved from the same current directory (set again only when a path moved it).
  if (pc::dos::CurrentDosPath() != "D:\\WORK\\SUB") pc::dos::ChangeDirectory("D:\\WORK\\SUB");
  if (const auto host = pc::dos::HostPath(path); host.Ok() && (path.size() < 2 || path[1] != ':' ||
                                                                (path[0] | 0x20) == 'd')) {
    Check(UnderRoot(host.Value), "path left the drive's root", path);
  }
  if (pc::dos::ChangeDirectory(path) == pc::dos::Error::None) {
    const std::string current = pc::dos::CurrentDosPath();
    Check(current.size() <= 78, "current directory too long", current);
    if (current[0] == 'D') Check(UnderRoot(pc::dos::HostPath(current).Value), "current directory outside", path);
  }
  pc::dos::FindRecord rec;
  int budget = 64;
  for (auto e = pc::dos::FindFirst(path, 0x3F, rec); e == pc::dos::Error::None && budget-- > 0;
       e = pc::dos::FindNext(rec)) {
    if (rec.Attr & pc::dos::kVolumeLabel || rec.Name == "." || rec.Name == "..") continue;
    Check(pc::dos::IsValidDosName(rec.Name), "found name invalid", rec.Name);
    for (const char c : rec.Name) Check(Allowed(c), "found name holds a character outside the set", rec.Name);
  }
  pc::dos::PathExists(path);
  if (const auto dos = pc::dos::DosPathOf(root + "/" + pc::CodePageToUtf8(path))) {
    Check(dos->size() <= 255, "DOS form too long", *dos);
  }
}

std::map<std::string, std::string> ScratchListing() {
  std::map<std::string, std::string> out;
  pc::dos::FindRecord rec;
  for (auto e = pc::dos::FindFirst("D:\\SCRATCH\\*.*", 0x37, rec); e == pc::dos::Error::None;
       e = pc::dos::FindNext(rec)) {
    out[rec.Name] = pc::dos::HostPath("D:\\SCRATCH\\" + rec.Name).Value;
  }
  return out;
}

bool IsChange(const std::string& line) {
  return line.size() >= 2 && std::strchr("+-#>*", line[0]) != nullptr;
}

// Every input that changes the scratch directory starts from it empty, so a run depends on its
// own input only (a crash input reproduces alone) and listings stay a few entries long.
bool scratchUsed = false;
void EmptyScratch() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(root + "/scratch", ec))
    std::filesystem::remove_all(entry.path(), ec);
  pc::dos::ResetProcessState();
}

// At most this many changes an input: more find little new and make each run slower.
constexpr int kMaxChanges = 8;

// Makes the changes the input's lines ask for; false when it asks for none.
bool ChangeScratch(const std::string& input, const std::vector<std::string>& lines) {
  int changes = 0;
  for (const auto& line : lines) changes += IsChange(line);
  if (changes == 0) return false;
  if (scratchUsed) EmptyScratch();
  scratchUsed = true;
  changes = 0;
  for (const auto& line : lines) {
    if (!IsChange(line) || ++changes > kMaxChanges) continue;
    const std::string arg = "D:\\SCRATCH\\" + line.substr(1);
    switch (line[0]) {
      case '+':
        if (const auto h = pc::dos::Create(arg, 0); h.Ok()) pc::dos::Close(h.Value);
        break;
      case '-': pc::dos::Delete(arg); break;
      case '#': pc::dos::MakeDirectory(arg); break;
      case '>': {
        const size_t gt = line.find('>', 1);
        if (gt == std::string::npos) continue;
        pc::dos::Rename("D:\\SCRATCH\\" + line.substr(1, gt - 1), "D:\\SCRATCH\\" + line.substr(gt + 1));
        break;
      }
      case '*':
        if (line.find('/') != std::string::npos || line.find('\0') != std::string::npos) continue;
        std::ofstream(root + "/scratch/" + line.substr(1)) << "x";
        break;
    }
  }
  // What this process has cached must be what a fresh look finds.
  const auto cached = ScratchListing();
  pc::dos::ResetProcessState();
  Check(cached == ScratchListing(), "cached listing differs from a fresh one", input);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  machine = pc::Machine::CreatePrivate();
  pc::SetCurrentMachine(machine.get());
  MakeFixture();
  if (!pc::dos::InitDrives("D=" + root + ":FUZZ")) std::abort();
  pc::dos::SelectDrive(3);
  std::atexit([] {
    std::string cmd = "rm -rf '" + root + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", root.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  size_t i = 0;
  while (i <= input.size()) {
    const size_t end = std::min(input.find('\n', i), input.size());
    lines.push_back(input.substr(i, end - i));
    i = end + 1;
  }
  std::vector<std::string> hostNames;
  for (const auto& line : lines) {
    // A host name is never empty and holds neither '/' nor NUL.
    if (!line.empty() && line.find('/') == std::string::npos && line.find('\0') == std::string::npos) {
      hostNames.push_back(line);
    }
  }
  // An input that changes the scratch directory is about the changes and the listing after
  // them; any other is about names and paths. Each run covers less code that way and so takes
  // less time, for the run and for the fuzzer's bookkeeping of what the run reached.
  if (ChangeScratch(input, lines)) {
    CheckPath(input);
    return 0;
  }
  CheckNames(hostNames);
  CheckPath(input);
  if (lines.size() > 1) {
    for (size_t k = 0; k < lines.size() && k < 8; ++k) CheckPath(lines[k]);
  }
  return 0;
}
