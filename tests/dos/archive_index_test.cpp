// The archive index over archives bsdtar makes: the tree, sizes, dates and links of every
// format; data read in archive order in one pass; damaged archives, names that climb out, a
// sparse entry over 4 GiB, and stopping from the progress callback.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "pc/dos/archive_index.h"
#include "tests/dos/archive_fixture.h"
#include "tests/dos/damaged_zip_fixture.h"
#include "tests/scratch_dir.h"

namespace {
using namespace pc::dos;
using namespace kl_archive_test;

std::shared_ptr<const ArchiveSource> Open(const std::filesystem::path& p) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0) << p;
  return ArchiveFileSource(fd);
}

// The node of a path ("src/sub/x"), -1 when missing.
int64_t NodeAt(const ArchiveIndex& index, const std::string& path) {
  int64_t at = 0;
  size_t i = 0;
  while (at >= 0 && i < path.size()) {
    const size_t end = std::min(path.find('/', i), path.size());
    at = index.Child(static_cast<uint32_t>(at), path.substr(i, end - i));
    i = end + 1;
  }
  return at;
}

std::string ReadAll(ArchiveStream& stream, const ArchiveNode& n) {
  if (!stream.Seek(n.Entry, n.Size, n.EntryKey)) return "<seek failed>";
  std::string out;
  char buf[3];  // small reads cross the library's blocks
  for (;;) {
    const int64_t got = stream.Read(buf, sizeof buf);
    if (got < 0) return "<read failed>";
    if (got == 0) return out;
    out.append(buf, static_cast<size_t>(got));
  }
}

class ArchiveIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveBsdtar()) GTEST_SKIP() << "bsdtar (libarchive-tools) is not installed";
    MakeTree(dir_.Path());
  }
  testdirs::ScratchDir dir_;
};

TEST_F(ArchiveIndexTest, EveryFormatGivesTheTreeWithSizesDatesLinksAndContent) {
  for (const ArchiveFormat& f : kFormats) {
    SCOPED_TRACE(f.Extension);
    ASSERT_TRUE(MakeArchive(dir_.Path(), f));
    const auto source = Open(dir_.Path() / (std::string("x.") + f.Extension));
    BuiltIndex built = BuildArchiveIndex(source);
    ASSERT_EQ(built.Err, ArchiveError::None) << built.Message;
    const ArchiveIndex& index = built.Index;
    const int64_t a = NodeAt(index, "src/a.txt"), longName = NodeAt(index, "src/sub/long name file.c");
    ASSERT_GT(a, 0);
    ASSERT_GT(longName, 0);
    const ArchiveNode& an = index.Nodes[a];
    EXPECT_EQ(an.Kind, ArchiveKind::File);
    EXPECT_EQ(an.Size, 6u);
    EXPECT_EQ(an.MTime, kATxtTime);
    EXPECT_EQ(index.Nodes[NodeAt(index, "src/empty")].Kind, ArchiveKind::Directory);
    EXPECT_TRUE(index.Nodes[NodeAt(index, "src/empty")].Children.empty());
    EXPECT_EQ(index.UnpackedBytes, 11u);
    if (f.Links) {
      const int64_t link = NodeAt(index, "src/link"), out = NodeAt(index, "src/out");
      ASSERT_GT(link, 0);
      EXPECT_EQ(index.Nodes[link].Kind, ArchiveKind::Link);
      EXPECT_EQ(index.Follow(static_cast<uint32_t>(link)), a);
      EXPECT_EQ(index.Follow(static_cast<uint32_t>(out)), -1) << "a link is never followed out";
    }
    ArchiveStream stream(source);
    EXPECT_EQ(ReadAll(stream, index.Nodes[longName]), "long\n");
    EXPECT_EQ(ReadAll(stream, an), "hello\n");  // behind the last one: read again from the start
    EXPECT_EQ(ReadAll(stream, an), "hello\n");
  }
}

