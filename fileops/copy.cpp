// The copy command. A file is read in blocks of 65,535 bytes into the command's one buffer and
// written in full before the next block is read, so a retried short write continues where the
// disk stopped and the target never gets a gap or a doubled part. A file is never copied onto
// itself (both panels in one directory, or two names of one file), and a directory is never copied
// into its own subtree: both are found before anything is created.
#include "fileops/copy.h"

#include <filesystem>
#include <optional>
#include <string>

#include "fileops/file_op_state.h"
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

toolkit::DialogVar& CommandDialog() { return panels::Program().CommandDialog; }

// The overwrite question. 1 overwrite, 2 overwrite all, 3 skip, 4 stop the command.
uint8_t AskOverwrite() {
  FileOpState& f = FileOps();
  auto& dlg = panels::Program().ErrorDialog;
  toolkit::DlgOpen(dlg, toolkit::kStyleError, 7, 5, 73, 15, panels::Cp("Vytvorenie suboru"));
  toolkit::DlgText(dlg, 28, 8, 4, 15, panels::Cp("Subor ") + f.NameBuf + panels::Cp(" uz existuje"));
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
uint8_t AskFileWindow(std::string_view message, uint8_t messageX, std::string_view giveUp) {
  MessageWindow w;
  w.X1 = 22, w.Y1 = 5, w.X2 = 58, w.Y2 = 15;
  w.Title = "Kopírovanie súboru";
  w.Message = message;
  w.MessageX = messageX;
  w.NameLeft = 24, w.NameRight = 57;
  return AskWindow(panels::Program().ErrorDialog, w, FileOps().NameBuf,
                   {{27, "Opäť"}, {35, giveUp}});
}

uint8_t AskDirectoryError() {
  return AskCopyError("Vytváranie adresára", "Nemôžem vytvoriť adresár", 29, "Opäť",
                      "Zrušiť kopírovanie");
}

// The progress rows of one file: its name, the target, an empty bar.
void PrepareProgressRows(const std::string& target) {
  FileOpState& f = FileOps();
  auto& dlg = CommandDialog();
  const std::string blanks(31, ' ');
  toolkit::DlgText(dlg, 25, 11, 7, 0, blanks);
  toolkit::DlgText(dlg, 25, 13, 7, 0, blanks);
  std::string bar;
  for (int i = 0; i <= kBarCells; ++i) bar += panels::Cp("░");
  toolkit::DlgText(dlg, 25, 14, 7, 0, bar);
  int x = (25 + 55 - static_cast<int>(f.NameBuf.size())) / 2;
  toolkit::DlgText(dlg, static_cast<uint16_t>(x < 21 ? 21 : x), 11, 7, 0, f.NameBuf);
  toolkit::DlgText(dlg, 25, 13, 7, 0, panels::ShortenPath(target, 29));
  toolkit::DlgShowInside(dlg);
  f.BarDrawn = 0;
  f.CopiedBytes = 1;
}

// Moves the bar to the share copied so far; draws only when its position changed.
void AdvanceBar() {
  FileOpState& f = FileOps();
  uint64_t pos = f.SizePlusOne == 0 ? kBarCells : f.CopiedBytes * kBarCells / f.SizePlusOne;
  f.BarPos = static_cast<int>(pos > static_cast<uint64_t>(kBarCells) ? kBarCells : pos);
  if (f.BarPos == f.BarDrawn) return;
  auto& dlg = CommandDialog();
  const std::string cell = panels::Cp("▓");
  for (int i = f.BarDrawn; i <= f.BarPos; ++i)
    toolkit::DlgText(dlg, static_cast<uint16_t>(25 + i), 14, 7, 0, cell);
  f.BarDrawn = f.BarPos;
  toolkit::DlgShowInside(dlg);
}

// Writes count bytes of the buffer in full. A short write shows the write window; "Znova" goes on
// with the bytes not yet written. False when the user gave the file up.
bool WriteBlock(uint16_t count) {
  FileOpState& f = FileOps();
  uint16_t done = 0;
  while (done < count) {
    auto w = dos::Write(f.TargetFile, f.CopyBuffer.data() + done, static_cast<uint16_t>(count - done));
    if (w.Ok()) done = static_cast<uint16_t>(done + w.Value);
    if (w.Ok() && done == count) break;
    if (AskCopyError("Zápis do súboru", "Chyba pri zapisovani do suboru", 26, "Znova",
                     "Zrušiť kopírovanie") != 1)
      return false;
  }
  return true;
}

// Closes both files; the close window lets the user try again. False: the user gave the file up.
bool CloseBoth() {
  FileOpState& f = FileOps();
  bool sourceOpen = true, targetOpen = true;
  for (;;) {
    if (sourceOpen) {
      dos::Status st = dos::Close(f.SourceFile);
      sourceOpen = !(st == dos::Error::None || st == dos::Error::InvalidHandle);
    }
    if (targetOpen) {
      dos::Status st = dos::Close(f.TargetFile);
      targetOpen = !(st == dos::Error::None || st == dos::Error::InvalidHandle);
    }
    if (!sourceOpen && !targetOpen) return true;
    uint8_t choice = AskFileWindow("Nemôžem zatvoriť súbory", 33, "Zrušiť zatváranie");
    if (choice == 0) return true;  // Esc: as if closing had worked
    if (choice == 2) return false;
  }
}

// The host name of the entry a DOS path names ("" when it cannot be found). Copies keep it, so a
// name DOS shows by an alias (a long name, a dot file) arrives under its own name, and an alias
// that means another file in the target directory can never lead to that file.
std::string LastHostComponent(const std::string& host) {
  size_t slash = host.rfind('/');
  return slash == std::string::npos ? host : host.substr(slash + 1);
}

std::string HostNameOf(const std::string& dosPath) {
  auto host = dos::HostPath(dosPath);
  return host.Ok() ? LastHostComponent(host.Value) : std::string();
}

// The DOS path of the entry of that host name in a DOS directory, when it exists.
std::optional<std::string> DosPathIn(const std::string& dosDir, const std::string& hostName) {
  auto dir = dos::HostPath(DirectoryForm(dosDir));
  if (!dir.Ok()) return std::nullopt;
  std::string host = dir.Value;
  if (host.empty() || host.back() != '/') host += '/';
  return dos::DosPathOf(host + hostName);
}

// Where one file goes: the DOS path of an existing target (empty when there is none), and the
// host name a new target is made under (empty: by the DOS name, as the source's host name is
// unknown).
struct FileTarget {
  std::string Existing;
  std::string HostName;
  std::string Shown;  // TargetPath + NameBuf, for the progress rows
};

// The copy of one file once the source is open: the target created, the blocks, the close and
// the attributes. False when the file was left early; the files are closed on every path.
bool CopyOpenFile(FileTarget& target) {
  auto leave = [] {
    dos::Close(FileOps().SourceFile);
    return false;
  };
  FileOpState& f = FileOps();
  auto size = dos::FileSize(f.SourceFile);
  f.SizePlusOne = (size.Ok() ? size.Value : 0) + 1;

  // An existing target is opened once: to ask before overwriting it, and to refuse the source
  // itself as its own target (the create would empty it), whatever the overwrite answers say.
  while (!f.TargetFresh && !target.Existing.empty()) {
    auto probe = dos::Open(target.Existing, dos::kOpenRead);
    if (!probe.Ok()) break;
    auto source = dos::FileIdentity(f.SourceFile);
    auto other = dos::FileIdentity(probe.Value);
    dos::Close(probe.Value);
    if (source.Ok() && other.Ok() && source.Value == other.Value) {
      if (AskCopyError("Vytvorenie suboru", "Chyba pri vytváraní súboru", 28, "Znova",
                       "Zrušiť vytváranie") != 1)
        return leave();
      continue;
    }
    if (f.OverwriteAll) break;
    switch (AskOverwrite()) {
      case 1:
        break;
      case 2:
        f.OverwriteAll = true;
        break;
      case 4:
        f.BreakKey = kEsc;
        return leave();
      default:  // "Preskoč", and Esc, which leaves the file the same way
        return leave();
    }
    break;
  }

  for (;;) {
    auto made = target.HostName.empty()
                    ? dos::Create(target.Shown, 0)
                    : dos::CreateIn(DirectoryForm(f.TargetPath), target.HostName, 0, false);
    if (made.Ok()) {
      f.TargetFile = made.Value;
      break;
    }
    if (AskCopyError("Vytvorenie suboru", "Chyba pri vytváraní súboru", 28, "Znova",
                     "Zrušiť vytváranie") != 1)
      return leave();
  }

  PrepareProgressRows(target.Shown);
  for (;;) {
    uint16_t count = 0;
    for (;;) {
      auto r = dos::Read(f.SourceFile, f.CopyBuffer.data(), kBlockBytes);
      if (r.Ok()) {
        count = r.Value;
        break;
      }
      if (AskCopyError("Citanie zo suboru", "Chyba pri citani zo suboru", 28, "Znova",
                       "Zrušiť kopírovanie") != 1) {
        f.BreakKey = kEsc;  // the rest of the file stays uncopied; the partial target is kept
        break;
      }
    }
    if (count > 0 && !WriteBlock(count)) {
      CloseBoth();
      return false;
    }
    f.CopiedBytes += count;
    AdvanceBar();
    PollBreakKey();
    if (count == 0 || Stopped()) break;
  }

  dos::CopyExecuteBits(f.SourceFile, f.TargetFile);
  if (!CloseBoth()) return false;
  // Of the attributes only read-only can differ from those of a freshly written file.
  if (!(f.FileAttr & dos::kReadOnly)) return true;
  std::string written = target.Shown;
  if (!target.HostName.empty())
    written = DosPathIn(f.TargetPath, target.HostName).value_or(written);
  while (dos::SetAttributes(written, f.FileAttr) != dos::Error::None) {
    if (AskFileWindow("Nemôžem nastaviť atribúty!", 31, "Zrušiť nastavovanie") == 2) return false;
  }
  return true;
}

// A host path in the form the tree checks compare: links and "." / ".." resolved.
std::string CanonicalHost(const std::string& host) {
  std::error_code ec;
  auto c = std::filesystem::weakly_canonical(host, ec);
  return ec ? std::string() : c.string();
}

// The directory a tree copy would write into lies in the tree being copied (the tree itself
// reached by another path, the other panel inside it, or an existing directory of the target
// that links back into it): copying there would copy the copy again or write over the source.
bool InsideCopiedTree(const std::string& parentDos, const std::string& hostName) {
  FileOpState& f = FileOps();
  if (f.SourceRoot.empty()) return false;
  std::string target;
  if (hostName.empty()) {
    auto t = dos::HostPath(f.TargetPath);
    if (!t.Ok()) return false;
    target = t.Value;
  } else {
    auto dir = dos::HostPath(DirectoryForm(parentDos));
    if (!dir.Ok()) return false;
    target = dir.Value;
    if (target.empty() || target.back() != '/') target += '/';
    target += hostName;
  }
  const std::filesystem::path t = CanonicalHost(target), root = f.SourceRoot;
  if (t.empty()) return false;
  auto ri = root.begin(), ti = t.begin();
  for (; ri != root.end(); ++ri, ++ti)
    if (ti == t.end() || *ri != *ti) return false;
  return true;
}

// Makes the source directory (SourcePath, NameBuf its name) the current one, ready to be listed.
// One that cannot be entered or read (too deep for DOS, no permission) shows the open error
// window, so no part of a tree is left out without a word: "Znova" tries again, "Zrušiť
// otváranie" and Esc leave its contents uncopied.
bool EnterSourceDirectory() {
  FileOpState& f = FileOps();
  for (;;) {
    if (dos::ChangeDirectory(f.SourcePath) == dos::Error::None) {
      dos::FindRecord probe;
      if (dos::FindFirst("*.*", 0x37, probe) != dos::Error::PathNotFound) return true;
    }
    if (AskCopyError("Otvorenie súboru", "Chyba pri otváraní súboru", 28, "Znova",
                     "Zrušiť otváranie") != 1)
      return false;
  }
}

}  // namespace

