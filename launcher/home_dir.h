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
// the first free drive letter from Z: down to it when no drive reaches it, or when the path a
// drive gives is longer than `longest`. nullopt when no letter is free or the path is too long
// for DOS.
std::optional<std::string> DosDirectoryReaching(std::string_view hostDir, size_t longest = 255);

// The longest DOS path the home directory may have: the panel program composes commands from it,
// a program name (12), a blank and a name typed into its 60-column field, and a command longer
// than 255 characters is refused. A deeper home directory gets a drive letter of its own.
inline constexpr size_t kLongestHomeDosPath = 255 - 12 - 1 - 60;

}  // namespace launcher
