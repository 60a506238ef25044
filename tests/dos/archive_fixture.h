// Archives for the tests, made by bsdtar from a small tree: two files (one with a long name in
// a subdirectory), an empty directory, a link inside the archive and one that leads out of it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kl_archive_test {

struct ArchiveFormat {
  const char* Extension;
  const char* Options;  // bsdtar's, for this format
  bool Links;           // the format keeps symbolic links
  const char* DosName;  // of x.<extension>
};
inline constexpr ArchiveFormat kFormats[] = {
    {"zip", "--format zip", true, "X.ZIP"},      {"tar.gz", "-z", true, "XTAR~1.GZ"},
    {"tar.xz", "-J", true, "XTAR~1.XZ"},            {"7z", "--format 7zip", true, "X.7Z"},
    {"iso", "--format iso9660", true, "X.ISO"},  {"cpio", "--format cpio", true, "X~1.CPI"},
};

inline bool HaveBsdtar() { return std::system("command -v bsdtar >/dev/null 2>&1") == 0; }

// Runs a shell command in dir; true when it succeeded.
inline bool RunIn(const std::filesystem::path& dir, const std::string& command) {
  const std::string line = "cd '" + dir.string() + "' && " + command + " >/dev/null 2>&1";
  return std::system(line.c_str()) == 0;
}

// Writes the tree under dir/src: src/a.txt ("hello\n", dated 2020-03-04 05:06:08 UTC),
// src/sub/long name file.c ("long\n"), src/empty/, src/link -> a.txt, src/out -> ../../../etc/passwd.
inline void MakeTree(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  fs::create_directories(dir / "src/sub");
  fs::create_directories(dir / "src/empty");
  std::ofstream(dir / "src/a.txt") << "hello\n";
  std::ofstream(dir / "src/sub/long name file.c") << "long\n";
  fs::create_symlink("a.txt", dir / "src/link");
  fs::create_symlink("../../../etc/passwd", dir / "src/out");
  RunIn(dir, "TZ=UTC touch -d '2020-03-04 05:06:08' src/a.txt");
}

inline constexpr int64_t kATxtTime = 1583298368;  // 2020-03-04 05:06:08 UTC

// bsdtar makes dir/x.<extension> of src.
inline bool MakeArchive(const std::filesystem::path& dir, const ArchiveFormat& f) {
  return RunIn(dir, std::string("bsdtar -cf x.") + f.Extension + " " + f.Options + " src");
}

// Makes an entry of a zip bsdtar wrote claim `by` bytes more (fewer, when negative) than its
// data: its uncompressed size in the central directory (and in the local header, where bsdtar
// put one there) changes. Its data then ends before its size, as in an archive cut short where
// the format cannot tell, or goes on beyond it.
inline bool ChangeZipEntrySize(const std::filesystem::path& zip, const std::string& name, int32_t by) {
  std::ifstream in(zip, std::ios::binary);
  std::vector<char> d((std::istreambuf_iterator<char>(in)), {});
  in.close();
  const auto u16 = [&](size_t at) { return static_cast<uint32_t>(static_cast<uint8_t>(d[at]) | static_cast<uint8_t>(d[at + 1]) << 8); };
  const auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  const auto grow = [&](size_t at) {
    const uint32_t v = u32(at) + static_cast<uint32_t>(by);
    for (int i = 0; i < 4; ++i) d[at + i] = static_cast<char>(v >> (8 * i));
  };
  bool grown = false;
  for (size_t at = 0; at + 46 <= d.size(); ++at) {
    if (std::memcmp(&d[at], "PK\x01\x02", 4) != 0) continue;
    const size_t nameLength = u16(at + 28);
    if (at + 46 + nameLength > d.size() || std::string(&d[at + 46], nameLength) != name) continue;
    grow(at + 24);
    const size_t local = u32(at + 42);
    if (local + 26 <= d.size() && u32(local + 22) != 0) grow(local + 22);
    grown = true;
  }
  std::ofstream(zip, std::ios::binary | std::ios::trunc).write(d.data(), static_cast<std::streamsize>(d.size()));
  return grown;
}

}  // namespace kl_archive_test
