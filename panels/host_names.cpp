// Host names of aliased entries: the host name DOS gives for the entry's DOS path.
#include "panels/host_names.h"

#include <strings.h>

#include "panels/names.h"
#include "pc/codepage.h"
#include "pc/dos/dos.h"

namespace panels {

std::optional<std::string> AliasedHostName(const PanelSettings& p, const DirEntry& entry) {
  std::string_view column = entry.Name.View();
  if (column == kParentName || column.empty()) return std::nullopt;
  std::string dosName = DisplayName(column);
  const std::string hostName = pc::dos::HostNameFor(std::string(p.Path.View()) + dosName).value_or("");
  if (hostName.empty()) return std::nullopt;
  std::string shown = pc::Utf8ToCodePage(hostName).value_or(hostName);
  // Control characters would act on the console instead of showing.
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  if (shown.size() == dosName.size() && strncasecmp(shown.c_str(), dosName.c_str(), shown.size()) == 0)
    return std::nullopt;
  return shown;
}

std::string CutMiddle(std::string_view text, size_t width) {
  if (text.size() <= width) return std::string(text);
  if (width < 4) return std::string(text.substr(0, width));
  size_t head = (width - 2) / 2, tail = width - 2 - head;
  return std::string(text.substr(0, head)) + ".." + std::string(text.substr(text.size() - tail));
}

}  // namespace panels
