// Fuzzes what kl does with outside bytes: a handed-over command line (every word that can be a
// DOS path "exists" and has a host path full of shell metacharacters) and raw terminal input
// through the input filter. The shell line must keep each replaced name one word meaning exactly
// that name, and the filter must not hold back more than one sequence's worth of bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "launcher/command_line.h"
#include "launcher/input_filter.h"

namespace {

// The text a word of ShellQuote's making stands for in sh.
bool Unquote(std::string_view word, std::string& out) {
  out.clear();
  for (size_t i = 0; i < word.size();) {
    if (word[i] == '\'') {
      size_t end = word.find('\'', i + 1);
      if (end == std::string_view::npos) return false;
      out.append(word.substr(i + 1, end - i - 1));
      i = end + 1;
    } else if (word[i] == '\\' && i + 1 < word.size()) {
      out += word[i + 1];
      i += 2;
    } else {
      if (std::string_view(" \t\n;&|<>()$`\"*?[#~").find(word[i]) != std::string_view::npos)
        return false;
      out += word[i++];
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  std::string quoted = launcher::ShellQuote(text);
  std::string back;
  if (!Unquote(quoted, back) || back != text) std::abort();

  auto resolve = [](std::string_view word) -> std::optional<launcher::ResolvedName> {
    if (word.size() % 3 == 0) return std::nullopt;
    return launcher::ResolvedName{"/h/x;$(touch p)'" + std::string(word), word.size() % 2 == 0,
                                  word.size() % 5 == 0};
  };
  launcher::Command command = launcher::InterpretCommand(text, resolve, "/h");
  // Every replaced name starts a single-quoted word (typed text could spell the name itself).
  const std::string marker = "x;$(touch p)";
  const std::string& line = command.ShellLine;
  if (command.Kind == launcher::CommandKind::Shell && text.find("x;$(") == std::string_view::npos) {
    for (size_t at = line.find(marker); at != std::string::npos; at = line.find(marker, at + 1)) {
      bool inQuotes = (at >= 1 && line[at - 1] == '\'') ||
                      (at >= 3 && line.compare(at - 3, 3, "'./") == 0) ||
                      (at >= 4 && line.compare(at - 4, 4, "'/h/") == 0);
      if (!inQuotes) std::abort();
    }
  }

  launcher::InputFilter filter;
  for (size_t i = 0; i < size; i += 7) {
    filter.Filter(text.substr(i, 7), [](const launcher::MouseReport&) {}, [](bool) {},
                  [](launcher::CursorKey) {});
    if (filter.HasPending() && filter.TakePending().size() > 40) std::abort();
  }
  return 0;
}
