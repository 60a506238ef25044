// The viewer's text search: a typed text (code page) becomes a pattern of characters, each of
// which matches its bytes in either case (ASCII and the Slovak letters of the code page), as
// the code page stores them or, with UTF-8 decoding on, as UTF-8. A blank matches a blank or one
// line break (CR LF, CR or LF), so a phrase wrapped onto the next line is found too. The search
// runs forward through the text window by window, with windows overlapping by the longest match,
// so a match across a window boundary is found like any other.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/text_layout.h"
#include "viewer/text_source.h"

namespace viewer {

class SearchPattern {
 public:
  SearchPattern() = default;
  SearchPattern(std::string_view codePageText, Decoding decoding);

  bool Empty() const { return elements_.empty(); }
  size_t MaxBytes() const { return maxBytes_; }
  // Length of the match at offset i of bytes (whose previous byte, when i > 0, is bytes[i-1]),
  // 0 when there is none.
  size_t MatchAt(const uint8_t* bytes, size_t size, size_t i) const;
  // The first match starting at an offset in [from, to) that ends within size: its offset, or
  // size when there is none.
  size_t FindIn(const uint8_t* bytes, size_t size, size_t from, size_t to) const;

 private:
  struct Element {
    std::vector<std::string> Alternatives;  // byte strings, longest first
    size_t MinBytes = 0, MaxBytes = 0;
  };
  // The byte strings one typed character matches (both cases of a letter, a blank any line end).
  static Element ElementFor(uint8_t code, Decoding decoding);
  // The construction's two choices below: the run, and the anchor in it.
  void ChooseFixedRun();
  void ChooseAnchor();
  std::vector<Element> elements_;
  size_t maxBytes_ = 0;
  // The longest run of elements whose alternatives have one length: searched for first (from
  // one place of its least common byte to the next), then the whole pattern is checked around
  // each candidate.
  size_t runFirst_ = 0, runCount_ = 0;
  size_t prefixMin_ = 0, prefixMax_ = 0;  // bytes before the run within a match
  std::vector<std::array<bool, 256>> runSets_;
  // The run's position scanned for first (with SIMD), its bytes and their count (0: none).
  size_t anchor_ = 0;
  std::array<uint8_t, 4> anchorBytes_{};
  size_t anchorCount_ = 0;
};

enum class SearchOutcome { Found, NotFound, Stopped };

struct SearchResult {
  SearchOutcome Outcome = SearchOutcome::NotFound;
  uint64_t Pos = 0;    // first position of the match
  uint64_t Bytes = 0;  // its length
};

// Looks for the first match that starts at or after position from. keepGoing(pos) is called
// before each window with the position reached; when it returns false the search stops.
SearchResult SearchText(TextSource& text, const SearchPattern& pattern, uint64_t from,
                        const std::function<bool(uint64_t)>& keepGoing);

}  // namespace viewer
