// Where KL's own files are (the PC programs, the association files, the system-information
// program and the CD-audio module), and the DOS path by which the programs reach a host
// directory: the one a mapped drive gives, or a drive letter mapped to it from Z: downwards.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace launcher {

// The home directory for the kl executable at exePath: <its directory>/home in the build tree,
// <prefix>/lib/kl (the configured library directory) when installed. nullopt when neither holds
// the panel program.
std::optional<std::string> FindHomeDir(std::string_view exePath);
// The running executable's own path.
std::string SelfExecutable();

// The DOS path of an existing host directory, ending in a backslash ("C:\WORK\", "Z:\"), mapping
// the first free drive letter from Z: down to it when no drive reaches it. nullopt when no letter
// is free or the path is too long for DOS.
std::optional<std::string> DosDirectoryReaching(std::string_view hostDir);

}  // namespace launcher
