// What a command line handed over by a PC program asks for, decided without running anything:
// the commands kl does itself (cd, chdir, drive change), a PC program, or a line for /bin/sh in
// which every word naming an existing DOS file or directory has become its host path, quoted.
// Looking names up goes through a resolver, so the rules are tested without a file system.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

enum class CommandKind {
  Empty,            // nothing but blanks
  ShowDirectory,    // "cd" alone: print the current directory
  ChangeDirectory,  // "cd PATH": Argument = the path as typed (quotes taken off)
  SelectDrive,      // "X:": Argument = the letter, upper case
  PcProgram,        // ProgramHostPath + Args (DOS words)
  Shell,            // ShellLine for /bin/sh -c (host bytes)
};

struct Command {
  CommandKind Kind = CommandKind::Empty;
  std::string Argument;
  std::string ProgramHostPath;
  std::vector<std::string> Args;
  std::string ShellLine;
};

// An existing host object a DOS word names.
struct ResolvedName {
  std::string HostPath;     // absolute
  bool Directory = false;
  bool Executable = false;  // a regular file the user may execute
};
// Looks a DOS word up in the current DOS directory; nullopt when it names nothing that exists.
using NameResolver = std::function<std::optional<ResolvedName>(std::string_view dosWord)>;

// hostCwd: host path of the current DOS directory (relative forms are made against it).
Command InterpretCommand(std::string_view line, const NameResolver& resolve,
                         std::string_view hostCwd);

// A word of one shell word that means exactly `text` ('...' when it holds anything special).
std::string ShellQuote(std::string_view text);
// True when the word can be a DOS path: drive, backslashes, dots and DOS name characters only.
bool LooksLikeDosPath(std::string_view word);
// Code-page bytes as typed to host (UTF-8) text.
std::string TypedToHost(std::string_view codePage);

}  // namespace launcher
