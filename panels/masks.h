// The file-mask language of grey + and grey -: whether a mask may be used at all, and whether a
// file name (its DOS form, "readme.txt") matches it. Pure functions, exact with case.
#pragma once

#include <string_view>

namespace panels {

// Valid: no control character, no double quote, brackets balanced, "|" only inside brackets.
bool IsValidMask(std::string_view mask);
// The name part of the mask is a prefix of the name (up to its first "*"); the extension part is
// compared with the (up to) three characters after the name's first dot, up to its own "*".
bool MaskMatches(std::string_view name, std::string_view mask);

}  // namespace panels
