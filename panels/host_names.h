// The host (Linux) name behind an entry whose DOS name is an alias, so the panels can show
// which file APPLIC~1 and APPLIC~2 really are.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "panels/panel_model.h"

namespace panels {

// The host name of the entry (in the code page, characters it lacks as '?') when it differs
// from the DOS name other than in case; nothing for an entry shown by its own name, for "..",
// and when DOS cannot find the entry any more.
std::optional<std::string> AliasedHostName(const PanelSettings& p, const DirEntry& entry);

// The text cut to width columns by dropping its middle for "..", as paths are shortened.
std::string CutMiddle(std::string_view text, size_t width);

}  // namespace panels