void CopyFile() {
  FileOpState& f = FileOps();
  const std::string source = f.SourcePath + f.NameBuf;
  FileTarget target;
  target.Shown = f.TargetPath + f.NameBuf;
  auto sourceHost = dos::HostPath(source);
  if (sourceHost.Ok()) target.HostName = LastHostComponent(sourceHost.Value);
  // Only a file's content is copied: a device (also behind a link) would be read without end,
  // so it is refused like a file that cannot be opened.
  auto readable = [&] {
    std::error_code ec;
    return !sourceHost.Ok() || std::filesystem::is_regular_file(sourceHost.Value, ec);
  };
  if (target.HostName.empty()) target.Existing = target.Shown;
  else if (!f.TargetFresh) target.Existing = DosPathIn(f.TargetPath, target.HostName).value_or("");
  auto attr = dos::GetAttributes(source);
  f.FileAttr = attr.Ok() ? attr.Value : dos::kArchive;
  bool copied = false;
  bool open = false;
  for (;;) {
    auto opened = readable() ? dos::Open(source, dos::kOpenRead)
                             : dos::Result<uint16_t>{0, dos::Error::AccessDenied};
    if (opened.Ok()) {
      f.SourceFile = opened.Value;
      open = true;
      break;
    }
    if (AskCopyError("Otvorenie súboru", "Chyba pri otváraní súboru", 28, "Znova",
                     "Zrušiť otváranie") != 1)
      break;
  }
  if (open) copied = CopyOpenFile(target);
  panels::PanelSettings& a = panels::Program().ActivePanel;
  if (copied && a.SelCount != 0) panels::UnselectEntry(a, f.ItemScan);
  PollBreakKey();
}

