// The session's alias registry over real directories: an alias keeps its host name when
// siblings come and go, in this process and in others of the same machine; the alias of a
// vanished name gives error 2; new names take numbers never used; a new machine is a new session.
#include <dirent.h>

#include <map>
#include <random>
#include <set>

#include "pc/dos/alias_registry.h"
#include "tests/dos/dos_fixture.h"

namespace kl_dos_test {
namespace {

using pc::dos::Error;

class DosAliasRegistry : public DosTest {
 protected:
  bool HostExists(std::string_view rel) const { return access(Host(rel).c_str(), F_OK) == 0; }
};

TEST_F(DosAliasRegistry, NewNamesTakeNumbersNeverUsedAndVanishedAliasesNameNothing) {
  MakeDir("dir");
  for (int i = 1; i <= 4; ++i) WriteFile("dir/Long Name " + std::to_string(i) + ".txt", std::to_string(i));
  auto first = Listing("D:\\DIR");
  ASSERT_EQ(first.size(), 4u);
  EXPECT_EQ(first["LONGNA~1.TXT"], Host("dir/Long Name 1.txt"));
  EXPECT_EQ(first["LONGNA~4.TXT"], Host("dir/Long Name 4.txt"));

  // Another program removes one and adds one that sorts first; a plain 8.3 name that looks like
  // an alias appears too.
  ASSERT_EQ(unlink(Host("dir/Long Name 4.txt").c_str()), 0);
  WriteFile("dir/Long Name 0.txt", "0");
  WriteFile("dir/longna~6.txt", "6");
  auto second = Listing("D:\\DIR");
  EXPECT_EQ(second["LONGNA~1.TXT"], Host("dir/Long Name 1.txt"));
  EXPECT_EQ(second["LONGNA~3.TXT"], Host("dir/Long Name 3.txt"));
  EXPECT_EQ(second["LONGNA~5.TXT"], Host("dir/Long Name 0.txt"));  // 4 was given once
  EXPECT_EQ(second["LONGNA~6.TXT"], Host("dir/longna~6.txt"));
  EXPECT_EQ(second.count("LONGNA~4.TXT"), 0u);

  // The vanished alias: error 2 for every call, never a sibling.
  EXPECT_EQ(pc::dos::Open("D:\\DIR\\LONGNA~4.TXT", 0).Err, Error::FileNotFound);
  EXPECT_EQ(pc::dos::GetAttributes("D:\\DIR\\LONGNA~4.TXT").Err, Error::FileNotFound);
  EXPECT_EQ(pc::dos::Delete("D:\\DIR\\LONGNA~4.TXT"), Error::FileNotFound);
  EXPECT_EQ(pc::dos::SetAttributes("D:\\DIR\\LONGNA~4.TXT", pc::dos::kReadOnly), Error::FileNotFound);
  EXPECT_EQ(pc::dos::Rename("D:\\DIR\\LONGNA~4.TXT", "D:\\DIR\\X.TXT"), Error::FileNotFound);
  pc::dos::FindRecord rec;
  EXPECT_EQ(pc::dos::FindFirst("D:\\DIR\\LONGNA~4.TXT", 0x37, rec), Error::NoMoreFiles);
  EXPECT_FALSE(pc::dos::PathExists("D:\\DIR\\LONGNA~4.TXT"));

  // The next long name skips the number the 8.3 name holds.
  WriteFile("dir/Long Name 9.txt", "9");
  EXPECT_EQ(Listing("D:\\DIR")["LONGNA~7.TXT"], Host("dir/Long Name 9.txt"));
  // A file made under a vanished alias gets the alias's own host name back.
  const auto h = pc::dos::Create("D:\\DIR\\LONGNA~4.TXT", 0);
  ASSERT_TRUE(h.Ok());
  pc::dos::Close(h.Value);
  EXPECT_TRUE(HostExists("dir/Long Name 4.txt"));
  EXPECT_EQ(Listing("D:\\DIR")["LONGNA~4.TXT"], Host("dir/Long Name 4.txt"));
}

TEST_F(DosAliasRegistry, DosCallsMakeAndRemoveNamesWithoutMovingAny) {
  MakeDir("dst");
  for (int i = 0; i < 30; ++i) WriteFile("dst/photos " + std::to_string(2000 + i), "x");
  const auto before = Listing("D:\\DST");
  // Made through DOS by host name, as a copy does: the new name sorts first, takes the next number.
  ASSERT_EQ(pc::dos::MakeDirectoryIn("D:\\DST", "photos 1999"), Error::None);
  const auto made = pc::dos::CreateIn("D:\\DST", "photos 1998", 0, true);
  ASSERT_TRUE(made.Ok());
  pc::dos::Close(made.Value);
  EXPECT_EQ(pc::dos::DosPathOf(Host("dst/photos 1999")).value_or(""), "D:\\DST\\PHOTO~31");
  EXPECT_EQ(pc::dos::DosPathOf(Host("dst/photos 1998")).value_or(""), "D:\\DST\\PHOTO~32");
  ASSERT_EQ(pc::dos::Delete("D:\\DST\\PHOTOS~1"), Error::None);
  ASSERT_EQ(pc::dos::Rename("D:\\DST\\PHOTOS~2", "D:\\DST\\RENAMED"), Error::None);
  ASSERT_EQ(pc::dos::RemoveDirectory("D:\\DST\\PHOTO~31"), Error::None);
  auto after = Listing("D:\\DST");
  for (const auto& [dos, host] : before) {
    if (dos == "PHOTOS~1" || dos == "PHOTOS~2") EXPECT_EQ(after.count(dos), 0u) << dos;
    else EXPECT_EQ(after[dos], host) << dos;
  }
  EXPECT_EQ(after["RENAMED"], Host("dst/renamed"));
  EXPECT_EQ(after["PHOTO~32"], Host("dst/photos 1998"));
  // A fresh process of the same session sees the same names.
  pc::dos::ResetProcessState();
  EXPECT_EQ(Listing("D:\\DST"), after);
  // A directory removed and made again (perhaps on the same inode) is a new directory.
  ASSERT_EQ(pc::dos::MakeDirectoryIn("D:\\DST", "Album one"), Error::None);
  WriteFile("dst/Album one/Inner name b", "b");
  ASSERT_EQ(Listing("D:\\DST\\ALBUMO~1")["INNERN~1"], Host("dst/Album one/Inner name b"));
  ASSERT_EQ(pc::dos::Delete("D:\\DST\\ALBUMO~1\\INNERN~1"), Error::None);
  ASSERT_EQ(pc::dos::RemoveDirectory("D:\\DST\\ALBUMO~1"), Error::None);
  ASSERT_EQ(pc::dos::MakeDirectoryIn("D:\\DST", "Album one"), Error::None);
  WriteFile("dst/Album one/Inner name a", "a");
  EXPECT_EQ(Listing("D:\\DST\\ALBUMO~1")["INNERN~1"], Host("dst/Album one/Inner name a"));
  // The same behind DOS's back.
  std::filesystem::remove_all(Host("dst/Album one"));
  MakeDir("dst/Album one");
  WriteFile("dst/Album one/Inner name 0", "0");
  EXPECT_EQ(Listing("D:\\DST\\ALBUMO~1")["INNERN~1"], Host("dst/Album one/Inner name 0"));
}

TEST_F(DosAliasRegistry, AnotherProcessOfTheSessionAgreesAndANewSessionNumbersAfresh) {
  MakeDir("shared");
  WriteFile("shared/Report b.txt");
  ASSERT_EQ(Listing("D:\\SHARED")["REPORT~1.TXT"], Host("shared/Report b.txt"));
  // Another program of the session (a restarted panel program, say) lists the directory after a
  // name that sorts first appeared: it gives that name ~2, and this process agrees.
  WriteFile("shared/Report a.txt");
  const int child = InChild([&] {
    pc::dos::ResetProcessState();
    auto l = Listing("D:\\SHARED");
    return l["REPORT~1.TXT"] == Host("shared/Report b.txt") && l["REPORT~2.TXT"] == Host("shared/Report a.txt") ? 0 : 1;
  });
  EXPECT_EQ(child, 0);
  EXPECT_EQ(pc::dos::ExistingHostPath("D:\\SHARED\\REPORT~2.TXT").value_or(""), Host("shared/Report a.txt"));
  // Between this process's listing and its next call another one deletes a file and makes one.
  ASSERT_EQ(Listing("D:\\SHARED").size(), 2u);
  ASSERT_EQ(InChild([&] {
              pc::dos::ResetProcessState();
              if (pc::dos::Delete("D:\\SHARED\\REPORT~2.TXT") != Error::None) return 1;
              const auto h = pc::dos::CreateIn("D:\\SHARED", "Report 0.txt", 0, true);
              if (!h.Ok()) return 2;
              pc::dos::Close(h.Value);
              return pc::dos::DosPathOf(Host("shared/Report 0.txt")).value_or("") == "D:\\SHARED\\REPORT~3.TXT" ? 0 : 3;
            }),
            0);
  EXPECT_EQ(pc::dos::Open("D:\\SHARED\\REPORT~2.TXT", 0).Err, Error::FileNotFound);
  EXPECT_EQ(pc::dos::ExistingHostPath("D:\\SHARED\\REPORT~1.TXT").value_or(""), Host("shared/Report b.txt"));
  EXPECT_EQ(pc::dos::ExistingHostPath("D:\\SHARED\\REPORT~3.TXT").value_or(""), Host("shared/Report 0.txt"));
  // A new machine is a new session: its first listing numbers in sorted order.
  auto other = pc::Machine::CreatePrivate();
  pc::SetCurrentMachine(other.get());
  pc::dos::ResetProcessState();
  ASSERT_TRUE(pc::dos::InitDrives("D=" + root_));
  EXPECT_EQ(pc::dos::ExistingHostPath("D:\\SHARED\\REPORT~1.TXT").value_or(""), Host("shared/Report 0.txt"));
  pc::SetCurrentMachine(machine_.get());
  pc::dos::ResetProcessState();
  EXPECT_EQ(pc::dos::ExistingHostPath("D:\\SHARED\\REPORT~1.TXT").value_or(""), Host("shared/Report b.txt"));
}

TEST_F(DosAliasRegistry, ACaseTwinTakesAnAliasAndTheRestStay) {
  MakeDir("twins");
  WriteFile("twins/readme.txt", "lower");
  WriteFile("twins/Some long name", "long");
  auto first = Listing("D:\\TWINS");
  EXPECT_EQ(first["README.TXT"], Host("twins/readme.txt"));
  WriteFile("twins/README.TXT", "upper");
  auto second = Listing("D:\\TWINS");
  EXPECT_EQ(second["SOMELO~1"], Host("twins/Some long name"));
  EXPECT_EQ(second.count("README.TXT"), 0u);
  std::set<std::string> hosts;
  for (const auto& [dos, host] : second) hosts.insert(host);
  EXPECT_EQ(hosts.size(), 3u);  // each a name of its own
  EXPECT_EQ(pc::dos::ExistingHostPath("D:\\TWINS\\readme.txt").value_or(""), Host("twins/readme.txt"));
}

TEST_F(DosAliasRegistry, AProgramThatDiesHoldingTheRegistryLeavesItUsable) {
  WriteFile("Long name one");
  ASSERT_EQ(Listing("D:").count("LONGNA~1"), 1u);
  const pid_t pid = fork();
  if (pid == 0) {
    pc::dos::RegistryLock held;
    held.DirOf(1, 2, 3);
    _exit(0);  // a crash of a program of the session, with the lock taken
  }
  int status = 0;
  waitpid(pid, &status, 0);
  WriteFile("Long name two");
  const auto after = Listing("D:");
  EXPECT_EQ(after.at("LONGNA~1"), Host("Long name one"));
  EXPECT_EQ(after.at("LONGNA~2"), Host("Long name two"));
}

// One process's random walk through the directory D:\PROP (host `dir`): creates, deletes,
// renames and listings, through DOS calls and behind DOS's back, remembering every alias it was
// shown and the host name it was shown for.
class AliasWalk {
 public:
  AliasWalk(unsigned seed, std::string dir) : rng_(seed), dir_(std::move(dir)) {}

