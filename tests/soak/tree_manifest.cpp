// TreeManifest: walks a tree without following links and writes one line per entry.
#include "tree_manifest.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace soak {
namespace {

// The product wraps modulo 2^64. Reading each byte as unsigned char keeps values above 127 from
// sign-extending into the hash's upper bits.
uint64_t Fnv1a(const std::string& bytes) {
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

// Holds the whole file in memory; one that can't be opened gives an empty string.
std::string Contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::string TreeManifest(const std::string& root) {
  namespace fs = std::filesystem;
  std::vector<std::string> lines;
  std::error_code error;
  // symlink_status looks at the link itself, so a root that is a dangling link doesn't count as
  // missing.
  if (!fs::exists(fs::symlink_status(root, error))) return "(missing)\n";
  for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::end(it);
       it.increment(error)) {
    const fs::path& path = it->path();
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) continue;
    std::ostringstream line;
    // The mask drops the file type bits: mode 0100644 prints as 644. Decimal is restored for the
    // size.
    line << fs::relative(path, root).string() << ' ' << std::oct << (st.st_mode & 07777)
         << std::dec << ' ';
    if (S_ISDIR(st.st_mode)) {
      line << "dir";
    } else if (S_ISLNK(st.st_mode)) {
      line << "link " << fs::read_symlink(path, error).string();
    } else if (S_ISREG(st.st_mode)) {
      line << "file " << st.st_size << ' ' << std::hex << Fnv1a(Contents(path));
    } else {
      line << "other";
    }
    lines.push_back(line.str());
  }
  // Directory iteration order is unspecified, so sorting makes manifests of an unchanged tree
  // compare equal.
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

}  // namespace soak
