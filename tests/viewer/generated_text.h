// Generated text files for the viewer's property tests: random line lengths (around the 80-cell
// row width too), every kind of line end, empty lines, control bytes and code-page letters, or
// UTF-8 characters (Slovak letters, a box character, characters the code page lacks, and broken
// sequences).
#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace viewer_test {

inline std::string GeneratedText(uint32_t seed, size_t maxBytes, bool utf8 = false) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  const size_t target = static_cast<size_t>(pick(static_cast<int>(maxBytes) + 1));
  static constexpr int kLengths[] = {0, 1, 2, 79, 80, 81, 159, 160, 161, 240};
  std::string text;
  while (text.size() < target) {
    const int length = pick(3) == 0 ? kLengths[pick(10)] : pick(100);
    for (int i = 0; i < length; ++i) {
      switch (pick(20)) {
        case 0: text += '\t'; break;
        case 1: text += static_cast<char>(7 + pick(2)); break;  // BEL or BS
        case 2:
          if (utf8) {
            static const char* const kChars[] = {"\xC4\x8D", "\xC5\xBD", "\xE2\x94\x80", "\xE2\x82\xAC",
                                                 "\xF0\x9F\x98\x80", "\xC3", "\xA1", "\xE2\x94"};
            text += kChars[pick(8)];
          } else {
            text += static_cast<char>(128 + pick(128));
          }
          break;
        default: text += static_cast<char>('a' + pick(26)); break;
      }
    }
    switch (pick(5)) {
      case 0: text += '\r'; break;
      case 1: text += '\n'; break;
      case 2: text += "\n\r"; break;
      default: text += "\r\n"; break;
    }
  }
  text.resize(target);
  return text;
}

}  // namespace viewer_test
