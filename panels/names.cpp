// The column form of names (base from column 1, extension right-aligned to column 12, column 9
// blank) is what the listing stores, draws and sorts; DisplayName turns it back into a DOS name.
#include "panels/names.h"

namespace panels {

std::string FormatName(std::string_view dosName) {
  size_t dot = dosName.find('.');
  if (dosName == "..") dot = std::string_view::npos;
  if (dot == std::string_view::npos) {
    std::string out(dosName.substr(0, 12));
    out.resize(12, ' ');
    return out;
  }
  std::string base(dosName.substr(0, std::min<size_t>(dot, 8)));
  std::string ext(dosName.substr(dot + 1, 3));
  std::string out = base;
  out.resize(12 - ext.size(), ' ');
  out += ext;
  return out;
}

std::string DisplayName(std::string_view form) {
  int k = 0;
  for (size_t i = 9; i < 12 && i < form.size(); ++i)
    if (form[i] != ' ') ++k;
  size_t space = form.find(' ');
  std::string out(form.substr(0, space));
  if (k > 0 && form.size() >= 12) {
    out += '.';
    out += form.substr(12 - k, k);
  }
  return out;
}

std::string LowerName(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string UpperName(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string StripLast(std::string_view s) {
  if (s.empty()) return {};
  return std::string(s.substr(0, s.size() - 1));
}

uint8_t CenterStart(uint8_t left, uint8_t right, std::string_view text) {
  return static_cast<uint8_t>((int{left} + int{right} - static_cast<int>(text.size())) / 2);
}

}  // namespace panels
