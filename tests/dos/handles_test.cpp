// File handles: open modes, create and truncate, read-only files, the bounded table, seeking,
// sizes and times, a short write on a full disk, and what an unprivileged user is refused.
#include <signal.h>
#include <sys/resource.h>

#include <functional>
#include <map>

#include "tests/dos/dos_fixture.h"

namespace kl_dos_test {
namespace {

using pc::dos::Error;

class DosHandles : public DosTest {};

std::string ReadAll(uint16_t h) {
  std::string out;
  char buf[7];
  while (true) {
    const auto r = pc::dos::Read(h, buf, sizeof buf);
    if (!r.Ok() || r.Value == 0) break;
    out.append(buf, r.Value);
  }
  return out;
}

TEST_F(DosHandles, OpenModesReadWriteAndRefuse) {
  WriteFile("data.txt", "0123456789");
  const auto r = pc::dos::Open("DATA.TXT", pc::dos::kOpenRead);
  ASSERT_TRUE(r.Ok());
  EXPECT_GE(r.Value, 5);
  EXPECT_EQ(ReadAll(r.Value), "0123456789");
  EXPECT_EQ(pc::dos::Write(r.Value, "x", 1).Err, Error::AccessDenied);
  EXPECT_EQ(pc::dos::FileSize(r.Value).Value, 10u);
  EXPECT_EQ(pc::dos::Close(r.Value), Error::None);
  EXPECT_EQ(pc::dos::Close(r.Value), Error::InvalidHandle);
  EXPECT_EQ(pc::dos::Read(r.Value, nullptr, 0).Err, Error::InvalidHandle);

  const auto w = pc::dos::Open("D:\\data.txt", pc::dos::kOpenWrite);
  ASSERT_TRUE(w.Ok());
  char c = 0;
  EXPECT_EQ(pc::dos::Read(w.Value, &c, 1).Err, Error::AccessDenied);
  EXPECT_EQ(pc::dos::Write(w.Value, "AB", 2).Value, 2);  // overwrites in place, no truncation
  EXPECT_EQ(pc::dos::Close(w.Value), Error::None);
  EXPECT_EQ(ReadHost("data.txt"), "AB23456789");

  const auto rw = pc::dos::Open("DATA.TXT", pc::dos::kOpenReadWrite | 0x40);  // sharing bits ignored
  ASSERT_TRUE(rw.Ok());
  EXPECT_EQ(pc::dos::Seek(rw.Value, -3, 2).Value, 7u);
  EXPECT_EQ(ReadAll(rw.Value), "789");
  EXPECT_EQ(pc::dos::Seek(rw.Value, 4, 0).Value, 4u);
  EXPECT_EQ(pc::dos::Write(rw.Value, nullptr, 0).Value, 0);  // a write of nothing ends the file here
  EXPECT_EQ(pc::dos::FileSize(rw.Value).Value, 4u);
  EXPECT_EQ(pc::dos::Seek(rw.Value, 0, 7).Err, Error::InvalidFunction);
  pc::dos::Close(rw.Value);

  MakeDir("dir");
  ASSERT_EQ(mkfifo(Host("pipe").c_str(), 0644), 0);
  const std::vector<std::pair<std::pair<std::string, uint8_t>, Error>> failures = {
      {{"NOSUCH.TXT", 0}, Error::FileNotFound},
      {{"NODIR\\DATA.TXT", 0}, Error::PathNotFound},
      {{"DIR", 0}, Error::AccessDenied},
      {{"PIPE", 0}, Error::AccessDenied},  // a fifo would hang the program
      {{"DATA.TXT", 3}, Error::InvalidAccess},
      {{"*.TXT", 0}, Error::FileNotFound},
  };
  for (const auto& [args, err] : failures) {
    EXPECT_EQ(pc::dos::Open(args.first, args.second).Err, err) << args.first;
  }
}

TEST_F(DosHandles, CreateTruncatesAndHonoursReadOnly) {
  WriteFile("old.txt", "old contents");
  const auto c = pc::dos::Create("OLD.TXT", 0);
  ASSERT_TRUE(c.Ok());
  EXPECT_EQ(pc::dos::FileSize(c.Value).Value, 0u);
  EXPECT_EQ(pc::dos::Write(c.Value, "new", 3).Value, 3);
  EXPECT_EQ(pc::dos::Seek(c.Value, 0, 0).Value, 0u);
  EXPECT_EQ(ReadAll(c.Value), "new");  // create gives a read/write handle
  pc::dos::Close(c.Value);
  EXPECT_EQ(ReadHost("old.txt"), "new");

  // A new file gets the lower-case host name; with the read-only attribute it is made so, and
  // the handle that made it still writes.
  const auto n = pc::dos::Create("D:\\NEWFILE.TXT", pc::dos::kReadOnly);
  ASSERT_TRUE(n.Ok());
  EXPECT_EQ(pc::dos::Write(n.Value, "x", 1).Value, 1);
  pc::dos::Close(n.Value);
  EXPECT_EQ(ReadHost("newfile.txt"), "x");
  EXPECT_EQ(pc::dos::GetAttributes("NEWFILE.TXT").Value, pc::dos::kArchive | pc::dos::kReadOnly);

  // Read-only is honoured even for root: no create over it, no open for writing.
  EXPECT_EQ(pc::dos::Create("NEWFILE.TXT", 0).Err, Error::AccessDenied);
  EXPECT_EQ(pc::dos::Open("NEWFILE.TXT", pc::dos::kOpenWrite).Err, Error::AccessDenied);
  EXPECT_EQ(pc::dos::Open("NEWFILE.TXT", pc::dos::kOpenReadWrite).Err, Error::AccessDenied);
  EXPECT_TRUE(pc::dos::Open("NEWFILE.TXT", pc::dos::kOpenRead).Ok());
  EXPECT_EQ(ReadHost("newfile.txt"), "x");

  EXPECT_EQ(pc::dos::CreateNew("OLD.TXT", 0).Err, Error::FileExists);
  EXPECT_TRUE(pc::dos::CreateNew("FRESH.TXT", 0).Ok());
  MakeDir("dir");
  EXPECT_EQ(pc::dos::Create("DIR", 0).Err, Error::AccessDenied);
  EXPECT_EQ(pc::dos::Create("NODIR\\X.TXT", 0).Err, Error::PathNotFound);
  EXPECT_EQ(pc::dos::Create("A B.TXT", 0).Err, Error::PathNotFound);
  EXPECT_EQ(pc::dos::Create("A*.TXT", 0).Err, Error::FileNotFound);
}

TEST_F(DosHandles, CreateNeverOverwritesACaseTwinInPlaceOfANewName) {
  WriteFile("Twin.TXT", "upper");
  WriteFile("twin.txt", "lower");
  // Both twins show as aliases; TWIN.TXT is a new name, but its host form is taken.
  EXPECT_EQ(pc::dos::Create("TWIN.TXT", 0).Err, Error::AccessDenied);
  EXPECT_EQ(ReadHost("Twin.TXT"), "upper");
  EXPECT_EQ(ReadHost("twin.txt"), "lower");
  EXPECT_EQ(pc::dos::MakeDirectory("TWIN.TXT"), Error::AccessDenied);
  // A dangling link is not created through.
  ASSERT_EQ(symlink("/nonexistent/target", Host("dangle").c_str()), 0);
  EXPECT_EQ(pc::dos::Create("DANGLE", 0).Err, Error::AccessDenied);
}

TEST_F(DosHandles, ListingsAfterOwnChangesMatchAFreshProcess) {
  // An alias group, twins, names that look like aliases: the listing this process patches after
  // its own changes names every entry as a fresh process of the session lists it.
  for (const char* name : {"a b.txt", "a  b.txt", "Pair.c", "PAIR.C", "plain.txt", "ab~1.txt", "q~1.c"}) {
    WriteFile(name);
  }
  auto listing = [] {
    std::map<std::string, std::string> out;
    pc::dos::FindRecord rec;
    for (Error e = pc::dos::FindFirst("D:\\*.*", 0x3F, rec); e == Error::None; e = pc::dos::FindNext(rec)) {
      out[rec.Name] = pc::dos::HostPath("D:\\" + rec.Name).Value;
    }
    return out;
  };
  listing();  // cached from here on
  const std::vector<std::string> created = {"AB~3.TXT", "AB~5.TXT", "NEW.TXT", "PAIR~3.C", "X~1"};
  for (size_t i = 0; i < created.size(); ++i) {
    const std::string& name = created[i];
    const auto h = pc::dos::Create(name, 0);
    ASSERT_TRUE(h.Ok()) << name;
    pc::dos::Close(h.Value);
    ASSERT_EQ(pc::dos::MakeDirectory("DIR~" + std::to_string(i)), Error::None);
    const auto cached = listing();
    pc::dos::ResetProcessState();
    EXPECT_EQ(cached, listing()) << name;
  }
  // Removing and moving: AB~1.TXT frees no number; nobody moves.
  const std::vector<std::function<Error()>> changes = {
      [] { return pc::dos::Delete("NEW.TXT"); },
      [] { return pc::dos::Delete("AB~1.TXT"); },
      [] { return pc::dos::Delete("Q~1.C"); },
      [] { return pc::dos::RemoveDirectory("DIR~1"); },
      [] { return pc::dos::Rename("PLAIN.TXT", "DIR~2\\PLAIN.TXT"); },
      [] { return pc::dos::Rename("DIR~2\\PLAIN.TXT", "AB~9.TXT"); },
  };
  for (size_t i = 0; i < changes.size(); ++i) {
    ASSERT_EQ(changes[i](), Error::None) << i;
    const auto cached = listing();
    pc::dos::ResetProcessState();
    EXPECT_EQ(cached, listing()) << i;
  }
}

TEST_F(DosHandles, TheTableIsBoundedAndHandlesAreReused) {
  WriteFile("f.txt");
  std::vector<uint16_t> open;
  while (true) {
    const auto r = pc::dos::Open("F.TXT", 0);
    if (!r.Ok()) {
      EXPECT_EQ(r.Err, Error::TooManyOpenFiles);
      break;
    }
    open.push_back(r.Value);
    ASSERT_LT(open.size(), 100u);
  }
  EXPECT_EQ(open.size(), pc::dos::kMaxHandles - 5u);
  EXPECT_EQ(pc::dos::Create("G.TXT", 0).Err, Error::TooManyOpenFiles);
  EXPECT_EQ(pc::dos::Create("F.TXT", 0).Err, Error::TooManyOpenFiles);
  EXPECT_EQ(ReadHost("f.txt"), "hello");  // a full table never costs the file its contents
  EXPECT_FALSE(pc::dos::PathExists("G.TXT"));
  EXPECT_EQ(pc::dos::Close(open[3]), Error::None);
  const auto again = pc::dos::Open("F.TXT", 0);
  ASSERT_TRUE(again.Ok());
  EXPECT_EQ(again.Value, open[3]);
  pc::dos::ResetProcessState();  // closes them all
  EXPECT_EQ(pc::dos::Close(open[0]), Error::InvalidHandle);
  EXPECT_TRUE(pc::dos::Open("F.TXT", 0).Ok());
}

TEST_F(DosHandles, TimesAndIdentity) {
  WriteFile("t.txt");
  const auto h = pc::dos::Open("T.TXT", pc::dos::kOpenReadWrite);
  ASSERT_TRUE(h.Ok());
  const uint32_t stamp = ((2001u - 1980) << 9 | 2 << 5 | 3) << 16 | (4u << 11 | 5 << 5 | 3);
  EXPECT_EQ(pc::dos::SetFileTime(h.Value, stamp), Error::None);
  EXPECT_EQ(pc::dos::GetFileTime(h.Value).Value, stamp);
  const auto id = pc::dos::FileIdentity(h.Value);
  ASSERT_TRUE(id.Ok());
  EXPECT_EQ(pc::dos::PathIdentity("D:\\T.TXT").Value, id.Value);
  pc::dos::Close(h.Value);
  ASSERT_EQ(symlink("t.txt", Host("same.txt").c_str()), 0);
  EXPECT_EQ(pc::dos::PathIdentity("SAME.TXT").Value, id.Value);
  EXPECT_EQ(pc::dos::GetFileTime(99).Err, Error::InvalidHandle);
}

TEST_F(DosHandles, AFullDiskGivesAShortWrite) {
  const int code = InChild([&]() -> int {
    // A file-size limit stands in for a full disk; the signal it raises is ignored as a shell
    // would not be killed by it either.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1000, 1000};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    const auto h = pc::dos::Create("D:\\FULL.BIN", 0);
    if (!h.Ok()) return 11;
    const std::string block(4000, 'x');
    const auto first = pc::dos::Write(h.Value, block.data(), 4000);
    if (!first.Ok() || first.Value != 1000) return 12;
    const auto second = pc::dos::Write(h.Value, block.data(), 10);
    if (!second.Ok() || second.Value != 0) return 13;
    return pc::dos::Close(h.Value) == Error::None ? 0 : 14;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadHost("full.bin"), std::string(1000, 'x'));
}

TEST_F(DosHandles, AnUnprivilegedUserIsRefusedWhatTheHostRefuses) {
  // As root the checks run in a child that has become user 65534, over entries root keeps to
  // itself; as any other user they run over entries whose modes refuse even their owner, and
  // only what an owner may always do (change the modes) is left out.
  const bool root = geteuid() == 0;
  OpenFixtureToOthers();
  MakeDir("locked");
  WriteFile("locked/secret.txt", "s");
  chmod(Host("locked/secret.txt").c_str(), root ? 0600 : 0);
  chmod(Host("locked").c_str(), root ? 0755 : 0555);
  WriteFile("theirs.txt", "t");
  chmod(Host("theirs.txt").c_str(), root ? 0644 : 0444);
  const auto checks = [&]() -> int {
    if (pc::dos::Create("D:\\LOCKED\\NEW.TXT", 0).Err != Error::AccessDenied) return 20;
    if (pc::dos::Open("D:\\LOCKED\\SECRET.TXT", 0).Err != Error::AccessDenied) return 21;
    if (pc::dos::Open("D:\\THEIRS.TXT", pc::dos::kOpenWrite).Err != Error::AccessDenied) return 22;
    if (!(pc::dos::GetAttributes("D:\\THEIRS.TXT").Value & pc::dos::kReadOnly)) return 23;
    if (root && pc::dos::SetAttributes("D:\\THEIRS.TXT", 0) != Error::AccessDenied) return 24;
    if (pc::dos::Delete("D:\\LOCKED\\SECRET.TXT") != Error::AccessDenied) return 25;
    if (pc::dos::MakeDirectory("D:\\LOCKED\\SUB") != Error::AccessDenied) return 26;
    return 0;
  };
  const int code = root ? AsUnprivileged(checks) : InChild(checks);
  chmod(Host("locked").c_str(), 0755);  // so that the fixture can remove it
  ASSERT_NE(code, -1) << "root could not become user 65534";
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace kl_dos_test
