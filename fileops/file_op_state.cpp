// The file commands' working state and the small helpers they share.
#include "fileops/file_op_state.h"

#include <memory>

#include "pc/bios.h"
#include "pc/console.h"

namespace fileops {
namespace {
std::unique_ptr<FileOpState>& Holder() {
  static std::unique_ptr<FileOpState> state = std::make_unique<FileOpState>();
  return state;
}
}  // namespace

FileOpState& FileOps() { return *Holder(); }
void ResetFileOps() { Holder() = std::make_unique<FileOpState>(); }

void PollBreakKey() {
  // A running command is busy: its key test must not idle the way the main loop's does.
  pc::NoteActivity();
  if (!pc::console::KeyPressed()) return;
  uint8_t ch = pc::console::ReadKey();
  if (ch == 0) pc::console::ReadKey();
  FileOps().BreakKey = ch;
}

bool Stopped() { return FileOps().BreakKey == kEsc; }

std::string StripLastComponent(const std::string& p) {
  if (p.size() < 2) return p;
  size_t slash = p.rfind('\\', p.size() - 2);
  if (slash == std::string::npos) return p;
  return p.substr(0, slash + 1);
}

std::string DirectoryForm(const std::string& path) {
  if (path.size() > 3 && path.back() == '\\') return path.substr(0, path.size() - 1);
  return path;
}

}  // namespace fileops
