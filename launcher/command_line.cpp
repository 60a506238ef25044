// Splitting and classifying the command line; building the shell line.
#include "launcher/command_line.h"

#include <cctype>

#include "pc/codepage.h"
#include "pc/shell_quote.h"

namespace launcher {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool IsDosNameChar(uint8_t c) {
  if (std::isalnum(c)) return true;
  if (c == '_' || c == '-' || c == '~' || c == '!') return true;
  return c >= 128 && pc::CodePageIsLetter(c);
}

// Characters that make a line more than one simple command for the shell.
bool HasShellSyntax(std::string_view s) {
  for (char c : s)
    if (std::string_view(";|&<>`$()").find(c) != std::string_view::npos) return true;
  return false;
}

// Words after which the shell expects a command name.
bool StartsCommand(std::string_view word) {
  return word == "|" || word == "||" || word == "&&" || word == ";" || word == "&" ||
         word == "(" || word == "!";
}

std::string_view Parent(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string_view BaseName(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string Extension(std::string_view word) {
  if (word.size() < 5 || word[word.size() - 4] != '.') return {};
  return Lower(word.substr(word.size() - 3));
}

bool EndsWithProgramExtension(std::string_view word) {
  std::string ext = Extension(word);
  return ext == "exe" || ext == "com";
}

// A command word that is a bare name without an extension ("ls", "make") is looked up on PATH as
// typed, never in the current directory: a file that happens to be called "ls" in a browsed
// directory must not run instead of /bin/ls. Names with an extension ("run.sh", "prog.exe") and
// names with a path are files the user points at, as on DOS.
bool IsBareCommandName(std::string_view word) {
  return word.find_first_of(".\\:") == std::string_view::npos;
}

// The shell word for a resolved name: relative to the current directory when it is in it (so a
// command's messages show the plain name), absolute otherwise; never starting with '-'.
std::string HostWord(const ResolvedName& name, std::string_view hostCwd, bool commandPosition) {
  std::string path = name.HostPath;
  if (Parent(path) == hostCwd && BaseName(path) != "") {
    std::string base(BaseName(path));
    // As a command, a bare name would be looked up on PATH; DOS runs the file in the
    // current directory (one that may not be run is reported as such, naming the file).
    if (base[0] == '-' || (commandPosition && !name.Directory))
      base = "./" + base;
    path = base;
  }
  return ShellQuote(path);
}

// Where a word of the line stands, so the separators around it stay as typed.
struct Word {
  size_t Begin = 0, End = 0;
};

std::string_view WordText(std::string_view text, const Word& w) {
  return text.substr(w.Begin, w.End - w.Begin);
}

// The commands kl does itself: "X:" alone selects a drive; cd / chdir, also written "cd.." or
// "cd\" as DOS allows, when the line is that one command.
std::optional<Command> OwnCommand(std::string_view text) {
  Command command;
  if (text.size() == 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0]))) {
    command.Kind = CommandKind::SelectDrive;
    command.Argument = std::string(1, static_cast<char>(std::toupper(
                                          static_cast<unsigned char>(text[0]))));
    return command;
  }
  for (std::string_view name : {std::string_view("chdir"), std::string_view("cd")}) {
    if (text.size() < name.size() || Lower(text.substr(0, name.size())) != name) continue;
    std::string_view rest = text.substr(name.size());
    if (!rest.empty() && !IsBlank(rest[0]) && rest[0] != '\\' && rest[0] != '.') continue;
    rest = Trim(rest);
    if (HasShellSyntax(rest)) break;
    if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"')
      rest = rest.substr(1, rest.size() - 2);
    command.Kind = rest.empty() ? CommandKind::ShowDirectory : CommandKind::ChangeDirectory;
    command.Argument = std::string(rest);
    return command;
  }
  return std::nullopt;
}

// The line's blank-separated words (there is at least one).
std::vector<Word> SplitWords(std::string_view text) {
  std::vector<Word> words;
  for (size_t i = 0; i < text.size();) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i >= text.size()) break;
    size_t begin = i;
    while (i < text.size() && !IsBlank(text[i])) ++i;
    words.push_back({begin, i});
  }
  return words;
}

// A first word naming an executable .EXE or .COM file is a PC program, its words the arguments.
std::optional<Command> PcProgramCommand(std::string_view text, const std::vector<Word>& words,
                                        const NameResolver& resolve) {
  std::string_view first = WordText(text, words[0]);
  if (!EndsWithProgramExtension(first) || !LooksLikeDosPath(first)) return std::nullopt;
  std::optional<ResolvedName> program = resolve(first);
  if (!program || program->Directory || !program->Executable) return std::nullopt;
  Command command;
  command.Kind = CommandKind::PcProgram;
  command.ProgramHostPath = program->HostPath;
  for (const Word& w : words) command.Args.emplace_back(WordText(text, w));
  return command;
}