  // Walks 400 steps; 0 when every alias shown kept its meaning after every step (what was shown
  // is then written to `out`), 1 with a failure at the first that did not.
  int Run(const std::string& out) {
    pc::dos::ResetProcessState();
    for (int step = 0; step < 400; ++step) {
      const int kind = Pick(5);
      if (kind < 4) {
        Change(kind);
      } else if (!NoteListing(step)) {
        return 1;
      }
      if (!SeenKeepMeaning(step)) return 1;
    }
    std::ofstream o(out);
    for (const auto& [dos, host] : seen_) o << dos << '\t' << host << '\n';
    return 0;
  }

 private:
  int Pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

  // A name from a small pool, so that names meet: long names, alias look-alikes, case twins.
  std::string PoolName() {
    switch (Pick(4)) {
      case 0: return "Long Name " + std::to_string(Pick(25)) + ".txt";
      case 1: return "longna~" + std::to_string(1 + Pick(9)) + ".txt";
      case 2: return std::string(Pick(2) ? "Twin.txt" : "TWIN.TXT");
      default: return "long name " + std::to_string(Pick(25)) + ".TXT";
    }
  }

  // The host names in the directory now, dot files left out.
  std::vector<std::string> HostNames() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir_.c_str())) {
      while (const dirent* e = readdir(d)) {
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
      }
      closedir(d);
    }
    return names;
  }

  // One of the names in the directory; empty when there is none.
  std::string ExistingName() {
    const std::vector<std::string> names = HostNames();
    return names.empty() ? std::string() : names[static_cast<size_t>(Pick(static_cast<int>(names.size())))];
  }

  // A change to the directory: 0 create through DOS, 1 create on the host, 2 delete (through a
  // name shown, or on the host), 3 rename on the host.
  void Change(int kind) {
    switch (kind) {
      case 0: {  // keeping the host name
        const auto h = pc::dos::CreateIn("D:\\PROP", PoolName(), 0, true);
        if (h.Ok()) pc::dos::Close(h.Value);
        break;
      }
      case 1: {
        const int fd = open((dir_ + "/" + PoolName()).c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0) close(fd);
        break;
      }
      case 2: {
        if (!seen_.empty() && Pick(2)) {
          auto it = seen_.begin();
          std::advance(it, Pick(static_cast<int>(seen_.size())));
          pc::dos::Delete("D:\\PROP\\" + it->first);
        } else if (const std::string n = ExistingName(); !n.empty()) {
          unlink((dir_ + "/" + n).c_str());
        }
        break;
      }
      default: {
        if (const std::string n = ExistingName(); !n.empty()) {
          rename((dir_ + "/" + n).c_str(), (dir_ + "/" + PoolName()).c_str());
        }
        break;
      }
    }
  }

  // What a listing shows, and the DOS name each host name present is given, is remembered;
  // false with a failure when an alias shown before now names another host name.
  bool NoteListing(int step) {
    Listing("D:\\PROP");
    std::vector<std::string> hosts = HostNames();
    for (std::string& name : hosts) name = dir_ + "/" + name;
    for (const std::string& host : hosts) {
      const auto dosPath = pc::dos::DosPathOf(host);
      if (!dosPath) continue;  // gone meanwhile
      const std::string dos = dosPath->substr(std::string("D:\\PROP\\").size());
      if (dos.find('~') == std::string::npos) continue;
      const auto [it, fresh] = seen_.emplace(dos, host);
      if (!fresh && it->second != host) {
        ADD_FAILURE() << "step " << step << ": " << dos << " was " << it->second << ", shown for " << host;
        return false;
      }
    }
    return true;
  }

  // Every alias shown resolves to the host name it was shown for, or to nothing.
  bool SeenKeepMeaning(int step) const {
    for (const auto& [dos, host] : seen_) {
      const auto now = pc::dos::ExistingHostPath("D:\\PROP\\" + dos);
      if (now && *now != host) {
        ADD_FAILURE() << "step " << step << ": " << dos << " was " << host << ", now " << *now;
        return false;
      }
    }
    return true;
  }

  std::mt19937 rng_;
  std::string dir_;
  std::map<std::string, std::string> seen_;  // alias -> host path
};