// Counts the bytes read from the archive.
class CountingSource final : public ArchiveSource {
 public:
  explicit CountingSource(std::shared_ptr<const ArchiveSource> inner) : inner_(std::move(inner)) {}
  uint64_t Size() const override { return inner_->Size(); }
  int64_t ReadAt(uint64_t offset, void* buffer, size_t count) const override {
    const int64_t n = inner_->ReadAt(offset, buffer, count);
    if (n > 0) read_ += static_cast<uint64_t>(n);
    return n;
  }
  uint64_t BytesRead() const { return read_; }

 private:
  std::shared_ptr<const ArchiveSource> inner_;
  mutable uint64_t read_ = 0;
};

// Reads every file below a node depth-first in listing order, as the copy walks a tree.
void ReadTree(const ArchiveIndex& index, uint32_t node, ArchiveStream& stream, int& files) {
  std::vector<char> buf(8192);
  for (uint32_t child : index.Nodes[node].Children) {
    const ArchiveNode& n = index.Nodes[child];
    if (n.Kind == ArchiveKind::Directory) {
      ReadTree(index, child, stream, files);
      continue;
    }
    ASSERT_TRUE(stream.Seek(n.Entry, n.Size));
    ASSERT_EQ(stream.Read(buf.data(), buf.size()), 4096);
    ++files;
  }
}

TEST_F(ArchiveIndexTest, ATreeWalkedInListingOrderIsOnePassOverACompressedTar) {
  // Three directories of 100 files of 4 KiB that compress badly: a walk that went back would
  // read the archive again. bsdtar writes a level's directories before their contents, and takes
  // them in another order then.
  std::mt19937 random(7);
  for (int d = 0; d < 3; ++d) {
    const std::filesystem::path dir = dir_.Path() / "many" / ("part" + std::to_string(d));
    std::filesystem::create_directories(dir);
    for (int i = 0; i < 100; ++i) {
      std::ofstream out(dir / ("f" + std::to_string(i)), std::ios::binary);
      for (uint32_t k = 0; k < 4096; ++k) out.put(static_cast<char>(random()));
    }
  }
  ASSERT_TRUE(RunIn(dir_.Path(), "bsdtar -czf many.tgz many"));
  auto counting = std::make_shared<CountingSource>(Open(dir_.Path() / "many.tgz"));
  BuiltIndex built = BuildArchiveIndex(counting);
  ASSERT_EQ(built.Err, ArchiveError::None);
  const uint64_t afterIndex = counting->BytesRead();
  ArchiveStream stream(counting);
  int files = 0;
  ReadTree(built.Index, 0, stream, files);
  EXPECT_EQ(files, 300);
  // One pass, and at most one read block of the library beyond it.
  EXPECT_LE(counting->BytesRead() - afterIndex, counting->Size() + 256 * 1024) << counting->Size();
}

