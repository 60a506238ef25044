// Masks of the selection keys. The brackets and "|" only count for validity; "?" is an ordinary
// character, and a mask always tests a prefix of the name, never the whole name.
#include "panels/masks.h"

#include <cstddef>

namespace panels {

bool IsValidMask(std::string_view mask) {
  int depth = 0;
  for (unsigned char c : mask) {
    if (c < 32 || c == '"') return false;
    if (c == '[') {
      ++depth;
    } else if (c == ']') {
      if (depth == 0) return false;
      --depth;
    } else if (c == '|') {
      if (depth == 0) return false;
    }
  }
  return depth == 0;
}

namespace {

// The characters of name after its first dot (from the start when it has none), at most count.
std::string_view AfterDot(std::string_view name, size_t count) {
  size_t dot = name.find('.');
  size_t from = dot == std::string_view::npos ? 0 : dot + 1;
  return name.substr(from, count);
}

}  // namespace

bool MaskMatches(std::string_view name, std::string_view mask) {
  const size_t dot = mask.find('.');
  const size_t star = mask.find('*');
  const bool hasDot = dot != std::string_view::npos;
  const bool hasStar = star != std::string_view::npos;

  bool extensionPasses = false;
  if (hasDot) {
    std::string_view x = mask.substr(dot + 1, 3);
    size_t k = x.find('*');
    if (k != std::string_view::npos) {
      std::string_view e = x.substr(0, k);
      extensionPasses = AfterDot(name, e.size()) == e;
    } else {
      extensionPasses = AfterDot(name, 3) == x;
    }
  } else {
    extensionPasses = name.find('.') == std::string_view::npos;
  }
  if (!extensionPasses) return false;

  std::string_view base;
  if (hasStar && (!hasDot || star < dot)) base = mask.substr(0, star);
  else if (hasDot) base = mask.substr(0, dot);
  else base = mask;
  return name.substr(0, base.size()) == base;
}

}  // namespace panels
