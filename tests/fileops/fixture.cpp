// The headless fixture of the file-command tests.
#include "tests/fileops/fixture.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "panels/names.h"
#include "pc/codepage.h"
#include "pc/dos/dos.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "shell/state_file.h"

namespace fotest {

// Boots the panel program on a headless PC over two scratch directories and steers it by keys.
// Start passes to StartTypedAhead, which sets up the DOS state, writes the state file, queues
// early keys and only then launches the program. Afterwards Mark relies on CursorTo, and CursorTo
// on IndexOf, with a wait for idle before the panel records are read again.
FileOpsPc::FileOpsPc() = default;
FileOpsPc::~FileOpsPc() = default;

bool FileOpsPc::Start(const std::string& left, const std::string& right) {
  return StartTypedAhead(left, right, {});
}

bool FileOpsPc::StartTypedAhead(const std::string& left, const std::string& right,
                                std::initializer_list<uint16_t> keys) {
  // DOS state is shared by the whole process, so it is reset before the drives and TEMP are set,
  // not after.
  pc::dos::ResetProcessState();
  pc::dos::InitDrives("C=" + root_.Path().string());
  pc::dos::MapDrive('T', temp_.Path().string());
  pc::dos::SetEnv("TEMP", "T:");
  pc_.SetTime(pc::LocalTime{2026, 12, 22, 9, 5, 0, 0, 2}, true);
  auto block = pc::dos::AllocateMemory(32);
  uint16_t seg = block.Ok() ? block.Value : 0x9000;
  const std::string home = "C:\\HOME\\";
  // The home directory is stored as a length byte, here 8, followed by its characters without a
  // terminator. The same segment is passed to the program as an argument below.
  uint32_t at = pc::Linear(seg, 0) + 94;
  pc_.Machine().WriteByte(at, static_cast<uint8_t>(home.size()));
  pc_.Machine().Write(at + 1, home.data(), home.size());

  // The panels' directories come in as a hand-off would leave them: a state file, and the active
  // panel's directory current.
  shell::ResetShell();
  panels::ProgramState& s = shell::Panels();
  s.Side(0) = panels::FreshPanel(0);
  s.Side(1) = panels::FreshPanel(1);
  s.Side(0).Path.Set(left);
  s.Side(1).Path.Set(right);
  s.ActiveSide = 0;
  s.SelectMask.Set("*.*");
  s.UnselectMask.Set("*.*");
  shell::Shell().SpareMask.Set("*.*");
  shell::StateBytes bytes = shell::EncodeState();
  {
    // The inner block closes the stream, so the bytes are on disk before the program starts.
    std::ofstream out(temp_.Path() / "kl_temp.tmp", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // "C:\SRC\" becomes "C:\SRC", but "C:\" keeps its backslash, since "C:" alone does not name the
  // root.
  std::string dir = left.size() > 3 ? left.substr(0, left.size() - 1) : left;
  pc::dos::ChangeDirectory(dir);
  if (keys.size() != 0) pc_.Keys(keys);
  pc_.Start(shell::KlPanelMain, {"2", std::to_string(seg), "0"});
  return Idle();
}

int FileOpsPc::IndexIn(const panels::Panel& p, const std::string& name) {
  const panels::EntryArray& e = p.Items;
  // Entries are 1-based, which frees 0 to mean not found. The comparison is exact in case.
  for (int i = 1; i <= p.Count; ++i)
    if (panels::DisplayName(e[i].Name.View()) == name) return i;
  return 0;
}

int FileOpsPc::IndexOf(const std::string& name) { return IndexIn(Active(), name); }

bool FileOpsPc::CursorTo(const std::string& name) {
  int i = IndexOf(name);
  if (i == 0) return false;
  pc_.Key(kHome);
  // Home lands on entry 1, so entry 4 takes three Downs.
  for (int k = 1; k < i; ++k) pc_.Key(kDown);
  return Idle() && Active().Cursor == i;
}

bool FileOpsPc::Mark(std::initializer_list<const char*> names) {
  for (const char* n : names) {
    // Each search starts again from Home, so the names may come in any order although Insert moves
    // the cursor.
    if (!CursorTo(n)) return false;
    pc_.Key(kInsert);
    if (!Idle()) return false;
  }
  return true;
}

bool FileOpsPc::ScreenHas(const std::string& text) const {
  // Rows are searched one by one; text that wraps onto a second row is not found.
  for (const std::string& row : pc_.Screen())
    if (row.find(text) != std::string::npos) return true;
  return false;
}

std::string FileOpsPc::BackRow(const toolkit::DialogVar& dialog, int row) const {
  std::string bytes;
  if (!dialog) return bytes;
  // A cell takes two bytes with the character first: row 2, column 5 is byte (2 * 80 + 5) * 2 =
  // 330.
  for (int x = 0; x < 80; ++x) bytes += static_cast<char>(dialog->BackPage[(row * 80 + x) * 2]);
  return pc::CodePageToUtf8(bytes);
}

std::vector<char> ReadAll(const fs::path& p) {
  // A file that cannot be opened reads as empty.
  std::ifstream in(p, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

bool OwnerCanWrite(const fs::path& p) {
  struct stat st {};
  // stat follows links, so the answer concerns the target; a missing file also gives false.
  return stat(p.c_str(), &st) == 0 && (st.st_mode & S_IWUSR);
}

}  // namespace fotest
