// A directory tree described in text, to prove afterwards that nothing in it changed: one line
// per entry (relative path, kind, permission bits, size, a hash of the contents or the link
// target), sorted. Times are left out: reading a file must not count as a change.
#pragma once

#include <string>

namespace soak {

std::string TreeManifest(const std::string& root);

}  // namespace soak