// Which characters stand inside quotes the user typed ('...' or "..."). A name there stays as
// typed: its quoted host form would end those quotes, or be expanded inside double ones.
std::vector<bool> QuotedCharacters(std::string_view text) {
  std::vector<bool> quoted(text.size(), false);
  char open = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    quoted[i] = open != 0;
    if (open == '\'') {
      if (c == '\'') open = 0;
    } else if (c == '\\' && i + 1 < text.size()) {
      quoted[++i] = open != 0;  // the escaped character is taken as it is
    } else if (open == '"') {
      if (c == '"') open = 0;
    } else if (c == '\'' || c == '"') {
      open = c;
    }
  }
  return quoted;
}

// Shell operators typed against a word (`a.txt;ls`, `>out`, `x&&y`) stand apart from it, so
// the name next to them is still found and the word after them starts a command.
std::vector<Word> SplitAtOperators(std::string_view text, const std::vector<Word>& words,
                                   const std::vector<bool>& quoted) {
  auto isOperator = [&](size_t i) {
    return !quoted[i] && std::string_view(";&|<>()").find(text[i]) != std::string_view::npos;
  };
  std::vector<Word> pieces;
  for (const Word& w : words) {
    size_t i = w.Begin;
    while (i < w.End) {
      const size_t begin = i;
      const bool op = isOperator(i);
      while (i < w.End && isOperator(i) == op) ++i;
      pieces.push_back({begin, i});
    }
  }
  return pieces;
}

// What stands in the shell line for one piece: a name of an existing file or directory becomes
// its host path (a batch file in command position runs through /bin/sh); anything else is kept
// as typed.
std::string SubstitutedPiece(std::string_view word, bool quoted, bool commandPosition,
                             const NameResolver& resolve, std::string_view hostCwd) {
  std::optional<ResolvedName> name;
  if (LooksLikeDosPath(word) && !quoted && !(commandPosition && IsBareCommandName(word)))
    name = resolve(word);
  if (!name) return TypedToHost(word);
  // A batch file runs through the command interpreter, as on DOS, executable or not.
  if (commandPosition && !name->Directory && !name->Executable && Extension(word) == "bat")
    return "/bin/sh " + ShellQuote(name->HostPath);
  return HostWord(*name, hostCwd, commandPosition);
}

// The shell line: every piece substituted, the separators between them as typed.
std::string SubstituteNames(std::string_view text, const std::vector<Word>& pieces,
                            const std::vector<bool>& quoted, const NameResolver& resolve,
                            std::string_view hostCwd) {
  std::string line;
  size_t copied = 0;
  bool commandPosition = true;
  for (const Word& w : pieces) {
    std::string_view word = WordText(text, w);
    line += TypedToHost(text.substr(copied, w.Begin - copied));
    line += SubstitutedPiece(word, quoted[w.Begin], commandPosition, resolve, hostCwd);
    copied = w.End;
    commandPosition = StartsCommand(word);
  }
  return line;
}

}  // namespace

bool LooksLikeDosPath(std::string_view word) {
  if (word.empty()) return false;
  size_t i = 0;
  if (word.size() >= 2 && word[1] == ':') {
    if (!std::isalpha(static_cast<unsigned char>(word[0]))) return false;
    i = 2;
  }
  bool nameChar = false;
  for (; i < word.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(word[i]);
    if (c == '\\' || c == '.') continue;
    if (!IsDosNameChar(c)) return false;
    nameChar = true;
  }
  // "." and ".." mean the same to the shell; a bare drive ("D:") is left as typed too.
  return nameChar;
}

std::string ShellQuote(std::string_view text) {
  bool plain = !text.empty();
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (!(std::isalnum(u) || std::string_view("_./+,:@%=-").find(c) != std::string_view::npos)) {
      plain = false;
      break;
    }
  }
  if (plain) return std::string(text);
  return pc::SingleQuoted(text);
}

std::string TypedToHost(std::string_view codePage) {
  std::string out;
  for (char c : codePage) {
    uint8_t u = static_cast<uint8_t>(c);
    if (u < 128)
      out += c;
    else
      pc::AppendUtf8(out, pc::CodePageToUnicode(u));
  }
  return out;
}

Command InterpretCommand(std::string_view line, const NameResolver& resolve,
                         std::string_view hostCwd) {
  std::string_view text = Trim(line);
  if (text.empty()) return Command{};
  if (std::optional<Command> own = OwnCommand(text)) return *own;
  const std::vector<Word> words = SplitWords(text);
  if (std::optional<Command> program = PcProgramCommand(text, words, resolve)) return *program;
  const std::vector<bool> quoted = QuotedCharacters(text);
  Command command;
  command.Kind = CommandKind::Shell;
  command.ShellLine = SubstituteNames(text, SplitAtOperators(text, words, quoted), quoted, resolve,
                                      hostCwd);
  return command;
}

}  // namespace launcher
