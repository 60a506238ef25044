// Length-prefixed strings of the code page, as the programs' records and files hold them: one
// length byte (0..N) followed by N character bytes, only the first length-byte many meaningful.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace pc {

template <size_t N>
struct PString {
  static_assert(N <= 255);
  uint8_t Len = 0;
  char Data[N] = {};

  PString() = default;
  PString(std::string_view s) { Set(s); }  // NOLINT: implicit, as string assignment reads in the algorithms

  // Keeps the first N bytes of s; bytes past the length are zeroed (writers fill slots with zeros).
  void Set(std::string_view s) {
    Len = static_cast<uint8_t>(std::min(s.size(), N));
    std::memcpy(Data, s.data(), Len);
    std::memset(Data + Len, 0, N - Len);
  }
  std::string_view View() const { return {Data, Len}; }
  std::string Str() const { return std::string(Data, Len); }
  bool Empty() const { return Len == 0; }
  static constexpr size_t Capacity() { return N; }
  friend bool operator==(const PString& a, const PString& b) { return a.View() == b.View(); }
};

}  // namespace pc
