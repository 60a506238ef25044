// The copy command. Trees are walked through open directories (any depth), every file is
// written without a name in its target directory and named only when it holds the whole source,
// its data moves inside the kernel in large ranges (holes kept), and a symbolic link is made
// again as a link. A file is never copied onto itself (both panels in one directory, or two
// names of one file), and a directory is never copied into its own subtree: both are found before
// anything is created.
#include "fileops/copy.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "fileops/command.h"
#include "fileops/copy_ahead.h"
#include "fileops/selected_items.h"
#include "fileops/windows.h"
#include "panels/drawing.h"
#include "panels/formatting.h"
#include "panels/names.h"
#include "panels/program_state.h"
#include "panels/reading.h"
#include "panels/selection.h"
#include "panels/text.h"
#include "pc/dos/dos.h"
#include "screen/screen.h"
#include "toolkit/toolkit.h"

namespace fileops {
namespace dos = pc::dos;
namespace {

// The bytes one step of a file's copy moves (whole pages: a range that straddles pages makes the
// kernel's copy slower). Large, so a big file costs few calls, as `cp` does; small enough that the
// bar moves and Esc is read several times a second on a slow drive.
constexpr uint64_t kCopyStep = uint64_t{4} << 20;
constexpr int kBarCells = 30;  // progress positions 0..30, 31 cells

// The host name of the entry a DOS path names ("" when it cannot be found). Copies keep it, so a
// name DOS shows by an alias (a long name, a dot file) arrives under its own name.
std::string HostNameOf(const std::string& dosPath) { return dos::HostNameFor(dosPath).value_or(""); }

// Where the command copies to: the other panel's directory, or what was typed into the field (an
// existing directory, or for one entry, a file or a directory, a new name in an existing one).
struct CopyTarget {
  dos::TreeDir Dir;
  std::string Path;      // DOS form, ending in "\"
  std::string HostName;  // a new name for the one entry copied; empty: the source's own name
};

// The DOS form of an open directory's path typed by the user, ending in "\".
std::string WithSlash(std::string p) {
  if (p.empty() || p.back() != '\\') p += '\\';
  return p;
}

// The typed target resolved; false when it names nothing a copy can go to.
bool ResolveTypedTarget(const std::string& typed, bool oneEntry, CopyTarget& t) {
  std::string path = typed;
  while (path.size() > 1 && path.back() == '\\' && !(path.size() == 3 && path[1] == ':')) path.pop_back();
  const auto hostName = dos::HostNameFor(path);
  if (!hostName) return false;
  if (auto dir = dos::OpenTreeDir(path); dir.Ok()) {
    t.Dir = std::move(dir.Value);
    t.Path = WithSlash(dos::CanonicalDosPath(path).value_or(path));
    t.HostName.clear();
    return true;
  }
  // One entry under a new name: the last component must be new, its directory must exist.
  if (!oneEntry || dos::PathExists(path)) return false;
  const size_t cut = path.find_last_of("\\:");
  const std::string parent = cut == std::string::npos ? std::string(".") : path.substr(0, cut + 1);
  auto dir = dos::OpenTreeDir(parent);
  if (!dir.Ok()) return false;
  t.Dir = std::move(dir.Value);
  t.Path = WithSlash(dos::CanonicalDosPath(parent).value_or(parent));
  t.HostName = *hostName;
  return !t.HostName.empty();
}

// Reads the panel's directory again with its marks and its cursor kept by name.
void RereadKeepingMarks(panels::ProgramState& s, panels::Panel& p) {
  const panels::EntryArray& before = p.Items;
  std::vector<std::string> marked;
  for (int i = 1; i <= p.Count; ++i)
    if (before[i].Selected) marked.push_back(before[i].Name.Str());
  if (p.Cursor >= 1 && p.Cursor <= p.Count) p.RememberedName = before[p.Cursor].Name;
  panels::ReadDirectory(s, p, panels::DrawMode::None);
  const panels::EntryArray& after = p.Items;
  for (int i = 1; i <= p.Count; ++i)
    for (const std::string& name : marked)
      if (after[i].Name.Str() == name) panels::SelectEntry(p, i);
}

// The entries the command copies, in the panel's order; out of an archive in the archive's own
// order, so that a selection out of a compressed tar or a solid 7z is read in one pass.
std::vector<int> ChosenInReadingOrder(const panels::Panel& a, const dos::TreeDir& source) {
  std::vector<int> chosen;
  SelectedItems items(a);
  while (const int i = items.Next()) chosen.push_back(i);
  if (!dos::ReadsInListedOrder(source)) return chosen;
  auto listed = dos::ListTreeDir(source, false, true);
  if (!listed.Ok()) return chosen;
  std::unordered_map<std::string, size_t> position;
  for (size_t k = 0; k < listed.Value.size(); ++k) position.emplace(listed.Value[k].DosName, k);
  auto at = [&](int i) {
    const auto it = position.find(panels::DisplayName(a.Items[i].Name.View()));
    return it == position.end() ? listed.Value.size() : it->second;
  };
  std::stable_sort(chosen.begin(), chosen.end(), [&](int x, int y) { return at(x) < at(y); });
  return chosen;
}

// What a directory's copy came to.
struct TreeCopied {
  bool Whole = false;    // nothing in it was left out or given up
  bool AnyFile = false;  // at least one file was copied
};

// One directory being copied: where its entries come from and go, the DOS path of the copy's
// directory with a final "\" (for the progress rows), and whether the copy's directory was made
// by this command (so nothing in it can exist yet).
struct TreeLevel {
  const dos::TreeDir& Source;
  const dos::TreeDir& Target;
  std::string Inside;
  bool Fresh = false;
};

// One F5: the entries chosen in the active panel into one target directory. It holds the
// overwrite choice, the file being copied (its handles, identity and progress) and the tree being
// copied; the walk through a tree keeps its directories and paths on the stack.
class CopyJob : public FileCommand {
 public:
  using FileCommand::FileCommand;
  void Run();

