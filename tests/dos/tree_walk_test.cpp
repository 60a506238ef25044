// The tree-walk services: pending copies (named only when whole, replacing in one step, thrown
// away without a trace), the temporary names no listing shows, and blocks moved in the kernel
// that stop exactly where the target stopped taking bytes.
#include <sys/resource.h>

#include <csignal>
#include <vector>

#include "pc/dos/tree_walk.h"
#include "tests/dos/dos_fixture.h"

namespace kl_dos_test {
namespace {

namespace dos = pc::dos;
using TreeWalk = DosTest;

std::vector<std::string> HostNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(TreeWalk, APendingCopyIsNamedOnlyWhenCommittedAndThrownAwayWithoutATrace) {
  WriteFile("old.txt", "old content");
  auto dir = dos::OpenTreeDir("D:\\");
  ASSERT_TRUE(dir.Ok());
  const std::string text = "new content";

  auto h = dos::CreatePendingAt(dir.Value, 0666);
  ASSERT_TRUE(h.Ok());
  ASSERT_EQ(dos::Write(h.Value, text.data(), static_cast<uint16_t>(text.size())).Value, text.size());
  EXPECT_EQ(HostNames(root_), std::vector<std::string>{"old.txt"});  // nothing named yet
  // Without replace an existing name is refused and the pending file stays pending.
  EXPECT_EQ(dos::CommitPendingAt(h.Value, dir.Value, "old.txt", false), dos::Error::FileExists);
  EXPECT_EQ(ReadHost("old.txt"), "old content");
  EXPECT_EQ(dos::CommitPendingAt(h.Value, dir.Value, "old.txt", true), dos::Error::None);
  EXPECT_EQ(dos::Close(h.Value), dos::Error::None);
  EXPECT_EQ(ReadHost("old.txt"), text);

  auto gone = dos::CreatePendingAt(dir.Value, 0555);
  ASSERT_TRUE(gone.Ok());
  dos::Write(gone.Value, text.data(), static_cast<uint16_t>(text.size()));
  dos::DiscardPending(gone.Value);
  EXPECT_EQ(HostNames(root_), std::vector<std::string>{"old.txt"});

  // The mode asked for (less the umask), under a new name.
  auto ro = dos::CreatePendingAt(dir.Value, 0544);
  ASSERT_TRUE(ro.Ok());
  EXPECT_EQ(dos::CommitPendingAt(ro.Value, dir.Value, "new name.sh", false), dos::Error::None);
  dos::Close(ro.Value);
  struct stat st{};
  ASSERT_EQ(stat(Host("new name.sh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0700, 0500u);
}

// Where the host cannot make a file without a name, a pending copy has a hidden temporary name:
// no listing shows it, a running copy's is never taken for stale, and it never stays behind.
TEST_F(TreeWalk, NamedPendingCopiesAreHiddenLockedAndNeverLeftBehind) {
  dos::UseNamedPendingFiles(true);
  struct Back {
    ~Back() { dos::UseNamedPendingFiles(false); }
  } back;
  WriteFile("old.txt", "old");
  auto dir = dos::OpenTreeDir("D:\\");
  ASSERT_TRUE(dir.Ok());
  auto temporaries = [&] {
    int n = 0;
    for (const std::string& name : HostNames(root_)) n += dos::IsCopyTemporaryName(name) ? 1 : 0;
    return n;
  };
  auto shown = [&] {
    std::vector<std::string> found;
    dos::FindRecord rec;
    for (auto st = dos::FindFirst("D:\\*.*", 0x37, rec); st == dos::Error::None; st = dos::FindNext(rec))
      if (rec.Name != "." && rec.Name != "..") found.push_back(rec.Name);
    return found;
  };

  auto a = dos::CreatePendingAt(dir.Value, 0666);
  ASSERT_TRUE(a.Ok());
  EXPECT_EQ(temporaries(), 1);
  EXPECT_EQ(shown(), std::vector<std::string>{"OLD.TXT"});
  dos::CleanStaleCopies(dir.Value);  // being written: it stays
  EXPECT_EQ(temporaries(), 1);
  dos::Write(a.Value, "new", 3);
  EXPECT_EQ(dos::CommitPendingAt(a.Value, dir.Value, "old.txt", false), dos::Error::FileExists);
  EXPECT_EQ(dos::CommitPendingAt(a.Value, dir.Value, "old.txt", true), dos::Error::None);
  dos::Close(a.Value);
  EXPECT_EQ(ReadHost("old.txt"), "new");
  EXPECT_EQ(temporaries(), 0);

  auto b = dos::CreatePendingAt(dir.Value, 0666);
  ASSERT_TRUE(b.Ok());
  EXPECT_EQ(dos::CommitPendingAt(b.Value, dir.Value, "fresh.txt", false), dos::Error::None);
  dos::Close(b.Value);
  auto c = dos::CreatePendingAt(dir.Value, 0666);
  ASSERT_TRUE(c.Ok());
  dos::DiscardPending(c.Value);
  EXPECT_EQ(HostNames(root_), (std::vector<std::string>{"fresh.txt", "old.txt"}));

  // A copy that ended without naming its file (as in a crash) leaves it unlocked: the next
  // cleaning removes it.
  auto d = dos::CreatePendingAt(dir.Value, 0666);
  ASSERT_TRUE(d.Ok());
  dos::Close(d.Value);
  EXPECT_EQ(temporaries(), 1);
  dos::CleanStaleCopies(dir.Value);
  EXPECT_EQ(HostNames(root_), (std::vector<std::string>{"fresh.txt", "old.txt"}));
}

// A copy's staging directory: its pending files are named into the directory from there, no
// listing shows it, a cleaning leaves it while it is open, and removes one a crash left with what
// it holds.
TEST_F(TreeWalk, StagingDirectoriesAreHiddenKeptWhileOpenAndCleanedAfterACrash) {
  dos::UseNamedPendingFiles(true);
  struct Back {
    ~Back() { dos::UseNamedPendingFiles(false); }
  } back;
  auto dir = dos::OpenTreeDir("D:\\");
  ASSERT_TRUE(dir.Ok());
  auto staging = dos::MakeStagingDirAt(dir.Value);
  ASSERT_TRUE(staging.Ok());
  EXPECT_TRUE(dos::IsCopyTemporaryName(staging.Value.HostName));
  auto a = dos::CreatePendingAt(staging.Value.Dir, 0666);
  ASSERT_TRUE(a.Ok());
  dos::Write(a.Value, "aaa", 3);
  auto listed = dos::ListTreeDir(dir.Value, false, true);
  ASSERT_TRUE(listed.Ok());
  EXPECT_TRUE(listed.Value.empty());
  EXPECT_EQ(dos::CommitPendingAt(a.Value, dir.Value, "a.txt", false), dos::Error::None);
  dos::Close(a.Value);
  EXPECT_EQ(ReadHost("a.txt"), "aaa");
  dos::CleanStaleCopies(dir.Value);  // open, so in use: it stays
  EXPECT_EQ(HostNames(root_), (std::vector<std::string>{staging.Value.HostName, "a.txt"}));
  EXPECT_TRUE(HostNames(root_ + "/" + staging.Value.HostName).empty());

  // A crash: the directory closed with a file being written in it, and one the engine hid.
  WriteFile(staging.Value.HostName + "/.~kl-copy-1-1.part", "half");
  WriteFile(staging.Value.HostName + "/.fuse_hidden0000000a00000001", "gone");
  staging.Value.Dir = dos::TreeDir();
  dos::CleanStaleCopies(dir.Value);
  EXPECT_EQ(HostNames(root_), std::vector<std::string>{"a.txt"});
}

TEST_F(TreeWalk, TemporaryNamesAreExactAndNoListingShowsThem) {
  for (const char* name : {".~kl-copy-12-3.part", ".~kl-copy-0-0.part"})
    EXPECT_TRUE(dos::IsCopyTemporaryName(name)) << name;
  for (const char* name : {".~kl-copy-12-3.part2", ".~kl-copy-12.part", ".~kl-copy--3.part", "~kl-copy-1-2.part",
                           ".~kl-copy-a-2.part", ".~kl-copy-1-2-3.part", ".~kl-copy-.part"})
    EXPECT_FALSE(dos::IsCopyTemporaryName(name)) << name;
  WriteFile(".~kl-copy-77-1.part");
  WriteFile("shown.txt");
  dos::FindRecord rec;
  std::vector<std::string> found;
  for (auto st = dos::FindFirst("D:\\*.*", 0x37, rec); st == dos::Error::None; st = dos::FindNext(rec))
    if (rec.Name != "." && rec.Name != "..") found.push_back(rec.Name);
  EXPECT_EQ(found, std::vector<std::string>{"SHOWN.TXT"});
  auto dir = dos::OpenTreeDir("D:\\");
  ASSERT_TRUE(dir.Ok());
  auto listed = dos::ListTreeDir(dir.Value, true, true);
  ASSERT_TRUE(listed.Ok());
  ASSERT_EQ(listed.Value.size(), 1u);
  EXPECT_EQ(listed.Value[0].HostName, "shown.txt");
  EXPECT_EQ(listed.Value[0].DosName, "SHOWN.TXT");
  EXPECT_EQ(listed.Value[0].Size, 5u);
  // The one left by a copy that is gone is removed; nothing else is.
  dos::CleanStaleCopies(dir.Value);
  EXPECT_EQ(HostNames(root_), std::vector<std::string>{"shown.txt"});
}

// A full target (here a file-size limit) stops a block where the target stopped: the bytes
// reported are in the target, and the next call goes on from there.
TEST_F(TreeWalk, ABlockStopsWhereTheTargetStoppedAndGoesOnFromThere) {
  std::string data(200000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 13 + i / 7);
  WriteFile("src.bin", data);
  auto dir = dos::OpenTreeDir("D:\\");
  ASSERT_TRUE(dir.Ok());
  auto src = dos::OpenFileAt(dir.Value, "src.bin");
  ASSERT_TRUE(src.Ok());
  EXPECT_EQ(src.Value.Size, data.size());
  auto dst = dos::CreatePendingAt(dir.Value, 0666);
  ASSERT_TRUE(dst.Ok());

  struct rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 100000;
  setrlimit(RLIMIT_FSIZE, &small);
  uint64_t moved = 0;
  dos::Error err = dos::Error::None;
  for (int i = 0; i < 10 && err == dos::Error::None; ++i) {
    auto r = dos::CopyBlock(src.Value.Handle, dst.Value, 61440);
    moved += r.Value;
    err = r.Err;
  }
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(err, dos::Error::DiskFull);
  EXPECT_EQ(moved, 100000u);
  for (;;) {
    auto r = dos::CopyBlock(src.Value.Handle, dst.Value, 61440);
    ASSERT_TRUE(r.Ok());
    moved += r.Value;
    if (r.Value < 61440) break;
  }
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(moved, data.size());
  ASSERT_EQ(dos::CommitPendingAt(dst.Value, dir.Value, "dst.bin", false), dos::Error::None);
  dos::Close(dst.Value);
  dos::Close(src.Value.Handle);
  EXPECT_EQ(ReadHost("dst.bin"), data);
}

TEST_F(TreeWalk, SubdirectoriesAreEnteredWithoutLinksUnlessAsked) {
  MakeDir("real");
  ASSERT_EQ(symlink("real", Host("link").c_str()), 0);
  auto dir = dos::OpenTreeDir("D:\\");
  ASSERT_TRUE(dir.Ok());
  auto listed = dos::ListTreeDir(dir.Value, false, false);
  ASSERT_TRUE(listed.Ok());
  for (const auto& e : listed.Value)
    EXPECT_EQ(e.Kind, e.HostName == "real" ? dos::EntryKind::Directory : dos::EntryKind::LinkedDirectory) << e.HostName;
  EXPECT_TRUE(dos::OpenTreeSubdir(dir.Value, "real", false).Ok());
  EXPECT_EQ(dos::OpenTreeSubdir(dir.Value, "link", false).Err, dos::Error::AccessDenied);
  auto followed = dos::OpenTreeSubdir(dir.Value, "link", true);
  ASSERT_TRUE(followed.Ok());
  auto id = dos::DirectoryIdentity(followed.Value);
  ASSERT_TRUE(id.Ok());
  EXPECT_TRUE(dos::LiesWithin(followed.Value, id.Value.first, id.Value.second));
  auto rootId = dos::DirectoryIdentity(dir.Value);
  EXPECT_TRUE(dos::LiesWithin(followed.Value, rootId.Value.first, rootId.Value.second));
  EXPECT_FALSE(dos::LiesWithin(dir.Value, id.Value.first, id.Value.second));
}

// A copy's mode is its source's less the umask, whoever copies: root's 0644 file copied by
// another user is that user's writable file, not a read-only one.
TEST_F(TreeWalk, ACopyTakesItsSourcesModeWhoeverCopies) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can make a file that another user copies";
  OpenFixtureToOthers();
  WriteFile("theirs.txt", "theirs");
  chmod(Host("theirs.txt").c_str(), 0644);
  MakeDir("drop");
  ASSERT_EQ(chown(Host("drop").c_str(), 65534, 65534), 0);
  const int code = AsUnprivileged([]() -> int {
    umask(022);
    auto from = dos::OpenTreeDir("D:\\");
    auto to = dos::OpenTreeDir("D:\\DROP");
    if (!from.Ok() || !to.Ok()) return 10;
    auto src = dos::OpenFileAt(from.Value, "theirs.txt");
    if (!src.Ok()) return 11;
    auto dst = dos::CreatePendingAt(to.Value, src.Value.Mode);
    if (!dst.Ok()) return 12;
    if (dos::CopyRange(src.Value.Handle, dst.Value, 1 << 20).Value != 6) return 13;
    if (dos::CommitPendingAt(dst.Value, to.Value, "copy.txt", false) != dos::Error::None) return 14;
    return 0;
  });
  ASSERT_NE(code, -1) << "root could not become user 65534";
  ASSERT_EQ(code, 0);
  struct stat st{};
  ASSERT_EQ(stat(Host("drop/copy.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(ReadHost("drop/copy.txt"), "theirs");
}

}  // namespace
}  // namespace kl_dos_test
