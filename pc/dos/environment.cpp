// The DOS environment in the machine's host area (NAME=VALUE\0 ... \0\0, code page), and the
// time of day, the date and file dates in DOS packed form.
#include <cstring>
#include <ctime>

#include "pc/clock.h"
#include "pc/dos/dos.h"
#include "pc/dos/paths.h"
#include "pc/machine.h"

namespace pc::dos {
namespace {

// Reads and rewrites the variable block in place in the shared host area, keeping no copy between
// calls. Lookups and changes walk it afresh through Strings, whose views point into the block and
// hold only until it is next written. The time and date functions don't touch the block; they
// convert between clock values and DOS fields.
char* Block() { return M().Host().Environment; }

// The strings of the block in order; stops at the empty one or the block's end.
std::vector<std::string_view> Strings() {
  std::vector<std::string_view> out;
  const char* p = Block();
  const char* end = p + kDosEnvironmentBytes;
  while (p < end && *p != '\0') {
    // Bounded, so a string without its NUL ends with the block and is the last one returned.
    const size_t len = strnlen(p, static_cast<size_t>(end - p));
    out.emplace_back(p, len);
    p += len + 1;
  }
  return out;
}

// Ignores case for ASCII letters only. The `=` must stand right after the name, so PATH does not
// match "PATHX=1".
bool NameIs(std::string_view entry, std::string_view name) {
  if (entry.size() <= name.size() || entry[name.size()] != '=') return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto a = static_cast<unsigned char>(entry[i]);
    const auto b = static_cast<unsigned char>(name[i]);
    if ((a >= 'a' && a <= 'z' ? a - 32 : a) != (b >= 'a' && b <= 'z' ? b - 32 : b)) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> GetEnv(std::string_view name) {
  Activity();
  for (const auto entry : Strings()) {
    if (NameIs(entry, name)) return std::string(entry.substr(name.size() + 1));
  }
  return std::nullopt;
}

bool SetEnv(std::string_view name, std::string_view value) {
  Activity();
  // The length 2 keeps the NUL in the set; without it the literal would end at `=`.
  if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string_view::npos ||
      value.find('\0') != std::string_view::npos) {
    return false;
  }
  std::vector<std::string> kept;
  for (const auto entry : Strings()) {
    if (!NameIs(entry, name)) kept.emplace_back(entry);
  }
  // An empty value removes the variable; a changed one moves to the end.
  if (!value.empty()) kept.push_back(std::string(name) + "=" + std::string(value));
  // Starts at 1 for the closing empty string: "A=1" alone gives 1 + 4 = 5.
  size_t total = 1;
  for (const auto& s : kept) total += s.size() + 1;
  // Checked before the block is cleared, so a refusal leaves the old variables intact.
  if (total + 1 > kDosEnvironmentBytes) return false;
  char* p = Block();
  // The zeros serve as each string's NUL and the closing one; the copies below write none.
  std::memset(p, 0, kDosEnvironmentBytes);
  for (const auto& s : kept) {
    std::memcpy(p, s.data(), s.size());
    p += s.size() + 1;
  }
  return true;
}

TimeOfDay GetTime() {
  const LocalTime t = Now();
  return {static_cast<uint8_t>(t.Hour), static_cast<uint8_t>(t.Minute), static_cast<uint8_t>(t.Second),
          static_cast<uint8_t>(t.Hundredths)};
}

Date GetDate() {
  const LocalTime t = Now();
  return {static_cast<uint16_t>(t.Year), static_cast<uint8_t>(t.Month), static_cast<uint8_t>(t.Day),
          static_cast<uint8_t>(t.DayOfWeek)};
}

uint32_t PackDateTime(int64_t hostSeconds) {
  const time_t secs = static_cast<time_t>(hostSeconds);
  tm t{};
  if (!localtime_r(&secs, &t)) return (1u << 5 | 1u) << 16;  // 1980-01-01
  // DOS dates run from 1980 to 2107; times outside stand at the nearest end.
  if (t.tm_year < 80) return (1u << 5 | 1u) << 16;
  if (t.tm_year > 207) return ((127u << 9 | 12u << 5 | 31u) << 16) | (23u << 11 | 59u << 5 | 29u);
  // 2024-03-15 13:45:31 packs to 586Fh and 6DAFh; seconds are halved, so 31 comes back as 30.
  const uint32_t date = static_cast<uint32_t>((t.tm_year - 80) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
  const uint32_t time = static_cast<uint32_t>(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
  return date << 16 | time;
}

int64_t UnpackDateTime(uint32_t dateTime) {
  const uint32_t date = dateTime >> 16;
  const uint32_t time = dateTime & 0xFFFF;
  tm t{};
  t.tm_year = static_cast<int>((date >> 9) + 80);
  // mktime normalizes fields out of range: a zero date becomes 1979-11-30.
  t.tm_mon = static_cast<int>((date >> 5) & 15) - 1;
  t.tm_mday = static_cast<int>(date & 31);
  t.tm_hour = static_cast<int>(time >> 11);
  t.tm_min = static_cast<int>((time >> 5) & 63);
  t.tm_sec = static_cast<int>((time & 31) * 2);
  // Lets mktime decide whether summer time applied, as the packed form does not say.
  t.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&t));
}

}  // namespace pc::dos
