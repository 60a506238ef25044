// Building a search pattern from a typed text and finding it: a Horspool scan over byte sets for
// the longest fixed-length run of the pattern, a full check around each candidate, and the walk
// through the text's windows.
#include "viewer/text_search.h"

#include <algorithm>
#include <cstring>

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

}  // namespace

SearchPattern::SearchPattern(std::string_view codePageText, Decoding decoding) {
  for (const char ch : codePageText) {
    const auto code = static_cast<uint8_t>(ch);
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
    maxBytes_ += e.MaxBytes;
    elements_.push_back(std::move(e));
  }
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
  const size_t m = runSets_.size();
  shift_.fill(m);
  for (size_t k = 0; k + 1 < m; ++k)
    for (int b = 0; b < 256; ++b)
      if (runSets_[k][static_cast<size_t>(b)]) shift_[static_cast<size_t>(b)] = m - 1 - k;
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
  size_t best = size;
  // Candidate runs begin at q = start + prefix, prefix in [prefixMin_, prefixMax_].
  size_t q = from + prefixMin_;
  size_t qLast = to - 1 + prefixMax_;  // the last run start that can belong to a start < to
  while (q + m <= size && q <= qLast) {
    const uint8_t last = bytes[q + m - 1];
    if (runSets_[m - 1][last]) {
      size_t k = m - 1;
      while (k > 0 && runSets_[k - 1][bytes[q + k - 1]]) --k;
      if (k == 0) {
        const size_t lo = q >= prefixMax_ ? std::max(from, q - prefixMax_) : from;
        const size_t hi = std::min(to - 1, q - prefixMin_);
        for (size_t s = lo; s <= hi && s < best; ++s) {
          if (MatchAt(bytes, size, s) != 0) {
            best = s;
            // An earlier start can still come from a later run only within the prefix spread.
            qLast = std::min(qLast, best + prefixMax_);
            break;
          }
        }
      }
    }
    q += shift_[last];
  }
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
