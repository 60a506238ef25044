// The panel program on a headless PC for the file-command tests: a scratch tree mapped as C:,
// TEMP on a drive of its own, and the two panels started on chosen directories (through the state
// file a hand-off leaves). The program's records are read directly while it sits idle.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "panels/program_state.h"
#include "pc/testing/headless.h"
#include "shell/shell_state.h"
#include "tests/keys.h"
#include "tests/scratch_dir.h"

namespace fotest {

namespace fs = std::filesystem;

using namespace testkeys;

using testdirs::Pattern;
using testdirs::ScratchDir;

class FileOpsPc {
 public:
  FileOpsPc();
  ~FileOpsPc();

  ScratchDir& Root() { return root_; }
  pc::testing::HeadlessPc& Pc() { return pc_; }
  fs::path Host(const std::string& relative) const { return root_.Path() / relative; }
  // The host directory of drive T: (TEMP), another drive to copy to.
  const fs::path& TempHost() const { return temp_.Path(); }

  // Starts the program with the left panel (active) on `left` and the right one on `right`
  // (DOS paths ending in "\"); waits until it is idle.
  bool Start(const std::string& left = "C:\\", const std::string& right = "C:\\");
  // The same with keys typed ahead: they wait in the keyboard ring before the program starts, so
  // a command among them finds the keys after it already waiting (Esc during a scan, say).
  bool StartTypedAhead(const std::string& left, const std::string& right,
                       std::initializer_list<uint16_t> keys);

  void Keys(std::initializer_list<uint16_t> codes) { pc_.Keys(codes); }
  void Type(const std::string& text) { pc_.Type(text); }
  bool Idle() { return pc_.WaitIdle(); }
  bool Idle(std::chrono::milliseconds timeout) { return pc_.WaitIdle(timeout); }

  panels::ProgramState& State() { return shell::Panels(); }
  panels::Panel& Active() { return shell::Panels().Active(); }
  panels::Panel& Passive() { return shell::Panels().Passive(); }
  // The index of the entry shown as `name` ("readme.txt", "SUB") in the active panel; 0 if none.
  int IndexOf(const std::string& name);
  int IndexIn(const panels::Panel& p, const std::string& name);
  // Moves the cursor onto `name` with Home and Down keys; waits until idle.
  bool CursorTo(const std::string& name);
  // Marks the named entries with Insert.
  bool Mark(std::initializer_list<const char*> names);
  // Text of the screen (UTF-8) and whether a row holds a text.
  bool ScreenHas(const std::string& text) const;
  // A row of the back page of a dialog (what it shows even under another window), as UTF-8.
  std::string BackRow(const toolkit::DialogVar& dialog, int row) const;

 private:
  ScratchDir root_;
  ScratchDir temp_;
  pc::testing::HeadlessPc pc_;
};

std::vector<char> ReadAll(const fs::path& p);
bool OwnerCanWrite(const fs::path& p);

}  // namespace fotest
