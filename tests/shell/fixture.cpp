// The headless panel-program fixture.
#include "tests/shell/fixture.h"

#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "pc/bios.h"
#include "pc/codepage.h"
#include "pc/dos/dos.h"
#include "shell/startup.h"

namespace kltest {

// Runs the panel program in-process on a headless machine and gives tests its keyboard, mouse,
// screen and launcher block. Start prepares drives, TEMP, video mode, clock and block before the
// program runs; Restart reuses all of these for another run. Input calls only pass events on, so a
// test calls Idle before it reads the screen or the block. The block's segment and offset, set in
// Start, are shared by the home directory, the program's arguments and the block readers.
PanelPc::PanelPc() = default;
PanelPc::~PanelPc() = default;

bool PanelPc::Start(const PanelOptions& o) {
  // Builds one map string: label L and extra drives E=/x give "C=<root>:L;E=/x".
  std::string driveMap = "C=" + root_.Path().string();
  if (!o.Label.empty()) driveMap += ":" + o.Label;
  if (!o.ExtraDrives.empty()) driveMap += ";" + o.ExtraDrives;
  pc::dos::InitDrives(driveMap);
  pc::dos::ChangeDirectory(o.StartDir);
  std::string temp;
  if (o.TempOnC) {
    root_.Dir("tmp");
    temp_.Relocate(root_.Path() / "tmp");
    temp = "C:\\TMP";
  } else {
    // TEMP gets a drive of its own, so the listing of C: holds only the test's files.
    pc::dos::MapDrive('T', temp_.Path().string());
    temp = "T:";
  }
  pc::dos::SetEnv("TEMP", temp);
  if (o.NormalRows != 25 || o.TerminalRows != 0) {
    // The row counts go into the host area before the mode set that follows them, and a terminal
    // height also clears Headless.
    pc::HostArea& host = pc_.Machine().Host();
    host.NormalRows = static_cast<uint8_t>(o.NormalRows);
    host.TerminalRows = static_cast<uint16_t>(o.TerminalRows);
    host.Headless = o.TerminalRows != 0 ? 0 : 1;
    pc::SetVideoMode(pc::kModeColor80);
  }
  if (o.FiftyLines) pc::SetVideoMode(pc::kMode50Lines);
  pc_.SetMouseAvailable(o.Mouse);
  pc_.SetTime(pc::LocalTime{2026, 12, 22, 9, 5, 0, 0, 2}, true);
  auto block = pc::dos::AllocateMemory(32);  // 512 bytes for the LauncherBlock
  blockSeg_ = block.Ok() ? block.Value : 0x9000;
  blockOff_ = 0;
  SetHomeDir(o.HomeDir);
  StartProgram(o.ModeText.empty() ? std::to_string(o.Mode) : o.ModeText, o.Parameters);
  return Idle();
}

bool PanelPc::Restart(int mode) {
  // Refuses while the program still runs, because the block it uses is about to be rewritten.
  if (pc_.Running()) return false;
  SetHomeDir("C:\\HOME\\");
  StartProgram(std::to_string(mode), 3);
  return Idle();
}

void PanelPc::StartProgram(const std::string& mode, int parameters) {
  pc::ProgramArgs args = {mode, std::to_string(blockSeg_), std::to_string(blockOff_)};
  // Fewer than three cuts arguments from the end, so 1 leaves the mode alone; more than three
  // appends empty strings.
  args.resize(static_cast<size_t>(parameters));
  pc_.Start(shell::KlPanelMain, args);
}

void PanelPc::SetHomeDir(const std::string& dosPath) {
  uint32_t at = pc::Linear(blockSeg_, blockOff_) + 94;
  pc_.Machine().WriteByte(at, static_cast<uint8_t>(dosPath.size()));
  pc_.Machine().Write(at + 1, dosPath.data(), dosPath.size());
}

void PanelPc::Key(uint16_t code) { pc_.Key(code); }
void PanelPc::Keys(std::initializer_list<uint16_t> codes) { pc_.Keys(codes); }
void PanelPc::Type(const std::string& text) { pc_.Type(text); }

void PanelPc::Click(int column, int row) {
  Idle();  // keys given before are handled first
  pc_.Mouse(static_cast<uint16_t>(column), static_cast<uint16_t>(row), 1);
  // Lets the program see the button down before it goes up. The release is not waited for, so
  // callers still need Idle.
  Idle();
  pc_.Mouse(static_cast<uint16_t>(column), static_cast<uint16_t>(row), 0);
}

void PanelPc::MoveMouse(int column, int row) {
  pc_.Mouse(static_cast<uint16_t>(column), static_cast<uint16_t>(row), 0);
}

bool PanelPc::Idle() { return pc_.WaitIdle(); }

bool PanelPc::WaitFor(const std::function<bool()>& cond) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // One last check counts a condition that became true during the final sleep.
  return cond();
}
std::optional<int> PanelPc::WaitExit() { return pc_.WaitExit(); }

int PanelPc::Rows() const {
  // The BIOS data area holds the last row's index, so 24 means 25 rows.
  return const_cast<pc::testing::HeadlessPc&>(pc_).Machine().BdaByte(pc::bda::kRowsMinusOne) + 1;
}

uint8_t PanelPc::BlockByte(int offset) const {
  return const_cast<pc::testing::HeadlessPc&>(pc_).Machine().ReadByte(
      pc::Linear(blockSeg_, blockOff_) + static_cast<uint32_t>(offset));
}

std::string PanelPc::BlockString(int offset) const {
  std::string out;
  int len = BlockByte(offset);
  for (int i = 0; i < len; ++i) out += static_cast<char>(BlockByte(offset + 1 + i));
  return out;
}

// DOS creates new files under lower-case host names.
std::string PanelPc::StateFile() const { return (temp_.Path() / "kl_temp.tmp").string(); }

std::vector<uint8_t> PanelPc::StateBytes() const {
  // A file that cannot be opened yields an empty vector.
  std::ifstream in(StateFile(), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string Trimmed(const std::string& row) {
  std::string out = row;
  for (;;) {
    // Blanks and three-byte en spaces may alternate, so each pass removes one whole character from
    // the end.
    if (!out.empty() && out.back() == ' ') out.pop_back();
    else if (out.size() >= 3 && out.compare(out.size() - 3, 3, "\xE2\x80\x82") == 0) out.resize(out.size() - 3);
    else break;
  }
  return out;
}

std::string ScreenDiff(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  // Equal sizes are needed before the loop indexes both screens.
  if (got.size() != want.size())
    return "rows: " + std::to_string(got.size()) + " vs " + std::to_string(want.size());
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i]) return "row " + std::to_string(i) + ":\n" + got[i] + "\n" + want[i];
  return {};
}

}  // namespace kltest