 private:
  uint8_t AskOverwrite();
  uint8_t AskFileWindow(std::string_view message, uint8_t messageX, std::string_view giveUp);
  uint8_t AskDirectoryError();
  uint8_t AskOpenError();
  uint8_t AskCreateError();
  // A subdirectory left out (a link, one that cannot be opened or read): the open window says so.
  // "Znova" tries again; true then.
  bool RetryDirectory() { return AskOpenError() == 1; }

  void PrepareProgressRows(const std::string& target);
  void AdvanceBar();
  bool CloseBoth();
  bool GiveUpFile();
  bool AwaitUpload(const dos::TreeDir& to, const std::string& targetHost, bool replace);
  bool CheckExistingTarget(const dos::TreeDir& to, const std::string& targetHost, bool link,
                           bool& replace, bool& readOnlyTarget);
  bool AskReadError();
  bool CopyLinkAt(const dos::TreeDir& from, const std::string& host, const dos::TreeDir& to,
                  const std::string& targetHost, const std::string& shown, bool fresh);
  bool CopyOpenFile(const dos::TreeDir& to, const std::string& targetHost, const std::string& shown,
                    bool fresh, const dos::OpenedFile& source);
  bool CreateTarget(const dos::TreeDir& to, const std::string& targetHost,
                    const dos::OpenedFile& source, bool readOnlyTarget);
  bool MoveAllBytes(const dos::OpenedFile& source);
  bool NameTarget(const dos::TreeDir& to, const std::string& targetHost, bool& replace);
  bool CopyFileAt(const dos::TreeDir& from, const std::string& host, const dos::TreeDir& to,
                  const std::string& targetHost, const std::string& shown, bool fresh);
  bool InsideCopiedTree(const dos::TreeDir& dir) const;
  bool OpenSourceTree(const dos::TreeDir& from, const std::string& host, bool topLevel,
                      dos::TreeDir& source);
  bool NoteTreeRoot(const dos::TreeDir& source, const dos::TreeDir& to);
  bool MakeTargetTree(const dos::TreeDir& to, const std::string& targetHost, dos::TreeDir& target,
                      bool& fresh);
  bool ListTree(const dos::TreeDir& source, std::vector<dos::TreeEntry>& entries);
  void CopyTreeEntry(const TreeLevel& level, const dos::TreeEntry& e, TreeCopied& result);
  bool TakeCopiedAhead(const TreeLevel& level, const dos::TreeEntry& e, CopyAhead& ahead,
                       size_t index);
  void CopyTreeEntries(const TreeLevel& level, const std::vector<dos::TreeEntry>& entries,
                       TreeCopied& result);
  TreeCopied CopyTreeAt(const dos::TreeDir& from, const std::string& host, const dos::TreeDir& to,
                        const std::string& targetHost, const std::string& targetPath, bool topLevel);
  std::string AskTarget();
  bool FindTarget(const std::string& typed, bool oneEntry, CopyTarget& target);
  bool CopyChosenEntry(int i, const dos::TreeDir& source, const CopyTarget& target);
  void CopyChosen(const dos::TreeDir& source, const CopyTarget& target);
  void ShowCopies(const dos::TreeDir& source, const CopyTarget& target);

