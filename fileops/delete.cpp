// Deleting. A directory's search starts again from its first entry after every subdirectory, so
// an entry that could not be deleted is met (and reported) again until the user stops the
// command. A linked directory is removed as a link; what it points to is never entered.
#include "fileops/delete.h"

#include <string>

#include "fileops/file_op_state.h"
#include "fileops/windows.h"
#include "panels/drawing.h"
#include "panels/formatting.h"
#include "panels/names.h"
#include "panels/panel_modes.h"
#include "panels/program_state.h"
#include "panels/reading.h"
#include "panels/text.h"
#include "pc/dos/dos.h"
#include "toolkit/toolkit.h"

namespace fileops {
namespace dos = pc::dos;
namespace {

MessageWindow DeleteError(std::string_view title, std::string_view message, uint8_t shift) {
  MessageWindow w;
  w.X1 = 22, w.Y1 = 5, w.X2 = 58, w.Y2 = 15;
  w.Title = title;
  w.Message = message;
  w.MessageX = 31;
  w.NameLeft = 24, w.NameRight = 57, w.NameShift = shift;
  return w;
}

void AskDeleteError(const MessageWindow& w) {
  if (AskWindow(panels::Program().ErrorDialog, w, FileOps().NameBuf,
                {{27, "Zrušiť"}, {37, "Zrušiť mazanie"}}) == 2)
    FileOps().BreakKey = kEsc;
}

// Removes the directory NameBuf of SourcePath (ends in "\"), reporting a failure.
void RemoveOneDirectory() {
  FileOpState& f = FileOps();
  if (dos::RemoveDirectory(f.SourcePath + f.NameBuf) != dos::Error::None)
    AskDeleteError(DeleteError("Mazanie adresáru", "Nemôžem zmazať adresár", 2));
}

}  // namespace

void DeleteFile() {
  FileOpState& f = FileOps();
  const std::string path = f.SourcePath + f.NameBuf;
  // A link goes as the link, whatever it points to; its attributes would be set on the file it
  // points to, which is not being deleted.
  if (!dos::IsLink(path).Value) dos::SetAttributes(path, dos::kArchive);
  if (dos::Delete(path) != dos::Error::None)
    AskDeleteError(DeleteError("Mazanie súboru", "Nemôžem zmazať súbor", 0));
  PollBreakKey();
}

void DeleteTree() {
  FileOpState& f = FileOps();
  const std::string here = f.SourcePath;
  // A directory that cannot be entered is not searched: the search would list the directory
  // that is current instead. Its removal below fails and says so.
  const bool entered = dos::ChangeDirectory(here) == dos::Error::None;
  f.SourcePath += '\\';
  dos::FindRecord rec;
  dos::Status st = entered ? dos::FindFirst("*.*", 0x3F, rec) : dos::Error::PathNotFound;
  while (st == dos::Error::None && !Stopped()) {
    bool restart = false;
    if (rec.Name != "." && rec.Name != ".." && !(rec.Attr & dos::kVolumeLabel)) {
      f.NameBuf = rec.Name;
      if (rec.Attr & dos::kDirectory) {
        if (dos::IsLink(f.SourcePath + rec.Name).Value) {
          RemoveOneDirectory();
        } else {
          f.SourcePath += rec.Name;
          DeleteTree();
          if (dos::ChangeDirectory(here) != dos::Error::None) break;
          restart = true;
        }
      } else {
        DeleteFile();
      }
    }
    PollBreakKey();
    if (Stopped()) break;
    st = restart ? dos::FindFirst("*.*", 0x3F, rec) : dos::FindNext(rec);
  }
  // Up to the parent by its name: "..", seen from a directory entered through a link, would not
  // lead back.
  f.SourcePath = StripLastComponent(f.SourcePath);
  dos::ChangeDirectory(DirectoryForm(f.SourcePath));
  size_t slash = here.rfind('\\');
  f.NameBuf = slash == std::string::npos ? here : here.substr(slash + 1);
  if (!Stopped()) RemoveOneDirectory();
}

void DeleteCommand() {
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
  toolkit::DlgOpen(dlg, toolkit::kStyleNormal, 17, 7, 61, 15, panels::Cp("Mazanie"));
  toolkit::DlgText(dlg, 22, 10, 7, 0, panels::Cp("Mažem ") + f.NameBuf);
  toolkit::DlgButton(dlg, toolkit::kPushButton, 31, 12, panels::Cp("Zmazať"));
  toolkit::DlgButton(dlg, toolkit::kPushButton, 41, 12, panels::Cp("Zrušiť"));
  std::string ignored;
  uint8_t choice = toolkit::DlgRun(dlg, 1, ignored);
  toolkit::DlgClose(dlg);
  if (choice != 1) return;

  toolkit::DlgOpen(dlg, toolkit::kStyleNormal, 29, 9, 51, 14, panels::Cp("Mazanie"));
  toolkit::DlgText(dlg, 35, 11, 7, 0, panels::Cp("Mažem súbor"));
  toolkit::DlgShow(dlg);

  int counter = 0;
  f.BreakKey = 0;
  f.SourcePath = a.Path.Str();
  const panels::EntryArray& e = panels::EntriesOf(a);
  do {
    ++counter;
    if (a.SelCount != 0) {
      do {
        ++f.ItemScan;
      } while (f.ItemScan <= a.Count && !e[f.ItemScan].Selected);
      if (f.ItemScan > a.Count) break;
    }
    toolkit::DlgText(dlg, 34, 12, 7, 0, std::string(12, ' '));
    f.NameBuf = panels::DisplayName(e[f.ItemScan].Name.View());
    toolkit::DlgText(dlg, panels::CenterStart(29, 52, f.NameBuf), 12, 7, 0, f.NameBuf);
    toolkit::DlgShowInside(dlg);
    if (e[f.ItemScan].Attr & dos::kDirectory) {
      if (dos::IsLink(f.SourcePath + f.NameBuf).Value) {
        RemoveOneDirectory();
      } else {
        f.SourcePath += f.NameBuf;
        DeleteTree();
      }
      f.SourcePath = a.Path.Str();
      panels::ChangeToPanelDir(a);
    } else {
      DeleteFile();
    }
  } while (counter < f.ItemCount && !Stopped());
  toolkit::DlgClose(dlg);

  panels::DrawFrame(a);
  a.RememberedName.Set("");
  panels::ReadDirectory(a, panels::DrawMode::Active);
  if (o.Kind == panels::kInfo) {
    panels::RefreshInfoPanel();
  } else if (o.Path.View().substr(0, a.Path.Len) == a.Path.View()) {
    panels::DrawFrame(o);
    panels::ChangeToPanelDir(o);
    panels::ReadDirectory(o, panels::DrawMode::Passive);
    panels::ChangeToPanelDir(a);
  }
}

}  // namespace fileops
