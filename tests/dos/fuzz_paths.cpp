// Fuzz target for name conversion and path resolution. From one input it takes a list of host
// names (one per line) and DOS paths and patterns (the whole input and each line), and checks:
// every DOS name obeys the naming rules and is unique in its directory; no resolved path leaves
// its drive's root through ".."; the current directory stays within its 78 characters; nothing
// crashes. Lines starting with + - # > * change the scratch drive E: (create, delete, make
// directory, rename "A>B", a host file of any name; at most 8 an input); after them this
// process's cached listing must equal a fresh one, and the whole input is resolved as a path.
// The fixture, made once (in /dev/shm where there is one), is three drives: D: with a few
// directories, aliased names and links (one of them out to C:), C: a small directory beside it,
// and E: the scratch directory inside D:. Every run starts from the same state (the scratch
// empty with fresh aliases, D: in WORK\SUB, no other directory entered or reached), so a failing
// input fails alone.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pc/codepage.h"
#include "pc/dos/directory_table.h"
#include "pc/dos/dos.h"
#include "pc/dos/names.h"
#include "pc/dos/paths.h"
#include "pc/machine.h"

namespace {

std::unique_ptr<pc::Machine> machine;
std::string outside;  // C:, beside D:
std::string root;     // D:
std::string scratch;  // E:, a directory of D:

void Check(bool ok, const char* what, std::string_view detail) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_paths: %s: [%.*s]\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// A new directory of its own (in memory, /dev/shm, where there is such a file system: each run
// creates and removes files, which costs a disk file system far more).
std::string MakeTop(const char* name) {
  std::string tmpl = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : "/tmp/") + name + "_XXXXXX";
  if (!mkdtemp(tmpl.data())) std::abort();
  char real[4096];
  if (!realpath(tmpl.c_str(), real)) std::abort();
  return real;
}

// No drive reaches beyond the fixture: C: is not the host's root here, so no input lists or
// changes anything of the host's own.
void MakeFixture() {
  root = MakeTop("kl_fuzz_paths");
  outside = MakeTop("kl_fuzz_paths_c");
  scratch = root + "/scratch";
  mkdir((outside + "/Far Dir").c_str(), 0755);
  for (const char* dir : {"/work", "/work/sub", "/Long Name Dir", "/.hidden", "/work/sub/deep", "/scratch"}) {
    mkdir((root + dir).c_str(), 0755);
  }
  for (const char* file : {"/work/a.txt", "/work/Readme.TXT", "/work/readme.txt", "/x;rm -rf", "/čaj.txt"}) {
    std::ofstream(root + file) << "x";
  }
  std::ofstream(outside + "/far file.txt") << "x";
  symlink("..", (root + "/work/up").c_str());
  symlink(outside.c_str(), (root + "/outlink").c_str());
  symlink("sub", (root + "/work/sublink").c_str());
}

// Below `top` by its text, with no "." or ".." part that could climb out of it.
bool Under(const std::string& host, const std::string& top) {
  if (host != top && (host.size() <= top.size() || host.compare(0, top.size(), top) != 0 || host[top.size()] != '/')) {
    return false;
  }
  const std::string rest = host.substr(top.size()) + "/";
  return rest.find("/../") == std::string::npos && rest.find("/./") == std::string::npos &&
         rest.find("//") == std::string::npos;
}