  bool OverwriteAll = false;
  // The file being copied.
  uint16_t SourceFile = 0;
  uint16_t TargetFile = 0;
  uint64_t CopiedBytes = 0;  // bytes of the current file copied, plus one
  uint64_t SizePlusOne = 0;
  int BarDrawn = 0;
  // The open source file's identity: an existing target that is the same file is never replaced.
  uint64_t SourceDevice = 0, SourceInode = 0;
  // When the current file's copy began (wall clock): its upload, where the drive sends files
  // after they are closed, starts later.
  int64_t UploadSince = 0;
  // The top-level directory being copied: no directory of its copy may lie inside it.
  uint64_t SourceRootDevice = 0, SourceRootInode = 0;
};

// The overwrite question. 1 overwrite, 2 overwrite all, 3 skip, 4 stop the command.
uint8_t CopyJob::AskOverwrite() {
  auto& dlg = State.ErrorDialog;
  toolkit::DlgOpen(dlg, toolkit::kStyleError, 7, 5, 73, 15, panels::Cp("Vytvorenie suboru"));
  toolkit::DlgText(dlg, 28, 8, 4, 15, panels::Cp("Subor ") + Name + panels::Cp(" uz existuje"));
  toolkit::DlgButton(dlg, toolkit::kPushButton, 12, 12, panels::Cp("Prepíš"));
  toolkit::DlgButton(dlg, toolkit::kPushButton, 22, 12, panels::Cp("Prepíš všetky"));
  toolkit::DlgButton(dlg, toolkit::kPushButton, 39, 12, panels::Cp("Preskoč"));
  toolkit::DlgButton(dlg, toolkit::kPushButton, 50, 12, panels::Cp("Zruš kopírovanie"));
  std::string ignored;
  uint8_t choice = toolkit::DlgRun(dlg, 1, ignored);
  toolkit::DlgClose(dlg);
  return choice;
}

// The close and attribute windows: corners (22,5)-(58,15), the name centred between 24 and 57.
uint8_t CopyJob::AskFileWindow(std::string_view message, uint8_t messageX, std::string_view giveUp) {
  MessageWindow w;
  w.X1 = 22, w.Y1 = 5, w.X2 = 58, w.Y2 = 15;
  w.Title = "Kopírovanie súboru";
  w.Message = message;
  w.MessageX = messageX;
  w.NameLeft = 24, w.NameRight = 57;
  return AskWindow(State.ErrorDialog, w, Name, {{27, "Opäť"}, {35, giveUp}});
}

uint8_t CopyJob::AskDirectoryError() {
  return AskCopyError(State.ErrorDialog, "Vytváranie adresára", "Nemôžem vytvoriť adresár", 29,
                      Name, "Opäť", "Zrušiť kopírovanie");
}

uint8_t CopyJob::AskOpenError() {
  return AskCopyError(State.ErrorDialog, "Otvorenie súboru", "Chyba pri otváraní súboru", 28,
                      Name, "Znova", "Zrušiť otváranie");
}

uint8_t CopyJob::AskCreateError() {
  return AskCopyError(State.ErrorDialog, "Vytvorenie suboru", "Chyba pri vytváraní súboru", 28,
                      Name, "Znova", "Zrušiť vytváranie");
}

// The progress rows of one file: its name, the target, an empty bar.
void CopyJob::PrepareProgressRows(const std::string& target) {
  auto& dlg = State.CommandDialog;
  const std::string blanks(31, ' ');
  toolkit::DlgText(dlg, 25, 11, 7, 0, blanks);
  toolkit::DlgText(dlg, 25, 13, 7, 0, blanks);
  std::string bar;
  for (int i = 0; i <= kBarCells; ++i) bar += panels::Cp("░");
  toolkit::DlgText(dlg, 25, 14, 7, 0, bar);
  int x = (25 + 55 - static_cast<int>(Name.size())) / 2;
  toolkit::DlgText(dlg, static_cast<uint16_t>(x < 21 ? 21 : x), 11, 7, 0, Name);
  toolkit::DlgText(dlg, 25, 13, 7, 0, panels::ShortenPath(target, 29));
  toolkit::DlgShowInside(dlg);
  BarDrawn = 0;
  CopiedBytes = 1;
}

// Moves the bar to the share copied so far; draws only when its position changed.
void CopyJob::AdvanceBar() {
  uint64_t pos = SizePlusOne == 0 ? kBarCells : CopiedBytes * kBarCells / SizePlusOne;
  const int barPos = static_cast<int>(pos > static_cast<uint64_t>(kBarCells) ? kBarCells : pos);
  if (barPos == BarDrawn) return;
  auto& dlg = State.CommandDialog;
  const std::string cell = panels::Cp("▓");
  for (int i = BarDrawn; i <= barPos; ++i)
    toolkit::DlgText(dlg, static_cast<uint16_t>(25 + i), 14, 7, 0, cell);
  BarDrawn = barPos;
  toolkit::DlgShowInside(dlg);
}

// Closes both files; the close window lets the user try again. False: the user gave the file up.
bool CopyJob::CloseBoth() {
  bool sourceOpen = true, targetOpen = true;
  for (;;) {
    if (sourceOpen) {
      dos::Status st = dos::Close(SourceFile);
      sourceOpen = !(st == dos::Error::None || st == dos::Error::InvalidHandle);
    }
    if (targetOpen) {
      dos::Status st = dos::Close(TargetFile);
      targetOpen = !(st == dos::Error::None || st == dos::Error::InvalidHandle);
    }
    if (!sourceOpen && !targetOpen) return true;
    uint8_t choice = AskFileWindow("Nemôžem zatvoriť súbory", 33, "Zrušiť zatváranie");
    if (choice == 0) return true;  // Esc: as if closing had worked
    if (choice == 2) return false;
  }
}

// Leaves a file early: what was written goes, the source is closed. False, for the caller.
bool CopyJob::GiveUpFile() {
  dos::DiscardPending(TargetFile);
  dos::Close(SourceFile);
  return false;
}

// The target of one file (or link) once the source is open: an existing entry of that name is
// asked about. Sets `replace` when it is to be replaced. False when the file is left. link: the
// source is a link, so the target's entry is looked at as it is, a link not followed.
bool CopyJob::CheckExistingTarget(const dos::TreeDir& to, const std::string& targetHost,
                                  bool link, bool& replace, bool& readOnlyTarget) {
  replace = false;
  readOnlyTarget = false;
  for (;;) {
    auto existing = dos::StatusAt(to, targetHost, !link);
    // A link round in a circle has no status when followed: the link itself is the entry.
    if (!existing.Ok()) {
      auto itself = dos::StatusAt(to, targetHost, false);
      if (itself.Ok() && itself.Value.Link) existing = itself;
    }
    if (!existing.Ok()) return true;  // nothing there
    // The source itself under another way to it, or something that is no file: never replaced.
    // A link is replaced as the link: one the source is, or one that leads nowhere (a followed
    // status tells of the link only then), never what it leads to.
    const bool same = existing.Value.Device == SourceDevice && existing.Value.Inode == SourceInode;
    const bool replaceable =
        existing.Value.Kind == dos::EntryKind::File || existing.Value.Link;
    if (same || !replaceable) {
      if (AskCreateError() != 1) return false;
      continue;
    }
    replace = true;
    readOnlyTarget = existing.Value.ReadOnly;
    if (OverwriteAll) return true;
    switch (AskOverwrite()) {
      case 1:
        return true;
      case 2:
        OverwriteAll = true;
        return true;
      case 4:
        Stop();
        return false;
      default:  // "Preskoč", and Esc, which leaves the file the same way
        return false;
    }
  }
}

// The copy of one file once the source is open: the pending target, the blocks, its name, the
// close. False when the file was left early; then no target of its name was made or changed.
bool CopyJob::CopyOpenFile(const dos::TreeDir& to, const std::string& targetHost,
                           const std::string& shown, bool fresh, const dos::OpenedFile& source) {
  SizePlusOne = source.Size + 1;
  SourceDevice = source.Device;
  SourceInode = source.Inode;
  UploadSince = dos::UploadClock();
  bool replace = false, readOnlyTarget = false;
  if ((!fresh && !CheckExistingTarget(to, targetHost, false, replace, readOnlyTarget)) ||
      !CreateTarget(to, targetHost, source, readOnlyTarget)) {
    dos::Close(SourceFile);
    return false;
  }
  PrepareProgressRows(shown);
  if (!MoveAllBytes(source) || !NameTarget(to, targetHost, replace)) return GiveUpFile();
  return CloseBoth() && AwaitUpload(to, targetHost, replace);
}

// The pending target of an open source (TargetFile). A read-only target is not replaced, as DOS
// does not create over one. The copy's mode is the source's (less the umask), whoever copies it.
// False when the user gave the file up.
bool CopyJob::CreateTarget(const dos::TreeDir& to, const std::string& targetHost,
                           const dos::OpenedFile& source, bool readOnlyTarget) {
  for (;;) {
    auto made = readOnlyTarget ? dos::Result<uint16_t>{0, dos::Error::AccessDenied}
                               : dos::CreatePendingAt(to, source.Mode);
    if (made.Ok()) {
      TargetFile = made.Value;
      return true;
    }
    if (AskCreateError() != 1) return false;
    if (readOnlyTarget) {
      auto again = dos::StatusAt(to, targetHost);
      readOnlyTarget = again.Ok() && again.Value.ReadOnly;
    }
  }
}

// Every byte of the source into the pending target, the bar moving; the read and write windows
// on failure. False when the file is given up (the caller throws the target away).
bool CopyJob::MoveAllBytes(const dos::OpenedFile& source) {
  for (;;) {
    auto moved = dos::CopyRange(SourceFile, TargetFile, kCopyStep);
    CopiedBytes += moved.Value;
    AdvanceBar();
    if (moved.Err == dos::Error::None && moved.Value < kCopyStep) {
      // The source ended. The copy is whole only when it holds every byte the source had when it
      // was opened and still has now: a network drive whose connection drops ends the file
      // early, and that is a failed read, not the end.
      const uint64_t copied = CopiedBytes - 1;
      auto now = dos::FileSize(SourceFile);
      if (copied >= source.Size && now.Ok() && now.Value <= copied) return true;
      moved.Err = dos::Error::ReadFault;
    }
    if (moved.Err == dos::Error::ReadFault) {
      if (AskReadError()) continue;
      Stop();
      return false;
    }
    if (moved.Err != dos::Error::None) {
      // A full disk or a failed write: "Znova" goes on from the first byte not written.
      if (AskCopyError(State.ErrorDialog, "Zápis do súboru", "Chyba pri zapisovani do suboru", 26,
                       Name, "Znova", "Zrušiť kopírovanie") != 1)
        return false;
      continue;
    }
    PollBreakKey();
    // Esc gives the file up, unless all of it is in the target already (only the look for its
    // end is left): that one is finished, and the command stops after it.
    if (Stopped() && CopiedBytes - 1 < source.Size) return false;
  }
}

// Gives the whole pending target its name; something of that name that appeared meanwhile is
// asked about as any existing one. False when the user gave the file up.
bool CopyJob::NameTarget(const dos::TreeDir& to, const std::string& targetHost, bool& replace) {
  for (;;) {
    dos::Status st = dos::CommitPendingAt(TargetFile, to, targetHost, replace);
    if (st == dos::Error::None) return true;
    if (st == dos::Error::FileExists && !replace) {
      bool readOnly = false;
      if (!CheckExistingTarget(to, targetHost, false, replace, readOnly)) return false;
      if (!readOnly) continue;
    }
    if (AskCreateError() != 1) return false;
  }
}

// A drive whose engine sends a closed file to its server afterwards (rclone) holds the copy only
// once the server has it: until then the copy waits, and an upload that failed is a write error.
// "Znova" waits for the engine's next try; otherwise a new file goes again (an overwritten one
// stays, for the engine to send). Esc stops the command, the file left to the engine.
bool CopyJob::AwaitUpload(const dos::TreeDir& to, const std::string& targetHost, bool replace) {
  for (;;) {
    // Answered as soon as the engine tells of the file; Esc is read in between.
    const dos::UploadState state = dos::AwaitUploadStateAt(to, targetHost, UploadSince, 100);
    if (state == dos::UploadState::Sent) return true;
    if (state == dos::UploadState::Failed) {
      if (AskCopyError(State.ErrorDialog, "Zápis do súboru", "Chyba pri zapisovani do suboru", 26,
                       Name, "Znova", "Zrušiť kopírovanie") == 1) {
        UploadSince = dos::UploadClock();
        continue;
      }
      if (!replace) dos::DeleteAt(to, targetHost);
      return false;
    }
    PollBreakKey();
    if (Stopped()) return false;
  }
}

// The read error window; true: "Znova".
bool CopyJob::AskReadError() {
  return AskCopyError(State.ErrorDialog, "Citanie zo suboru", "Chyba pri citani zo suboru", 28,
                      Name, "Znova", "Zrušiť kopírovanie") == 1;
}

// Copies the symbolic link `host` of `from` to `to` as a link with the same target text (never
// followed: to a file, a directory or nothing). A target drive that cannot hold links gets the
// open error window. True when the link was made.
bool CopyJob::CopyLinkAt(const dos::TreeDir& from, const std::string& host, const dos::TreeDir& to,
                         const std::string& targetHost, const std::string& shown, bool fresh) {
  std::string text;
  for (;;) {
    auto read = dos::ReadLinkAt(from, host);
    if (read.Ok()) {
      text = std::move(read.Value);
      break;
    }
    if (AskOpenError() != 1) return false;
  }
  auto self = dos::StatusAt(from, host, false);
  SourceDevice = self.Ok() ? self.Value.Device : 0;
  SourceInode = self.Ok() ? self.Value.Inode : 0;
  bool replace = false, readOnlyTarget = false;
  if (!fresh && !CheckExistingTarget(to, targetHost, true, replace, readOnlyTarget)) return false;
  SizePlusOne = 1;
  PrepareProgressRows(shown);
  AdvanceBar();
  for (;;) {
    if (readOnlyTarget) {
      // As for a file: a read-only target is not created over.
      if (AskCreateError() != 1) return false;
      auto again = dos::StatusAt(to, targetHost, false);
      readOnlyTarget = again.Ok() && again.Value.ReadOnly;
      continue;
    }
    const dos::Status st = dos::MakeLinkAt(to, targetHost, text, replace);
    if (st == dos::Error::None) return true;
    if (st == dos::Error::FileExists && !replace) {
      // Something of that name appeared meanwhile: ask as for any existing one.
      if (!CheckExistingTarget(to, targetHost, true, replace, readOnlyTarget)) return false;
      continue;
    }
    if (AskOpenError() != 1) return false;
  }
}

// Copies one file of `from` to `to` under targetHost; `shown` is the target's DOS path for the
// progress rows, Name the name the windows show. fresh: `to` was made by this command, so
// nothing in it can exist yet. True when the copy is whole; a file left early leaves nothing
// under the target's name (an existing target keeps its content).
bool CopyJob::CopyFileAt(const dos::TreeDir& from, const std::string& host, const dos::TreeDir& to,
                         const std::string& targetHost, const std::string& shown, bool fresh) {
  bool copied = false;
  for (;;) {
    // Only a file's content is copied: a device or fifo (also behind a link) is refused like a
    // file that cannot be opened.
    auto opened = dos::OpenFileAt(from, host);
    if (opened.Ok()) {
      SourceFile = opened.Value.Handle;
      copied = CopyOpenFile(to, targetHost, shown, fresh, opened.Value);
      break;
    }
    if (AskOpenError() != 1) break;
  }
  PollBreakKey();
  return copied;
}

// True when the open directory `dir` is the tree being copied or lies inside it (the other
// panel inside it, the tree reached by another way, an existing target linking back into it).
bool CopyJob::InsideCopiedTree(const dos::TreeDir& dir) const {
  return dos::LiesWithin(dir, SourceRootDevice, SourceRootInode);
}

// Opens the directory `host` of `from` as `source` for its copy. False when it is left out: the
// user gave it up, or it is a mount that shows one of its own ancestors again (a copy that would
// never end), which is reported like a link. topLevel: a link to a directory is followed.
bool CopyJob::OpenSourceTree(const dos::TreeDir& from, const std::string& host, bool topLevel,
                             dos::TreeDir& source) {
  for (;;) {
    auto opened = dos::OpenTreeSubdir(from, host, topLevel);
    if (opened.Ok()) {
      source = std::move(opened.Value);
      break;
    }
    if (!RetryDirectory()) return false;
  }
  // A mount inside the tree is copied as the user sees it, unless it shows an ancestor again.
  if (dos::MountPlaceOf(from, source) == dos::MountPlace::OwnAncestor) {
    while (RetryDirectory()) {
    }
    return false;
  }
  return true;
}

// Keeps the identity of the tree the user chose, so no directory of its copy lies inside it.
// False when the target directory already does (the other panel inside the tree).
bool CopyJob::NoteTreeRoot(const dos::TreeDir& source, const dos::TreeDir& to) {
  auto id = dos::DirectoryIdentity(source);
  SourceRootDevice = id.Ok() ? id.Value.first : 0;
  SourceRootInode = id.Ok() ? id.Value.second : 0;
  // Inside a directory made by this command nothing can lead back; elsewhere the target may.
  if (!InsideCopiedTree(to)) return true;
  if (AskDirectoryError() == 2) Stop();
  return false;
}

// The copy's directory targetHost in `to`: made now (fresh), or an existing one the user lets
// the copy merge into. False when the directory is left uncopied.
bool CopyJob::MakeTargetTree(const dos::TreeDir& to, const std::string& targetHost,
                             dos::TreeDir& target, bool& fresh) {
  fresh = false;
  for (;;) {
    if (dos::MakeDirectoryAt(to, targetHost) == dos::Error::None) {
      auto opened = dos::OpenTreeSubdir(to, targetHost, false);
      if (opened.Ok()) {
        target = std::move(opened.Value);
        fresh = true;
        return true;
      }
    }
    // It exists (or cannot be made). An existing one that is the tree itself or lies in it (also
    // through a link) is never merged into; "Opäť" and Esc merge into any other.
    auto existing = dos::OpenTreeSubdir(to, targetHost, true);
    if (existing.Ok() && InsideCopiedTree(existing.Value)) {
      if (AskDirectoryError() == 2) Stop();
      return false;
    }
    const uint8_t choice = AskDirectoryError();
    if (choice == 2) {
      Stop();
      return false;
    }
    if (existing.Ok()) {
      target = std::move(existing.Value);
      dos::CleanStaleCopies(target);
      return true;
    }
    // Nothing to merge into (a file of that name, no permission): "Opäť" tries again, Esc
    // leaves this directory uncopied.
    if (choice == 0) return false;
  }
}

// The entries of a directory being copied; false when the user gave its listing up.
bool CopyJob::ListTree(const dos::TreeDir& source, std::vector<dos::TreeEntry>& entries) {
  for (;;) {
    auto listed = dos::ListTreeDir(source, false, true);
    if (listed.Ok()) {
      entries = std::move(listed.Value);
      return true;
    }
    if (!RetryDirectory()) return false;
  }
}

// One entry of a directory being copied: a subdirectory as a whole tree, a link as a link
// (whatever it leads to; a linked directory is never entered), a file.
void CopyJob::CopyTreeEntry(const TreeLevel& level, const dos::TreeEntry& e, TreeCopied& result) {
  Name = e.DosName;
  const std::string shown = level.Inside + e.DosName;
  bool whole = false, anyFile = false;
  if (e.Kind == dos::EntryKind::Directory) {
    const TreeCopied sub = CopyTreeAt(level.Source, e.HostName, level.Target, e.HostName, shown, false);
    whole = sub.Whole;
    anyFile = sub.AnyFile;
  } else {
    whole = e.Link ? CopyLinkAt(level.Source, e.HostName, level.Target, e.HostName, shown, level.Fresh)
                   : CopyFileAt(level.Source, e.HostName, level.Target, e.HostName, shown, level.Fresh);
    anyFile = whole;
  }
  result.AnyFile = result.AnyFile || anyFile;
  result.Whole = result.Whole && whole;
  PollBreakKey();
}

// A file the workers copied ahead (file `index` of theirs), taken in the window's turn: its
// progress rows, and on a drive that sends files afterwards, the wait for its upload. One they
// left is copied here, with every window. True when the file was copied whole.
bool CopyJob::TakeCopiedAhead(const TreeLevel& level, const dos::TreeEntry& e, CopyAhead& ahead,
                              size_t index) {
  CopyAhead::Copied copied;
  CopyAhead::Outcome outcome;
  while ((outcome = ahead.Take(index, 50, copied)) == CopyAhead::Outcome::Waiting) {
    PollBreakKey();
    if (Stopped()) return false;
  }
  const std::string shown = level.Inside + e.DosName;
  if (outcome == CopyAhead::Outcome::Left)
    return CopyFileAt(level.Source, e.HostName, level.Target, e.HostName, shown, level.Fresh);
  PrepareProgressRows(shown);
  SizePlusOne = copied.Size + 1;
  CopiedBytes = SizePlusOne;
  AdvanceBar();
  UploadSince = copied.UploadSince;
  return AwaitUpload(level.Target, e.HostName, false);
}

// Every entry of a directory being copied: files first, then the subdirectories, each
// completely before the next. An archive's entries go in its own order, files and directories
// together, so it is read in one pass. Into a directory this command made on a network drive
// (or out of one), the files are copied ahead, several at once, and taken here in turn.
void CopyJob::CopyTreeEntries(const TreeLevel& level, const std::vector<dos::TreeEntry>& entries,
                              TreeCopied& result) {
  const bool inOrder = dos::ReadsInListedOrder(level.Source);
  std::vector<std::string> files;
  if (level.Fresh && CopyAhead::Worthwhile(level.Source, level.Target))
    for (const dos::TreeEntry& e : entries)
      if (e.Kind == dos::EntryKind::File && !e.Link) files.push_back(e.HostName);
  std::unique_ptr<CopyAhead> ahead;
  if (files.size() > 1) ahead = std::make_unique<CopyAhead>(level.Source, level.Target, files);
  size_t index = 0;
  for (const dos::TreeEntry& e : entries) {
    if (Stopped()) return;
    if (ahead && e.Kind == dos::EntryKind::File && !e.Link) {
      Name = e.DosName;
      const bool whole = TakeCopiedAhead(level, e, *ahead, index++);
      result.AnyFile = result.AnyFile || whole;
      result.Whole = result.Whole && whole;
      PollBreakKey();
    } else if (inOrder || e.Kind != dos::EntryKind::Directory) {
      CopyTreeEntry(level, e, result);
    }
  }
  ahead.reset();
  for (const dos::TreeEntry& e : entries) {
    if (Stopped() || inOrder) return;
    if (e.Kind == dos::EntryKind::Directory) CopyTreeEntry(level, e, result);
  }
}

// Copies the directory `host` of `from` into `to` as targetHost, with everything below it, to
// any depth. targetPath is the copy's DOS path (without a final "\"), for the progress rows; Name
// is the directory's name. topLevel: the entry the user chose (a link to a directory is
// followed); deeper, a linked directory is reported, never entered.
TreeCopied CopyJob::CopyTreeAt(const dos::TreeDir& from, const std::string& host,
                               const dos::TreeDir& to, const std::string& targetHost,
                               const std::string& targetPath, bool topLevel) {
  TreeCopied result{true, false};
  dos::TreeDir source, target;
  bool fresh = false;
  std::vector<dos::TreeEntry> entries;
  if (!OpenSourceTree(from, host, topLevel, source) || (topLevel && !NoteTreeRoot(source, to)) ||
      !MakeTargetTree(to, targetHost, target, fresh) || !ListTree(source, entries))
    return {false, false};
  CopyTreeEntries({source, target, targetPath + "\\", fresh}, entries, result);
  result.Whole = result.Whole && !Stopped();
  return result;
}

// The entry the typed target may rename: the cursor entry, or the one selected entry; 0 when
// several are selected.
int SingleChosen(const panels::Panel& a) {
  int single = a.SelCount == 0 ? a.Cursor : 0;
  if (a.SelCount == 1)
    for (int i = 1; i <= a.Count && single == 0; ++i)
      if (a.Items[i].Selected) single = i;
  return single >= 1 && single <= a.Count ? single : 0;
}

// The copy's question: what and where to. The typed field; empty when the user cancelled (an
// emptied field cancels, as "Zrušiť" does).
std::string CopyJob::AskTarget() {
  auto& dlg = State.CommandDialog;
  toolkit::DlgOpen(dlg, toolkit::kStyleNormal, 4, 7, 76, 15, panels::Cp("Kopírovanie"));
  toolkit::DlgText(dlg, 10, 9, 7, 0, panels::Cp("Kopírujem ") + Name + panels::Cp(" do :"));
  toolkit::DlgInput(dlg, toolkit::kInputNormal, 10, 10, 70, State.Passive().Path.View());
  toolkit::DlgButton(dlg, toolkit::kPushButton, 26, 12, panels::Cp("Kopírovať"));
  toolkit::DlgButton(dlg, toolkit::kPushButton, 41, 12, panels::Cp("Zrušiť"));
  std::string typed;
  const uint8_t choice = toolkit::DlgRun(dlg, 1, typed);
  toolkit::DlgClose(dlg);
  return choice == 1 ? typed : std::string();
}

// The target: the other panel's directory as the field offered it, or what was typed there,
// relative to the active panel's directory. False when the user gave up a target that is none.
bool CopyJob::FindTarget(const std::string& typed, bool oneEntry, CopyTarget& target) {
  const panels::Panel& o = State.Passive();
  for (;;) {
    bool ok = false;
    if (typed == o.Path.View()) {
      auto dir = dos::OpenTreeDir(o.Path.Str());
      ok = dir.Ok();
      if (ok) {
        target.Dir = std::move(dir.Value);
        target.Path = o.Path.Str();
      }
    } else {
      ok = ResolveTypedTarget(typed, oneEntry, target);
    }
    if (ok) return true;
    Name = typed;
    if (AskCreateError() != 1) return false;
  }
}

// One entry the user chose (panel entry i of the source directory): true when it was copied
// whole.
bool CopyJob::CopyChosenEntry(int i, const dos::TreeDir& source, const CopyTarget& target) {
  const panels::Panel& a = State.Active();
  Name = panels::DisplayName(a.Items[i].Name.View());
  const std::string host = HostNameOf(a.Path.Str() + Name);
  const std::string targetHost = target.HostName.empty() ? host : target.HostName;
  const std::string shown = target.Path + (target.HostName.empty() ? Name : target.HostName);
  if (host.empty()) {
    while (AskOpenError() == 1) {
    }
    return false;
  }
  // A chosen link is copied as the link, as inside a tree.
  if (dos::IsLink(a.Path.Str() + Name).Value)
    return CopyLinkAt(source, host, target.Dir, targetHost, shown, false);
  if (a.Items[i].Attr & dos::kDirectory) {
    const TreeCopied tree = CopyTreeAt(source, host, target.Dir, targetHost, shown, true);
    return tree.Whole && tree.AnyFile;
  }
  return CopyFileAt(source, host, target.Dir, targetHost, shown, false);
}

// The progress window while every chosen entry is copied, in reading order. Only an entry copied
// whole loses its mark; one given up or stopped keeps it.
void CopyJob::CopyChosen(const dos::TreeDir& source, const CopyTarget& target) {
  panels::Panel& a = State.Active();
  auto& dlg = State.CommandDialog;
  toolkit::DlgOpen(dlg, toolkit::kStyleNormal, 20, 8, 60, 16, panels::Cp("Kopírovanie"));
  toolkit::DlgText(dlg, 26, 10, 7, 0, panels::Cp("Kopírujem súbor alebo adresár"));
  toolkit::DlgText(dlg, 39, 12, 7, 0, panels::Cp("do"));
  toolkit::DlgShow(dlg);
  // A copy that crashed in this directory before left its temporary files: they go now.
  dos::CleanStaleCopies(target.Dir);
  screen::HideCursor();
  const bool marked = a.SelCount != 0;
  for (const int i : ChosenInReadingOrder(a, source)) {
    const bool copied = CopyChosenEntry(i, source, target);
    if (copied && marked) panels::UnselectEntry(a, i);
    if (Stopped()) break;
  }
  toolkit::DlgClose(dlg);
}

// Both panels after the copy: the other one read again; the active one too when the copy went
// into its own directory (one file under a new name), its marks and cursor kept on their entries.
void CopyJob::ShowCopies(const dos::TreeDir& source, const CopyTarget& target) {
  panels::ProgramState& s = State;
  panels::Panel& a = s.Active();
  panels::Panel& o = s.Passive();
  panels::ChangeToPanelDir(o);
  panels::DrawFrame(s, o);
  if (o.Cursor >= 1 && o.Cursor <= o.Count) o.RememberedName = o.Items[o.Cursor].Name;
  panels::ReadDirectory(s, o, panels::DrawMode::Passive);
  panels::ChangeToPanelDir(a);
  auto here = dos::DirectoryIdentity(source);
  auto there = dos::DirectoryIdentity(target.Dir);
  if (here.Ok() && there.Ok() && here.Value == there.Value) RereadKeepingMarks(s, a);
  if (a.SelCount == 0) panels::ClearStatusLine(a);
  panels::DrawActive(s);
  panels::DrawPathLine(s, a);
}

void CopyJob::Run() {
  panels::ProgramState& s = State;
  panels::Panel& a = s.Active();
  if (!DescribeChosen(a)) return;
  const bool oneEntry = SingleChosen(a) != 0;
  const std::string typed = AskTarget();
  if (typed.empty()) return;
  panels::ChangeToPanelDir(a);
  CopyTarget target;
  if (!FindTarget(typed, oneEntry, target)) {
    panels::DrawActive(s);
    return;
  }
  // Nothing is copied into an archive: said once, before anything starts.
  if (NoticeWriteProtected(s.ErrorDialog, target.Path, panels::ShortenPath(target.Path, 36))) {
    panels::DrawActive(s);
    return;
  }
  auto source = dos::OpenTreeDir(a.Path.Str());
  if (!source.Ok()) return;
  CopyChosen(source.Value, target);
  ShowCopies(source.Value, target);
}

}  // namespace

void CopyCommand(panels::ProgramState& s) { CopyJob(s).Run(); }

}  // namespace fileops
