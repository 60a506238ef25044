// The DOS names of host directory entries: which host names are valid 8.3 names, how every other
// name gets its stable `BASE~N.EXT` alias, and case-insensitive comparison of code-page names.
// Pure functions; no machine and no file system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pc::dos {

// A byte a DOS name may hold besides the dot: letters (code-page letters too), digits, _ - ~ !.
bool IsNameChar(uint8_t code);
// The byte a code-page character compares as: upper case, and one code for letters the code page
// holds twice.
uint8_t FoldChar(uint8_t code);
std::string FoldName(std::string_view name);
bool SameName(std::string_view a, std::string_view b);  // equal after folding
// The host name in the code page when the conversion is exact and reversible; empty when not.
std::string HostNameToCodePage(std::string_view hostName);
// A DOS name (code page) as the host name a new entry gets: lower case, UTF-8.
std::string NewHostName(std::string_view dosName);
// The 8.3 DOS name a host name has by itself (upper-cased), or empty when it needs an alias
// (not convertible, a character outside the allowed set, too long, a leading dot, ...).
std::string DirectDosName(std::string_view hostName);
// The base (up to 6 characters) and extension (up to 3) an alias of this host name is made from.
struct AliasParts {
  std::string Base;
  std::string Ext;
};
AliasParts AliasPartsOf(std::string_view hostName);
inline constexpr uint32_t kMaxAliasNumber = 999999;  // "X~999999": the base keeps one character
// BASE~N.EXT with the base shortened so the whole base stays at 8 characters.
std::string MakeAlias(const AliasParts& parts, uint32_t number);

}  // namespace pc::dos