void CopyFilesHere() {
  FileOpState& f = FileOps();
  dos::FindRecord rec;
  dos::Status st = dos::FindFirst("*.*", 0x27, rec);
  while (st == dos::Error::None) {
    if (!(rec.Attr & (dos::kDirectory | dos::kVolumeLabel))) {
      f.NameBuf = rec.Name;
      CopyFile();
    }
    PollBreakKey();
    if (Stopped()) break;
    st = dos::FindNext(rec);
  }
}

void CopyTree() {
  FileOpState& f = FileOps();
  const bool outerFresh = f.TargetFresh;
  const std::string hostName = HostNameOf(f.SourcePath);
  const std::string parent = f.TargetPath.substr(0, f.TargetPath.rfind('\\') + 1);
  // Inside a directory made by this command nothing can lead back; elsewhere the target may.
  if (!outerFresh && InsideCopiedTree(parent, hostName)) {
    if (AskDirectoryError() == 2) f.BreakKey = kEsc;
    f.SourcePath = StripLastComponent(f.SourcePath + "\\");
    f.TargetPath = StripLastComponent(f.TargetPath + "\\");
    return;
  }
  f.TargetFresh = (hostName.empty() ? dos::MakeDirectory(f.TargetPath)
                                    : dos::MakeDirectoryIn(DirectoryForm(parent), hostName)) ==
                  dos::Error::None;
  if (!f.TargetFresh) {
    if (AskDirectoryError() == 2) {
      f.TargetFresh = outerFresh;
      f.BreakKey = kEsc;
      f.SourcePath = StripLastComponent(f.SourcePath + "\\");
      f.TargetPath = StripLastComponent(f.TargetPath + "\\");
      return;
    }
  }
  if (!hostName.empty()) {
    // The directory made (or met) under the source's host name, by its DOS name there.
    if (auto made = DosPathIn(parent, hostName)) f.TargetPath = *made;
  }
  // The searches work in the current directory: one that cannot be entered is not searched.
  const bool entered = EnterSourceDirectory();
  f.SourcePath += '\\';
  f.TargetPath += '\\';
  if (entered) CopyFilesHere();
  dos::FindRecord rec;
  dos::Status st = !entered || Stopped() ? dos::Error::NoMoreFiles
                                         : dos::FindFirst("*.*", dos::kDirectory, rec);
  while (st == dos::Error::None) {
    if (FollowsIntoSubtree(rec)) {
      f.NameBuf = rec.Name;
      f.SourcePath += rec.Name;
      f.TargetPath += rec.Name;
      CopyTree();
    }
    PollBreakKey();
    if (Stopped()) break;
    st = dos::FindNext(rec);
  }
  f.SourcePath = StripLastComponent(f.SourcePath);
  f.TargetPath = StripLastComponent(f.TargetPath);
  f.TargetFresh = outerFresh;
  // Back to the parent by its name rather than "..", which a linked directory would bend.
  dos::ChangeDirectory(DirectoryForm(f.SourcePath));
}

