// 8.3 names and aliases. A host name keeps its own (upper-cased) name on DOS only when it is a
// valid 8.3 name made of the allowed characters and no other name of the directory folds to the
// same; every other name gets `BASE~N.EXT`, numbered in sorted host-name order so a listing gives
// the same aliases every time. The allowed set (letters, digits, _ - ~ !) matters beyond DOS:
// commands are composed from these names, so a blank or a shell metacharacter never appears.
#include "pc/dos/names.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "pc/codepage.h"
#include "pc/dos/dos.h"

namespace pc::dos {
namespace {

// One character of UTF-8, or nullopt for a malformed sequence (overlong, surrogate, cut short).
std::optional<char32_t> NextUtf8(std::string_view s, size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i++]);
  if (b0 < 0x80) return b0;
  int extra = 0;
  char32_t ch = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) { extra = 1; ch = b0 & 0x1F; min = 0x80; }
  else if ((b0 & 0xF0) == 0xE0) { extra = 2; ch = b0 & 0x0F; min = 0x800; }
  else if ((b0 & 0xF8) == 0xF0) { extra = 3; ch = b0 & 0x07; min = 0x10000; }
  else return std::nullopt;
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size()) return std::nullopt;
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    ch = (ch << 6) | (b & 0x3F);
    ++i;
  }
  if (ch < min || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return std::nullopt;
  return ch;
}

// Appends the alias form of host-name text: allowed characters folded, blanks and dots dropped,
// everything else (also what the code page lacks) as `_`, at most `limit` characters.
void AppendAliasChars(std::string_view text, size_t limit, std::string& out) {
  size_t i = 0;
  while (i < text.size() && out.size() < limit) {
    const auto ch = NextUtf8(text, i);
    if (ch && (*ch == U' ' || *ch == U'.')) continue;
    const auto code = ch ? UnicodeToCodePage(*ch) : std::nullopt;
    out += (code && IsNameChar(*code)) ? static_cast<char>(FoldChar(*code)) : '_';
  }
}

}  // namespace

bool IsNameChar(uint8_t code) {
  if (code >= '0' && code <= '9') return true;
  if (code == '_' || code == '-' || code == '~' || code == '!') return true;
  return CodePageIsLetter(code);
}

uint8_t FoldChar(uint8_t code) {
  if (code < 0x80) return CodePageUpper(code);
  const auto canonical = UnicodeToCodePage(CodePageToUnicode(code));
  return CodePageUpper(canonical ? *canonical : code);
}

std::string FoldName(std::string_view name) {
  std::string out(name);
  for (auto& c : out) c = static_cast<char>(FoldChar(static_cast<uint8_t>(c)));
  return out;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldChar(static_cast<uint8_t>(a[i])) != FoldChar(static_cast<uint8_t>(b[i]))) return false;
  }
  return true;
}

std::string HostNameToCodePage(std::string_view hostName) {
  if (hostName.empty()) return {};
  auto converted = Utf8ToCodePage(hostName, 0);
  // Only an exact round trip counts: the DOS name must lead back to this very host name.
  if (!converted || CodePageToUtf8(*converted) != hostName) return {};
  if (converted->find('\0') != std::string::npos) return {};
  return *converted;
}

std::string NewHostName(std::string_view dosName) {
  std::string lower(dosName);
  for (auto& c : lower) c = static_cast<char>(CodePageLower(static_cast<uint8_t>(c)));
  return CodePageToUtf8(lower);
}

bool IsValidDosName(std::string_view name) {
  const size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  for (const std::string_view part : {base, ext}) {
    for (const char c : part) {
      if (!IsNameChar(static_cast<uint8_t>(c))) return false;
    }
  }
  return true;
}

std::string DirectDosName(std::string_view hostName) {
  const std::string cp = HostNameToCodePage(hostName);
  if (cp.empty() || !IsValidDosName(cp)) return {};
  return FoldName(cp);
}

AliasParts AliasPartsOf(std::string_view hostName) {
  const size_t first = hostName.find_first_not_of('.');
  const std::string_view rest = first == std::string_view::npos ? std::string_view{} : hostName.substr(first);
  const size_t dot = rest.rfind('.');
  AliasParts parts;
  AppendAliasChars(rest.substr(0, dot), 6, parts.Base);
  if (dot != std::string_view::npos) AppendAliasChars(rest.substr(dot + 1), 3, parts.Ext);
  if (parts.Base.empty()) parts.Base = "_";
  return parts;
}

std::string MakeAlias(const AliasParts& parts, uint32_t number) {
  const std::string suffix = "~" + std::to_string(number);
  std::string alias = parts.Base.substr(0, 8 - std::min<size_t>(suffix.size(), 7)) + suffix;
  if (!parts.Ext.empty()) alias += "." + parts.Ext;
  return alias;
}

std::vector<NameEntry> DosNamesOf(const std::vector<std::string>& hostNames) {
  std::vector<NameEntry> entries(hostNames.size());
  std::unordered_map<std::string, int> directCount;
  for (size_t i = 0; i < hostNames.size(); ++i) {
    entries[i].HostName = hostNames[i];
    if (hostNames[i] == "." || hostNames[i] == "..") {
      entries[i].DosName = hostNames[i];
      continue;
    }
    entries[i].DosName = DirectDosName(hostNames[i]);
    if (!entries[i].DosName.empty()) ++directCount[entries[i].DosName];
  }
  // Names that are taken by entries keeping their own name; aliases go around them.
  std::unordered_set<std::string> taken;
  std::vector<size_t> aliased;
  for (size_t i = 0; i < entries.size(); ++i) {
    auto& e = entries[i];
    if (e.DosName == "." || e.DosName == "..") continue;
    if (!e.DosName.empty() && directCount[e.DosName] == 1) {
      taken.insert(e.DosName);
    } else {
      e.DosName.clear();
      e.Aliased = true;
      aliased.push_back(i);
    }
  }
  std::sort(aliased.begin(), aliased.end(),
            [&](size_t a, size_t b) { return hostNames[a] < hostNames[b]; });
  // Next number to try per base and extension, so many collisions stay linear.
  std::unordered_map<std::string, uint32_t> nextNumber;
  for (const size_t i : aliased) {
    const AliasParts parts = AliasPartsOf(hostNames[i]);
    uint32_t& next = nextNumber[parts.Base + "." + parts.Ext];
    for (uint32_t n = std::max<uint32_t>(next, 1); n <= kMaxAliasNumber; ++n) {
      std::string alias = MakeAlias(parts, n);
      if (taken.insert(alias).second) {
        entries[i].DosName = std::move(alias);
        next = n + 1;
        break;
      }
    }
  }
  return entries;
}

}  // namespace pc::dos