TEST_F(ArchiveIndexTest, DamagedAndForeignBytesAreToldApart) {
  ASSERT_TRUE(MakeArchive(dir_.Path(), kFormats[1]));  // tar.gz
  std::ifstream in(dir_.Path() / "x.tar.gz", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  struct Case {
    const char* Name;
    std::vector<uint8_t> Bytes;
    ArchiveError Expected;
  };
  std::vector<uint8_t> corrupt = bytes;
  for (size_t i = 20; i < corrupt.size() - 8; ++i) corrupt[i] ^= 0x5A;
  const Case cases[] = {
      {"truncated", std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2), ArchiveError::Damaged},
      {"corrupt", corrupt, ArchiveError::Damaged},
      {"text", std::vector<uint8_t>{'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '\n'}, ArchiveError::NotArchive},
      {"empty", {}, ArchiveError::NotArchive},
      {"compressed text", {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3, 0xcb, 0xc8, 0xe4, 2, 0, 0x7a, 0x7a, 0x6f, 0xed, 3, 0, 0, 0}, ArchiveError::NotArchive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(BuildArchiveIndex(ArchiveBytesSource(c.Bytes)).Err, c.Expected);
  }
}

TEST_F(ArchiveIndexTest, NamesThatClimbOutAreLeftOutAndAbsoluteOnesStayInside) {
  std::ofstream(dir_.Path() / "f") << "hi\n";
  ASSERT_TRUE(RunIn(dir_.Path(), "bsdtar -cf esc.tar -s ',^,../../etc/,' f && bsdtar -rf esc.tar -P -s ',^,/abs/,' f"));
  BuiltIndex built = BuildArchiveIndex(Open(dir_.Path() / "esc.tar"));
  ASSERT_EQ(built.Err, ArchiveError::None);
  EXPECT_EQ(built.Index.LeftOut, 1u);
  EXPECT_GT(NodeAt(built.Index, "abs/f"), 0);
  EXPECT_EQ(built.Index.Nodes[0].Children.size(), 1u);
}

// A file entry after a directory of the same name with entries in it: the directory stays, as
// extracting keeps it ("Can't replace existing directory with non-directory").
TEST_F(ArchiveIndexTest, AFileDoesNotReplaceADirectoryHoldingEntries) {
  ASSERT_TRUE(RunIn(dir_.Path(), "mkdir d && echo x > d/f && bsdtar -cf rep.tar d && rm -r d && echo file > d && "
                                 "bsdtar -rf rep.tar d"));
  BuiltIndex built = BuildArchiveIndex(Open(dir_.Path() / "rep.tar"));
  ASSERT_EQ(built.Err, ArchiveError::None);
  const int64_t d = NodeAt(built.Index, "d");
  ASSERT_GT(d, 0);
  EXPECT_EQ(built.Index.Nodes[static_cast<size_t>(d)].Kind, ArchiveKind::Directory);
  EXPECT_GT(NodeAt(built.Index, "d/f"), 0);
  EXPECT_EQ(built.Index.UnpackedBytes, 2u);
}

// One entry of an old portable cpio archive (all fields octal text), as "cpio -H odc" writes it.
std::string OdcEntry(const std::string& name, unsigned mode, unsigned ino, unsigned links, const std::string& data) {
  char header[80];
  std::snprintf(header, sizeof header, "070707%06o%06o%06o%06o%06o%06o%06o%011o%06o%011o", 1u, ino, mode, 0u, 0u,
                links, 0u, 0u, static_cast<unsigned>(name.size() + 1), static_cast<unsigned>(data.size()));
  return std::string(header) + name + '\0' + data;
}

// The same with an entry whose inode says it is a second name of d/f, though its mode says
// directory: d stays the directory holding f.
TEST_F(ArchiveIndexTest, ASecondNameDoesNotReplaceADirectoryHoldingEntries) {
  const std::string bytes = OdcEntry("d", 040755, 1, 1, "") + OdcEntry("d/f", 0100644, 2, 2, "x\n") +
                            OdcEntry("d", 040755, 2, 2, "") + OdcEntry("TRAILER!!!", 0, 0, 1, "");
  const auto* raw = reinterpret_cast<const uint8_t*>(bytes.data());
  BuiltIndex built = BuildArchiveIndex(ArchiveBytesSource(std::span<const uint8_t>(raw, bytes.size())));
  ASSERT_EQ(built.Err, ArchiveError::None) << built.Message;
  const int64_t d = NodeAt(built.Index, "d");
  ASSERT_GT(d, 0);
  EXPECT_EQ(built.Index.Nodes[static_cast<size_t>(d)].Kind, ArchiveKind::Directory);
  EXPECT_GT(NodeAt(built.Index, "d/f"), 0);
}

TEST_F(ArchiveIndexTest, ASparseEntryOver4GiBHasItsSizeAndReadsNearItsEnd) {
  const uint64_t size = 5ull << 30;
  {
    std::ofstream out(dir_.Path() / "big", std::ios::binary);
  }
  std::filesystem::resize_file(dir_.Path() / "big", size);
  {
    std::fstream end(dir_.Path() / "big", std::ios::in | std::ios::out | std::ios::binary);
    end.seekp(static_cast<std::streamoff>(size - 4));
    end << "tail";
  }
  ASSERT_TRUE(RunIn(dir_.Path(), "bsdtar -cf big.tar big"));
  const auto source = Open(dir_.Path() / "big.tar");
  BuiltIndex built = BuildArchiveIndex(source);
  ASSERT_EQ(built.Err, ArchiveError::None);
  const ArchiveNode& big = built.Index.Nodes[NodeAt(built.Index, "big")];
  EXPECT_EQ(big.Size, size);
  ArchiveStream stream(source);
  ASSERT_TRUE(stream.Seek(big.Entry, big.Size));
  // Skipping the hole block by block stays quick: only the last blocks hold data.
  std::vector<char> buf(1 << 20);
  uint64_t total = 0;
  std::string last;
  for (int64_t got; (got = stream.Read(buf.data(), buf.size())) > 0;) {
    total += static_cast<uint64_t>(got);
    if (total == size) last.assign(buf.data() + got - 4, 4);
  }
  EXPECT_EQ(total, size);
  EXPECT_EQ(last, "tail");
}

std::vector<uint8_t> Bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// Reads an entry to its end: the bytes read, and whether it ended in a read error.
std::pair<uint64_t, bool> ReadToEnd(ArchiveStream& stream, const ArchiveNode& n) {
  if (!stream.Seek(n.Entry, n.Size, n.EntryKey)) return {0, true};
  std::vector<char> buf(65536);
  uint64_t total = 0;
  for (;;) {
    const int64_t got = stream.Read(buf.data(), buf.size());
    if (got < 0) return {total, true};
    if (got == 0) return {total, false};
    total += static_cast<uint64_t>(got);
  }
}

// An entry whose data ends before its size (the archive cut short after it was indexed, or sizes
// that say more than the data holds) is a read error, never zeros to make up the size; a sparse
// entry's hole at its end is no such end.
TEST_F(ArchiveIndexTest, AnEntryWhoseDataEndsBeforeItsSizeIsAReadError) {
  {
    std::mt19937 random(3);  // bytes that do not compress: half the archive cuts into them
    std::ofstream out(dir_.Path() / "src/sub/big.bin", std::ios::binary);
    for (int i = 0; i < 300000; ++i) out.put(static_cast<char>(random()));
  }
  ASSERT_TRUE(RunIn(dir_.Path(), "bsdtar -czf cut.tgz src && bsdtar -cf cut.zip --format zip src && "
                                 "bsdtar -cf grown.zip --format zip src && "
                                 "bsdtar -cf grown-stored.zip --format zip --options zip:compression=store src"));
  ASSERT_TRUE(ChangeZipEntrySize(dir_.Path() / "grown.zip", "src/sub/big.bin", 1000));
  ASSERT_TRUE(ChangeZipEntrySize(dir_.Path() / "grown-stored.zip", "src/sub/big.bin", 1000));
  struct Case {
    const char* Name;
    bool Cut;  // the stream reads the archive's first half, the index was made of all of it
  };
  for (const Case c : {Case{"cut.tgz", true}, Case{"cut.zip", true}, Case{"grown.zip", false},
                       Case{"grown-stored.zip", false}}) {
    SCOPED_TRACE(c.Name);
    const std::vector<uint8_t> whole = Bytes(dir_.Path() / c.Name);
    const BuiltIndex built = BuildArchiveIndex(ArchiveBytesSource(whole));
    ASSERT_EQ(built.Err, ArchiveError::None) << built.Message;
    const int64_t big = NodeAt(built.Index, "src/sub/big.bin");
    ASSERT_GT(big, 0);
    const std::vector<uint8_t> read = c.Cut ? std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2) : whole;
    ArchiveStream stream(ArchiveBytesSource(read));
    const auto [bytes, failed] = ReadToEnd(stream, built.Index.Nodes[static_cast<size_t>(big)]);
    EXPECT_TRUE(failed) << bytes << " bytes read";
    EXPECT_LE(bytes, 300000u);
  }
  // A sparse file ending in a hole: bsdtar keeps only its data, the hole is read as zeros.
  {
    std::ofstream(dir_.Path() / "holes") << "head";
  }
  std::filesystem::resize_file(dir_.Path() / "holes", 3 << 20);
  ASSERT_TRUE(RunIn(dir_.Path(), "bsdtar -cf holes.tar holes"));
  const auto source = Open(dir_.Path() / "holes.tar");
  const BuiltIndex built = BuildArchiveIndex(source);
  ASSERT_EQ(built.Err, ArchiveError::None);
  ArchiveStream stream(source);
  const auto [bytes, failed] = ReadToEnd(stream, built.Index.Nodes[static_cast<size_t>(NodeAt(built.Index, "holes"))]);
  EXPECT_FALSE(failed);
  EXPECT_EQ(bytes, 3u << 20);
}

TEST_F(ArchiveIndexTest, AnIndexGoesToBytesAndBackAndDamagedBytesAreRefused) {
  ASSERT_TRUE(MakeArchive(dir_.Path(), kFormats[0]));
  BuiltIndex built = BuildArchiveIndex(Open(dir_.Path() / "x.zip"));
  ASSERT_EQ(built.Err, ArchiveError::None);
  const std::string bytes = SerializeArchiveIndex(built.Index);
  const auto back = ParseArchiveIndex(bytes);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(SerializeArchiveIndex(*back), bytes);
  EXPECT_EQ(NodeAt(*back, "src/sub/long name file.c"), NodeAt(built.Index, "src/sub/long name file.c"));
  EXPECT_FALSE(ParseArchiveIndex(bytes.substr(0, bytes.size() - 1)).has_value());
  EXPECT_FALSE(ParseArchiveIndex(bytes + "x").has_value());
  std::string loop = bytes;
  loop[8 * 5 + 8] = 5;  // the root's kind (after the header and its empty name): no kind has it
  EXPECT_FALSE(ParseArchiveIndex(loop).has_value());
  EXPECT_FALSE(ParseArchiveIndex("").has_value());
}

// One stream reads a damaged archive's files in archive order; each is what a fresh stream reads.
TEST(ArchiveStreamTest, AStreamLedElsewhereByReadDataStillReadsTheFileNamed) {
  const auto source = ArchiveBytesSource(kZipThatResyncsOnRead);
  const BuiltIndex built = BuildArchiveIndex(source);
  ASSERT_EQ(built.Err, ArchiveError::None);
  const int64_t again = NodeAt(built.Index, "src/again.txt"), a = NodeAt(built.Index, "src/a.txt");
  ASSERT_GE(again, 0);
  ASSERT_GE(a, 0);
  ArchiveStream onePass(source);
  ReadAll(onePass, built.Index.Nodes[static_cast<size_t>(again)]);
  ArchiveStream fresh(source);
  const ArchiveNode& file = built.Index.Nodes[static_cast<size_t>(a)];
  EXPECT_EQ(ReadAll(onePass, file), ReadAll(fresh, file));
  EXPECT_EQ(ReadAll(fresh, file), "hello\n");
}

TEST_F(ArchiveIndexTest, TheProgressCallbackSeesTheBytesAndCanStop) {
  ASSERT_TRUE(MakeArchive(dir_.Path(), kFormats[1]));
  uint64_t seenTotal = 0;
  int calls = 0;
  BuiltIndex stopped = BuildArchiveIndex(Open(dir_.Path() / "x.tar.gz"), [&](uint64_t, uint64_t total) {
    seenTotal = total;
    return ++calls < 1;
  });
  EXPECT_EQ(stopped.Err, ArchiveError::Cancelled);
  EXPECT_EQ(seenTotal, std::filesystem::file_size(dir_.Path() / "x.tar.gz"));
}

}  // namespace
