// The scratch directory of the tests: made fresh under the temporary directory, filled with
// files and directories by relative path, and removed with everything in it (read-only entries
// too) when the test ends. One for every suite, in place of a copy in each fixture.
#pragma once

#include <stdlib.h>
#include <utime.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testdirs {

// The bytes a file of `size` made by ScratchDir::File holds: a pattern that repeats only after
// 251 x 256 bytes, so a copy shifted or cut short never compares equal.
inline std::vector<char> Pattern(uint64_t size) {
  std::vector<char> data(size);
  for (uint64_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return data;
}

class ScratchDir {
 public:
  ScratchDir() {
    // Eight characters: a valid DOS name, so the directory shows under its own name, no alias.
    std::string templ = (std::filesystem::temp_directory_path() / "ktXXXXXX").string();
    char* made = mkdtemp(templ.data());
    path_ = made ? std::filesystem::path(made) : std::filesystem::path(templ);
  }
  ~ScratchDir() {
    if (!owned_) return;
    namespace fs = std::filesystem;
    std::error_code ec;
    // Entries a test made read-only must not keep their directory alive.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it); it.increment(ec))
      if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }

  // A file of `size` bytes holding Pattern(size) (parent directories made too), dated `mtime`
  // (seconds since 1970) or now when 0; returns its host path.
  std::filesystem::path File(const std::string& relative, uint64_t size = 0, int64_t mtime = 0) const {
    const std::filesystem::path p = Make(relative);
    {
      std::ofstream out(p, std::ios::binary | std::ios::trunc);
      const std::vector<char> data = Pattern(size);
      out.write(data.data(), static_cast<std::streamsize>(data.size()));
    }
    SetTime(p, mtime);
    return p;
  }
  // A file of `size` zero bytes that takes no room on the disk (gigabytes for size columns).
  std::filesystem::path SparseFile(const std::string& relative, uint64_t size, int64_t mtime = 0) const {
    const std::filesystem::path p = Make(relative);
    { std::ofstream out(p, std::ios::binary | std::ios::trunc); }
    std::filesystem::resize_file(p, size);
    SetTime(p, mtime);
    return p;
  }
  std::filesystem::path Dir(const std::string& relative) const {
    std::filesystem::create_directories(path_ / relative);
    return path_ / relative;
  }
  // Uses a directory inside another scratch directory instead (removed with that one).
  void Relocate(const std::filesystem::path& inside) {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    path_ = inside;
    owned_ = false;
  }

 private:
  std::filesystem::path Make(const std::string& relative) const {
    const std::filesystem::path p = path_ / relative;
    std::filesystem::create_directories(p.parent_path());
    return p;
  }
  static void SetTime(const std::filesystem::path& p, int64_t mtime) {
    if (mtime == 0) return;
    struct utimbuf times{static_cast<time_t>(mtime), static_cast<time_t>(mtime)};
    utime(p.c_str(), &times);
  }

  std::filesystem::path path_;
  bool owned_ = true;
};

}  // namespace testdirs