// The host root of the drive a DOS path names (D: when it names none); empty for an unmapped one.
const std::string& DriveRootOf(std::string_view path) {
  static const std::string none;
  if (path.size() < 2 || path[1] != ':') return root;
  switch (path[0] | 0x20) {
    case 'c': return outside;
    case 'd': return root;
    case 'e': return scratch;
    default: return none;
  }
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

// Whether a path has moved D:'s current directory away from D:\WORK\SUB, and whether one has moved
// any drive's in this run.
bool movedD = false;
bool movedAny = false;

void CheckPath(const std::string& path) {
  // Each path is resolved from the same current directory (set again only when a path moved it).
  if (movedD) pc::dos::ChangeDirectory("D:\\WORK\\SUB");
  movedD = false;
  if (const auto host = pc::dos::HostPath(path); host.Ok()) {
    Check(Under(host.Value, DriveRootOf(path)), "path left the drive's root", path);
  }
  if (pc::dos::ChangeDirectory(path) == pc::dos::Error::None) {
    movedD = movedAny = true;
    const std::string current = pc::dos::CurrentDosPath();
    Check(current.size() <= 78, "current directory too long", current);
    Check(Under(pc::dos::HostPath(current).Value, root), "current directory outside", path);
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

// The scratch drive as this process's DOS calls show it: each name found and the host path it
// reaches.
std::map<std::string, std::string> CachedListing() {
  std::map<std::string, std::string> out;
  pc::dos::FindRecord rec;
  for (auto e = pc::dos::FindFirst("E:\\*.*", 0x37, rec); e == pc::dos::Error::None; e = pc::dos::FindNext(rec)) {
    out[rec.Name] = pc::dos::HostPath("E:\\" + rec.Name).Value;
  }
  return out;
}

// The same as a fresh look takes it, as another process would: the directory read again from the
// host and named through the session's registry. (Read once: the directory has only just
// changed, so the DOS calls would read it again for each name.)
std::map<std::string, std::string> FreshListing() {
  pc::dos::InvalidateTable(scratch);
  std::map<std::string, std::string> out;
  if (const auto table = pc::dos::TableOf(scratch)) {
    for (const auto& e : table->Entries) {
      if (!e.HostName.empty() && !e.DosName.empty()) out[e.DosName] = pc::dos::JoinHost(scratch, e.HostName);
    }
  }
  return out;
}

// Removes everything below a host directory (no links are made there), and this process's
// listings of the directories removed.
void RemoveBelow(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (const dirent* e = readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + e->d_name;
    struct stat st {};
    if (e->d_type == DT_DIR || (e->d_type == DT_UNKNOWN && lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
      RemoveBelow(path);
      pc::dos::InvalidateTable(path);
      rmdir(path.c_str());
    } else {
      unlink(path.c_str());
    }
  }
  closedir(d);
}

// Empties the scratch directory behind DOS's back and gives it fresh aliases, as a new
// directory would have: the next input's changes are numbered as in a new session.
void EmptyScratch() {
  RemoveBelow(scratch);
  struct stat st {};
  if (stat(scratch.c_str(), &st) != 0) std::abort();
  pc::dos::NoteDirectoryRemoved(scratch, st.st_dev, st.st_ino);
}

bool IsChange(const std::string& line) {
  return line.size() >= 2 && std::strchr("+-#>*", line[0]) != nullptr;
}

// A change's path must stay on the scratch drive before anything is done with it.
std::string OnScratch(const std::string& name, const std::string& line) {
  const std::string path = "E:\\" + name;
  if (const auto host = pc::dos::HostPath(path); host.Ok()) Check(Under(host.Value, scratch), "change left the scratch drive", line);
  return path;
}

// At most this many changes an input: more find little new and make each run slower.
constexpr int kMaxChanges = 8;

// Makes the changes the input's lines ask for; false when it asks for none.
bool ChangeScratch(const std::string& input, const std::vector<std::string>& lines) {
  int changes = 0;
  for (const auto& line : lines) changes += IsChange(line);
  if (changes == 0) return false;
  changes = 0;
  for (const auto& line : lines) {
    if (!IsChange(line) || ++changes > kMaxChanges) continue;
    switch (line[0]) {
      case '+':
        if (const auto h = pc::dos::Create(OnScratch(line.substr(1), line), 0); h.Ok()) pc::dos::Close(h.Value);
        break;
      case '-': pc::dos::Delete(OnScratch(line.substr(1), line)); break;
      case '#': pc::dos::MakeDirectory(OnScratch(line.substr(1), line)); break;
      case '>': {
        const size_t gt = line.find('>', 1);
        if (gt == std::string::npos) continue;
        pc::dos::Rename(OnScratch(line.substr(1, gt - 1), line), OnScratch(line.substr(gt + 1), line));
        break;
      }
      case '*': {
        if (line.find('/') != std::string::npos || line.find('\0') != std::string::npos) continue;
        const int fd = open((scratch + "/" + line.substr(1)).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) continue;
        [[maybe_unused]] const ssize_t written = write(fd, "x", 1);
        close(fd);
        break;
      }
    }
  }
  // What this process has cached must be what a fresh look finds.
  const auto cached = CachedListing();
  Check(cached == FreshListing(), "cached listing differs from a fresh one", input);
  return true;
}

// The state every run starts from: the scratch empty, C: and E: in their roots, D: entered in
// WORK\SUB (pinned there) and no other directory entered, reached or listed in the scratch.
void StartState() {
  pc::dos::ChangeDirectory("C:\\");
  pc::dos::ChangeDirectory("E:\\");
  pc::dos::ForgetPinnedDirectories();
  pc::dos::ChangeDirectory("D:\\WORK\\SUB");
  pc::dos::ForgetReachedDirectories();
}

// What a run leaves behind goes, so the next one starts where every run does.
void EndRun(bool changed) {
  if (changed) EmptyScratch();
  if (movedAny) StartState();
  movedD = movedAny = false;
  pc::dos::InvalidateTable(scratch);
  pc::dos::ForgetReachedDirectories();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  machine = pc::Machine::CreatePrivate();
  pc::SetCurrentMachine(machine.get());
  MakeFixture();
  if (!pc::dos::InitDrives("C=" + outside + ";D=" + root + ":FUZZ;E=" + scratch)) std::abort();
  pc::dos::SelectDrive(3);
  StartState();
  std::atexit([] {
    std::string cmd = "rm -rf '" + root + "' '" + outside + "'";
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
    EndRun(true);
    return 0;
  }
  CheckNames(hostNames);
  CheckPath(input);
  if (lines.size() > 1) {
    for (size_t k = 0; k < lines.size() && k < 8; ++k) CheckPath(lines[k]);
  }
  EndRun(false);
  return 0;
}
