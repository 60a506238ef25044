// Enter, F3 and Ctrl-Enter. Commands carry bare DOS file names (the launcher runs them in the
// active panel's directory, the current one); every command Enter hands over is first echoed on
// the user screen as the path and the command, and added to History. A directory that cannot be
// entered (it vanished, the drive is gone, the DOS path would be too deep) leaves the panel where
// it was: its directory is made current again and read afresh, the cursor kept on the entry.
// DOS knows no execute bit: whether a file without a DOS program's extension is a Linux program
// (a regular file the user may execute) is asked of the host file behind it.
#include "shell/launching.h"

#include "fileops/archive_entry.h"
#include "fileops/depth_notice.h"
#include "panels/drawing.h"
#include "panels/names.h"
#include "panels/panel_modes.h"
#include "panels/program_state.h"
#include "panels/reading.h"
#include "panels/text.h"
#include "pc/console.h"
#include "pc/dos/dos.h"
#include "screen/screen.h"
#include "shell/associations.h"
#include "shell/command_line.h"
#include "shell/history.h"
#include "shell/launcher_link.h"
#include "shell/shell_state.h"
#include "toolkit/toolkit.h"

namespace shell {

namespace {

constexpr uint8_t kDirectoryAttr = 0x10;
constexpr size_t kMaxCommand = kMaxCommandLength;

// The entry under the active panel's cursor, or null in an empty listing and on an information
// panel, whose own listing is not shown: keys never act on an entry the user cannot see.
const panels::DirEntry* CursorEntry() {
  panels::ProgramState& s = Panels();
  const panels::Panel& p = s.Active();
  if (p.Kind == panels::kInfo) return nullptr;
  if (p.Count == 0 || p.Cursor < 1 || p.Cursor > p.Count) return nullptr;
  return &p.Items[p.Cursor];
}

bool IsParent(const panels::DirEntry& e) { return e.Name.View() == panels::kParentName; }

void ShowActiveAgain() {
  panels::ProgramState& s = Panels();
  panels::DrawFrame(s, s.Active());
  panels::ReadDirectory(s, s.Active(), panels::DrawMode::Active);
  if (s.Passive().Kind == panels::kInfo) panels::RefreshInfoPanel(s);
}

void EnterDirectory(const panels::DirEntry& e) {
  panels::ProgramState& s = Panels();
  panels::PanelSettings& p = s.Active();
  std::string path = p.Path.Str();
  bool changed = false;
  if (IsParent(e)) {
    std::string dir = path.size() > 3 ? panels::StripLast(path) : path;
    size_t slash = dir.rfind('\\');
    if (slash == std::string::npos || dir.size() <= 3) return;  // a root has no parent
    std::string left = dir.substr(slash + 1);
    std::string parent = slash <= 2 ? dir.substr(0, 3) : dir.substr(0, slash);
    // The directory left may be an archive, a file: its name stands in the file form then.
    const bool leftFile = !(pc::dos::GetAttributes(dir).Value & kDirectoryAttr);
    changed = panels::ChangeToPath(parent);
    if (changed)
      p.RememberedName.Set(leftFile ? panels::LowerName(panels::FormatName(left)) : panels::FormatName(left));
  } else {
    changed = panels::ChangeToPath(path + panels::DisplayName(e.Name.View()));
    if (changed) p.RememberedName.Set("");
    else fileops::NoticeTooDeep(s.CommandDialog, path + panels::DisplayName(e.Name.View()),
                                panels::DisplayName(e.Name.View()));
  }
  if (!changed) {
    // Stay: the panel's own directory current again (or the nearest one left above it), read
    // afresh so a vanished entry goes, the cursor on the same name where it still stands.
    p.RememberedName = e.Name;
    panels::ChangeToPanelDir(p);
  }
  ShowActiveAgain();
}

// A tar archive in a compression ("x.tar.gz"): the association of its last extension is the
// compression's (" gz: zless"), not the archive's, so it does not keep the archive from being entered.
bool IsCompressedTar(const std::string& dosPath) {
  std::string host = pc::dos::HostNameOf(dosPath).value_or("");
  for (char& c : host) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  const size_t lastDot = host.rfind('.');
  return lastDot != std::string::npos && lastDot >= 4 && host.compare(lastDot - 4, 5, ".tar.") == 0;
}

// Enters the archive under the cursor as a directory once its index is made (the progress and
// error windows are the indexing's). False when the entry is no archive.
bool EnterArchive(const panels::DirEntry& e) {
  panels::ProgramState& s = Panels();
  const std::string name = panels::DisplayName(e.Name.View());
  const std::string path = s.Active().Path.Str() + name;
  switch (fileops::PrepareArchive(s.CommandDialog, path, name)) {
    case fileops::ArchiveEntry::Ready:
      EnterDirectory(e);
      return true;
    case fileops::ArchiveEntry::NoArchive:
      return false;
    default:  // stopped, or damaged (said already): the panel as it was
      s.Active().RememberedName = e.Name;
      ShowActiveAgain();
      return true;
  }
}

// A file inside an archive, for a host program that opens it by its path: copied whole into the
// session's TEMP (removed with it when the session ends) under its own host name. The DOS path
// of the copy; empty when it cannot be made.
std::string ExtractToTemp(const std::string& dosPath) {
  namespace dos = pc::dos;
  const auto temp = dos::GetEnv("TEMP");
  const auto hostName = dos::HostNameOf(dosPath);
  if (!hostName || !temp) return {};
  const auto from = dos::Open(dosPath, dos::kOpenRead);
  if (!from.Ok()) return {};
  const auto to = dos::CreateIn(*temp, *hostName, 0, false);
  bool whole = false;
  if (to.Ok()) {
    const auto size = dos::FileSize(from.Value);
    const auto copied = dos::CopyRange(from.Value, to.Value, size.Value);
    whole = size.Ok() && copied.Ok() && copied.Value == size.Value;
    dos::Close(to.Value);
  }
  dos::Close(from.Value);
  const std::string copy = to.Ok() ? dos::DosPathIn(*temp, *hostName).value_or("") : std::string();
  if (!whole) {
    if (!copy.empty()) dos::Delete(copy);  // no part of it is left
    return {};
  }
  return copy;
}

// The command, written after the path on the user screen's command-line row, stays there as
// part of the user screen, followed by a line end so the command's output starts below it.
void EchoCommand(std::string_view command) {
  namespace con = pc::console;
  panels::ProgramState& s = Panels();
  screen::RestoreScreen(Shell().UserScreen.data());
  con::GotoXY(1, static_cast<uint8_t>(screen::Sizes().ScreenRows - 1));
  con::SetTextAttr(panels::Attr(0, 7));
  con::Write(s.Active().Path.View());
  con::Write(command);
  con::WriteLn();
  screen::SaveScreen(Shell().UserScreen.data());
}

}  // namespace

std::string ExtensionField(std::string_view columnName) {
  if (columnName.size() < 12) return std::string(3, ' ');
  return std::string(columnName.substr(9, 3));
}

bool IsLinuxProgram(const panels::PanelSettings& p, const panels::DirEntry& e) {
  if (e.Attr & kDirectoryAttr) return false;
  return pc::dos::IsHostExecutable(p.Path.Str() + panels::DisplayName(e.Name.View()));
}

std::string ComposeFileCommand(std::string_view columnName, std::string_view association) {
  std::string name = panels::DisplayName(columnName);
  if (!association.empty()) return ProgramWord(association) + " " + name;
  std::string x = ExtensionField(columnName);
  if (x == "exe" || x == "bat" || x == "com") return name;
  return {};
}

void EnterKey() {
  panels::ProgramState& s = Panels();
  auto& sh = Shell();
  const panels::DirEntry* e = CursorEntry();
  if (e != nullptr && (e->Attr & kDirectoryAttr) && sh.CmdLen == 0) {
    if (!s.PanelsHidden) EnterDirectory(*e);
    return;
  }
  std::string command;
  if (CommandLineIncomplete()) {
    // Never a line that lacks what was typed: it could name another file.
    ShowCommandLineMessage(panels::Cp("Príkaz je neúplný, nespustí sa (Backspace, Esc)"));
    return;
  }
  if (sh.CmdLen > 0) {
    command = sh.CmdLine.Str();
    ClearCommandLine();
  } else {
    if (e == nullptr) return;
    std::string association = LookupAssociation(ExtensionField(e->Name.View()), AssociationFile::Enter);
    // An archive without an association of its own is entered like a directory.
    const std::string path = s.Active().Path.Str() + panels::DisplayName(e->Name.View());
    if ((association.empty() || IsCompressedTar(path)) && !s.PanelsHidden && pc::dos::LooksLikeArchive(path) &&
        EnterArchive(*e))
      return;
    command = ComposeFileCommand(e->Name.View(), association);
    // Inside an archive the program gets a copy of the file on the host; a program of the
    // archive's own is not run.
    if (!command.empty() && pc::dos::IsWriteProtected(s.Active().Path.Str())) {
      if (association.empty()) return;
      const std::string copy = ExtractToTemp(path);
      if (copy.empty()) return;
      command = ProgramWord(association) + " " + copy;
    }
    // A Linux program without an association runs as a .EXE does. As ".\name": a bare name
    // without an extension would be looked up on PATH (typed "ls" is /bin/ls, not a file here).
    if (command.empty() && IsLinuxProgram(s.Active(), *e))
      command = ".\\" + panels::DisplayName(e->Name.View());
    if (command.empty()) return;
    if (!CommandFits(command)) return;  // never a cut command: it could name another file
  }
  EchoCommand(command);
  AddToHistory(command);
  RunCommand(command);
}

void EnterArchiveKey() {
  const panels::DirEntry* e = CursorEntry();
  if (e == nullptr || (e->Attr & kDirectoryAttr) || Panels().PanelsHidden) return;
  EnterArchive(*e);
}

void ViewFile(uint8_t argument) {
  panels::ProgramState& s = Panels();
  auto& sh = Shell();
  screen::ShowCursor();
  const panels::DirEntry* e = CursorEntry();
  std::string viewer, file;
  if (e == nullptr || (e->Attr & kDirectoryAttr) || s.PanelsHidden || argument == 1) {
    toolkit::DlgOpen(s.CommandDialog, toolkit::kStyleNormal, 4, 7, 76, 15,
                     panels::Cp("Prečítanie súboru"));
    toolkit::DlgText(s.CommandDialog, 10, 9, 7, 0, panels::Cp("Súbor na prezeranie :"));
    toolkit::DlgInput(s.CommandDialog, toolkit::kInputNormal, 10, 10, 70, "");
    toolkit::DlgButton(s.CommandDialog, toolkit::kPushButton, 26, 12, panels::Cp("Prečítaj"));
    toolkit::DlgButton(s.CommandDialog, toolkit::kPushButton, 41, 12, panels::Cp("Zrušiť"));
    uint8_t r = toolkit::DlgRun(s.CommandDialog, 1, file);
    toolkit::DlgClose(s.CommandDialog);
    if (r != 1) return;
  } else {
    viewer = LookupAssociation(ExtensionField(e->Name.View()), AssociationFile::View);
    if (!viewer.empty()) viewer = ProgramWord(viewer);
    file = panels::DisplayName(e->Name.View());
    // A viewer of the host's reads a copy of a file inside an archive (ROREDIDO reads the archive).
    if (!viewer.empty() && pc::dos::IsWriteProtected(s.Active().Path.Str())) {
      file = ExtractToTemp(s.Active().Path.Str() + file);
      if (file.empty()) return;
    }
  }
  if (viewer.empty()) viewer = sh.HomeDir.Str() + "ROREDIDO.EXE";
  const std::string command = viewer + " " + file;
  if (!CommandFits(command)) return;
  screen::RestoreScreen(sh.UserScreen.data());
  // The viewer starts without an echo; whatever it reports on the user screen goes on the
  // command-line row, below the earlier output, not where the name dialog left the cursor.
  pc::console::GotoXY(1, static_cast<uint8_t>(screen::Sizes().ScreenRows - 1));
  // What the viewer reports when it cannot read the file is shown on the panels' command-line row
  // too, when they come back.
  RunCommand(command, true);
}

void InsertEntryName() {
  auto& sh = Shell();
  const panels::DirEntry* e = CursorEntry();
  if (e == nullptr) return;
  std::string name = IsParent(*e) ? Panels().Active().Path.Str()
                                  : panels::DisplayName(e->Name.View());
  std::string text = sh.CmdLen > 0 ? " " + name + " " : name;
  if (sh.CmdLen + text.size() > kMaxCommand) {
    RefuseLineTooLong();
    return;
  }
  for (char c : text) TypeCharacter(static_cast<uint8_t>(c));
}

}  // namespace shell