void CopyCommand() {
  panels::ProgramState& s = panels::Program();
  FileOpState& f = FileOps();
  panels::PanelSettings& a = s.ActivePanel;
  panels::PanelSettings& o = s.PassivePanel;
  panels::ItemsDescription items = panels::DescribeItemsOf(a, panels::EntriesOf(a), true);
  if (!items.Ok) return;
  f.NameBuf = items.Text;
  f.ItemCount = items.ItemCount;
  f.ItemScan = items.ItemScan;

  auto& dlg = s.CommandDialog;
  toolkit::DlgOpen(dlg, toolkit::kStyleNormal, 4, 7, 76, 15, panels::Cp("Kopírovanie"));
  toolkit::DlgText(dlg, 10, 9, 7, 0, panels::Cp("Kopírujem ") + f.NameBuf + panels::Cp(" do :"));
  toolkit::DlgInput(dlg, toolkit::kInputNormal, 10, 10, 70, o.Path.View());
  toolkit::DlgButton(dlg, toolkit::kPushButton, 26, 12, panels::Cp("Kopírovať"));
  toolkit::DlgButton(dlg, toolkit::kPushButton, 41, 12, panels::Cp("Zrušiť"));
  std::string typed;
  uint8_t choice = toolkit::DlgRun(dlg, 1, typed);
  toolkit::DlgClose(dlg);
  // The field only confirms: the target is always the other panel's directory.
  if (choice != 1 || typed.empty()) return;

  if (!panels::HeapTake(kBlockBytes)) return;
  f.CopyBuffer.assign(kBlockBytes, 0);

  toolkit::DlgOpen(dlg, toolkit::kStyleNormal, 20, 8, 60, 16, panels::Cp("Kopírovanie"));
  toolkit::DlgText(dlg, 26, 10, 7, 0, panels::Cp("Kopírujem súbor alebo adresár"));
  toolkit::DlgText(dlg, 39, 12, 7, 0, panels::Cp("do"));
  toolkit::DlgShow(dlg);

  f.OverwriteAll = false;
  f.TargetFresh = false;
  f.BreakKey = 0;
  f.SourcePath = a.Path.Str();
  f.TargetPath = o.Path.Str();
  screen::HideCursor();
  const panels::EntryArray& e = panels::EntriesOf(a);
  int counter = 0;
  do {
    ++counter;
    if (a.SelCount != 0) {
      do {
        ++f.ItemScan;
      } while (f.ItemScan <= a.Count && !e[f.ItemScan].Selected);
      if (f.ItemScan > a.Count) break;
    }
    f.NameBuf = panels::DisplayName(e[f.ItemScan].Name.View());
    if (e[f.ItemScan].Attr & dos::kDirectory) {
      f.SourcePath += f.NameBuf;
      f.TargetPath += f.NameBuf;
      auto root = dos::HostPath(f.SourcePath);
      f.SourceRoot = root.Ok() ? CanonicalHost(root.Value) : std::string();
      CopyTree();
      f.SourceRoot.clear();
      f.SourcePath = a.Path.Str();
      f.TargetPath = o.Path.Str();
    } else {
      CopyFile();
    }
  } while (counter < f.ItemCount && !Stopped());

  toolkit::DlgClose(dlg);
  f.CopyBuffer.clear();
  f.CopyBuffer.shrink_to_fit();
  panels::HeapGive(kBlockBytes);

  panels::ChangeToPanelDir(o);
  panels::DrawFrame(o);
  if (o.Cursor >= 1 && o.Cursor <= o.Count) o.RememberedName = panels::EntriesOf(o)[o.Cursor].Name;
  panels::ReadDirectory(o, panels::DrawMode::Passive);
  panels::ChangeToPanelDir(a);
  if (a.SelCount == 0) panels::ClearStatusLine(a);
  panels::DrawActive();
  panels::DrawPathLine(a);
}

}  // namespace fileops
