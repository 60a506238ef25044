// Building a search pattern from a typed text and finding it: a SIMD scan for the least common
// byte of the pattern's longest fixed-length run, a check of the run and of the whole pattern
// around each place found, and the walk through the text's windows.
#include "viewer/text_search.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "pc/codepage.h"

namespace viewer {

namespace {

// What a code-page character stands for regardless of case (š is at two codes, both lower case).
char32_t Folded(uint8_t code) { return pc::CodePageToUnicode(pc::CodePageLower(code)); }

std::string Utf8Of(char32_t ch) {
  std::string s;
  pc::AppendUtf8(s, ch);
  return s;
}

// How often a byte is expected in text, roughly: the anchor of a search is its rarest position.
int Commonness(uint8_t b) {
  static constexpr std::string_view kLettersByUse = "etaoinsrhldcumfpgwybvkxjqz";
  if (b == ' ') return 120;
  const uint8_t lower = b >= 'A' && b <= 'Z' ? static_cast<uint8_t>(b + 32) : b;
  if (const size_t at = kLettersByUse.find(static_cast<char>(lower)); at != std::string_view::npos)
    return 10 + 3 * static_cast<int>(kLettersByUse.size() - at);
  if (b >= '0' && b <= '9') return 20;
  return 4;  // punctuation, letters beyond ASCII, control bytes
}

// The first offset in [from, end) whose byte is one of the given (1 to 4) bytes; end if none.
size_t FindAnyOf(const uint8_t* bytes, size_t from, size_t end, const uint8_t* set, size_t n) {
  if (from >= end) return end;
  if (n == 1) {
    const void* hit = std::memchr(bytes + from, set[0], end - from);
    return hit != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(hit) - bytes) : end;
  }
  size_t i = from;
#ifdef __SSE2__
  __m128i wanted[4];
  for (size_t k = 0; k < n; ++k) wanted[k] = _mm_set1_epi8(static_cast<char>(set[k]));
  for (; i + 16 <= end; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    __m128i eq = _mm_cmpeq_epi8(x, wanted[0]);
    for (size_t k = 1; k < n; ++k) eq = _mm_or_si128(eq, _mm_cmpeq_epi8(x, wanted[k]));
    if (const int mask = _mm_movemask_epi8(eq); mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i < end; ++i)
    for (size_t k = 0; k < n; ++k)
      if (bytes[i] == set[k]) return i;
  return end;
}

}  // namespace

SearchPattern::SearchPattern(std::string_view codePageText, Decoding decoding) {
  for (const char ch : codePageText) {
    Element e = ElementFor(static_cast<uint8_t>(ch), decoding);
    maxBytes_ += e.MaxBytes;
    elements_.push_back(std::move(e));
  }
  ChooseFixedRun();
  ChooseAnchor();
}

SearchPattern::Element SearchPattern::ElementFor(uint8_t code, Decoding decoding) {
  Element e;
  if (code == ' ') {
    e.Alternatives = {"\r\n", " ", "\r", "\n"};
  } else {
    for (int other = 0; other < 256; ++other) {
      const auto x = static_cast<uint8_t>(other);
      if (x != code && (!pc::CodePageIsLetter(code) || Folded(x) != Folded(code))) continue;
      std::string bytes = decoding == Decoding::Utf8 && x >= 0x80
                              ? Utf8Of(pc::CodePageToUnicode(x))
                              : std::string(1, static_cast<char>(x));
      if (std::find(e.Alternatives.begin(), e.Alternatives.end(), bytes) == e.Alternatives.end())
        e.Alternatives.push_back(std::move(bytes));
    }
    std::stable_sort(e.Alternatives.begin(), e.Alternatives.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  }
  e.MaxBytes = e.Alternatives.front().size();
  e.MinBytes = e.Alternatives.back().size();
  return e;
}

void SearchPattern::ChooseFixedRun() {
  // The longest run (in bytes) of fixed-length elements.
  size_t bestBytes = 0;
  for (size_t i = 0; i < elements_.size();) {
    if (elements_[i].MinBytes != elements_[i].MaxBytes) {
      ++i;
      continue;
    }
    size_t j = i, bytes = 0;
    while (j < elements_.size() && elements_[j].MinBytes == elements_[j].MaxBytes) bytes += elements_[j++].MaxBytes;
    if (bytes > bestBytes) {
      bestBytes = bytes;
      runFirst_ = i;
      runCount_ = j - i;
    }
    i = j;
  }
  for (size_t i = 0; i < runFirst_; ++i) {
    prefixMin_ += elements_[i].MinBytes;
    prefixMax_ += elements_[i].MaxBytes;
  }
  for (size_t i = runFirst_; i < runFirst_ + runCount_; ++i) {
    const Element& e = elements_[i];
    for (size_t k = 0; k < e.MaxBytes; ++k) {
      std::array<bool, 256> set{};
      for (const std::string& alt : e.Alternatives) set[static_cast<uint8_t>(alt[k])] = true;
      runSets_.push_back(set);
    }
  }
}

void SearchPattern::ChooseAnchor() {
  // The run's position whose bytes are the least common, if it has at most four.
  int rarest = 0;
  for (size_t k = 0; k < runSets_.size(); ++k) {
    std::array<uint8_t, 4> bytes{};
    size_t count = 0;
    int commonness = 0;
    for (int b = 0; b < 256 && count <= 4; ++b) {
      if (!runSets_[k][static_cast<size_t>(b)]) continue;
      if (count < 4) bytes[count] = static_cast<uint8_t>(b);
      ++count;
      commonness += Commonness(static_cast<uint8_t>(b));
    }
    if (count > 4 || (anchorCount_ != 0 && commonness >= rarest)) continue;
    anchor_ = k;
    anchorBytes_ = bytes;
    anchorCount_ = count;
    rarest = commonness;
  }
}

size_t SearchPattern::MatchAt(const uint8_t* bytes, size_t size, size_t i) const {
  // A match does not begin inside a CR LF.
  if (i > 0 && bytes[i] == 10 && bytes[i - 1] == 13) return 0;
  const size_t start = i;
  for (const Element& e : elements_) {
    bool matched = false;
    for (const std::string& alt : e.Alternatives) {
      if (alt.size() <= size - i && std::memcmp(bytes + i, alt.data(), alt.size()) == 0) {
        i += alt.size();
        matched = true;
        break;
      }
    }
    if (!matched) return 0;
  }
  return i - start;
}

size_t SearchPattern::FindIn(const uint8_t* bytes, size_t size, size_t from, size_t to) const {
  to = std::min(to, size);
  if (elements_.empty() || from >= to) return size;
  const size_t m = runSets_.size();
  if (m == 0) {
    for (size_t i = from; i < to; ++i)
      if (MatchAt(bytes, size, i) != 0) return i;
    return size;
  }
  if (size < m) return size;
  size_t best = size;
  // Candidate runs begin at q = start + prefix, prefix in [prefixMin_, prefixMax_].
  size_t qLast = to - 1 + prefixMax_;  // the last run start that can belong to a start < to
  auto runAt = [&](size_t q) {
    for (size_t k = 0; k < m; ++k)
      if (!runSets_[k][bytes[q + k]]) return false;
    return true;
  };
  auto tryStarts = [&](size_t q) {
    const size_t lo = q >= prefixMax_ ? std::max(from, q - prefixMax_) : from;
    const size_t hi = std::min(to - 1, q - prefixMin_);
    for (size_t s = lo; s <= hi && s < best; ++s) {
      if (MatchAt(bytes, size, s) != 0) {
        best = s;
        // An earlier start can still come from a later run only within the prefix spread.
        qLast = std::min(qLast, best + prefixMax_);
        return;
      }
    }
  };
  if (anchorCount_ != 0) {
    // Jump from one place of the rarest byte of the run to the next.
    size_t p = from + prefixMin_ + anchor_;
    while (true) {
      const size_t end = std::min(size - m, qLast) + anchor_ + 1;
      p = FindAnyOf(bytes, p, end, anchorBytes_.data(), anchorCount_);
      if (p >= end) break;
      const size_t q = p - anchor_;
      if (runAt(q)) tryStarts(q);
      ++p;
    }
    return best;
  }
  // Every position of the run has more than four bytes: try each place in turn.
  for (size_t q = from + prefixMin_; q + m <= size && q <= qLast; ++q)
    if (runAt(q)) tryStarts(q);
  return best;
}

SearchResult SearchText(TextSource& text, const SearchPattern& pattern, uint64_t from,
                        const std::function<bool(uint64_t)>& keepGoing) {
  SearchResult result;
  const uint64_t length = text.Length();
  if (pattern.Empty() || from < 1) return result;
  const uint64_t overlap = pattern.MaxBytes();
  while (from <= length) {
    if (keepGoing && !keepGoing(from)) {
      result.Outcome = SearchOutcome::Stopped;
      return result;
    }
    // The window starts one byte early, so a match can be told from the tail of a CR LF.
    const uint64_t first = from > 1 ? from - 1 : 1;
    const std::span<const uint8_t> window = text.WindowAt(first);
    if (window.empty()) break;
    const uint64_t end = first + window.size();  // position after the window
    const bool last = end > length;
    // Starts whose longest match could run past the window are left to the next window.
    const uint64_t limit = last ? end : (end > first + overlap ? end - overlap : first + 1);
    if (limit <= from) break;  // a window no larger than a match: cannot go on
    const size_t found = pattern.FindIn(window.data(), window.size(), static_cast<size_t>(from - first),
                                        static_cast<size_t>(limit - first));
    if (found < window.size()) {
      result.Outcome = SearchOutcome::Found;
      result.Pos = first + found;
      result.Bytes = pattern.MatchAt(window.data(), window.size(), found);
      return result;
    }
    if (last) break;
    from = limit;
  }
  return result;
}

}  // namespace viewer