// What a walk wrote: alias -> host path.
std::map<std::string, std::string> ReadSeen(const std::string& path) {
  std::map<std::string, std::string> m;
  std::ifstream in(path);
  std::string dos, host;
  while (std::getline(in, dos, '\t') && std::getline(in, host)) m[dos] = host;
  return m;
}

// Random creates, deletes, renames and listings in one directory from two processes of one
// session at once, through DOS calls and behind DOS's back. After every step each alias either
// process was shown resolves to the host name it was shown for, or to nothing.
TEST_F(DosAliasRegistry, PropertyAliasesNeverChangeMeaningUnderTwoProcesses) {
  MakeDir("prop");
  const std::string dir = Host("prop");
  const std::string seenFile = root_ + "/seen-";
  auto run = [&](unsigned seed, const std::string& out) { return AliasWalk(seed, dir).Run(out); };
  const pid_t pid = fork();
  if (pid == 0) _exit(run(2, seenFile + "child") == 0 && !::testing::Test::HasFailure() ? 0 : 1);
  EXPECT_EQ(run(1, seenFile + "parent"), 0);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // What both were shown under one alias is one host name.
  const auto a = ReadSeen(seenFile + "parent"), b = ReadSeen(seenFile + "child");
  EXPECT_FALSE(a.empty());
  EXPECT_FALSE(b.empty());
  int shared = 0;
  for (const auto& [dos, host] : a) {
    if (const auto it = b.find(dos); it != b.end()) {
      ++shared;
      EXPECT_EQ(it->second, host) << dos;
    }
  }
  EXPECT_GT(shared, 0);
}

}  // namespace
}  // namespace kl_dos_test
