// Deleting. Trees are walked through open directories, so any depth is reached; each directory
// is listed once and every entry of it tried once, so an entry that cannot be deleted is reported
// once and skipped with "Zrušiť". No mode is ever changed to delete: on the host only the
// directory's write permission decides, and a file kept through another link keeps its mode. A
// linked directory is removed as a link; what it points to is never entered, and neither is a
// mount point inside the tree.
#include "fileops/delete.h"

#include <string>

#include "fileops/command.h"
#include "fileops/selected_items.h"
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

// The name DOS shows for `host` in `dir`, for an error window (the listing is made only then).
std::string ShownName(const dos::TreeDir& dir, const std::string& host) {
  auto listed = dos::ListTreeDir(dir, false, true);
  if (listed.Ok())
    for (const dos::TreeEntry& e : listed.Value)
      if (e.HostName == host) return e.DosName;
  return host;
}

// One F8: the entries chosen in the active panel, each a file, a link or a whole tree. The walk
// through a tree keeps its open directories on the stack.
class DeleteJob : public FileCommand {
 public:
  using FileCommand::FileCommand;
  void Run();

 private:
  void AskDeleteError(const MessageWindow& w);
  void FileFailed(const dos::TreeDir& dir, const std::string& host);
  void RemoveOneDirectory(const dos::TreeDir& parent, const std::string& host);
  // Deletes the file (or link) `host` of `dir`; a failure shows its window.
  void DeleteFile(const dos::TreeDir& dir, const std::string& host);
  // Deletes the directory `host` of `parent` and its whole contents; every entry is tried once.
  void DeleteTree(const dos::TreeDir& parent, const std::string& host);
};

void DeleteJob::AskDeleteError(const MessageWindow& w) {
  if (AskWindow(State.ErrorDialog, w, Name, {{27, "Zrušiť"}, {37, "Zrušiť mazanie"}}) == 2)
    Stop();
}

void DeleteJob::FileFailed(const dos::TreeDir& dir, const std::string& host) {
  Name = ShownName(dir, host);
  AskDeleteError(DeleteError("Mazanie súboru", "Nemôžem zmazať súbor", 0));
}

// Removes the (emptied) directory `host` of `parent`, reporting a failure.
void DeleteJob::RemoveOneDirectory(const dos::TreeDir& parent, const std::string& host) {
  if (dos::RemoveDirectoryAt(parent, host) == dos::Error::None) return;
  Name = ShownName(parent, host);
  AskDeleteError(DeleteError("Mazanie adresáru", "Nemôžem zmazať adresár", 2));
}

void DeleteJob::DeleteFile(const dos::TreeDir& dir, const std::string& host) {
  // A link goes as the link, whatever it points to.
  if (dos::DeleteAt(dir, host) != dos::Error::None) FileFailed(dir, host);
  PollBreakKey();
}

void DeleteJob::DeleteTree(const dos::TreeDir& parent, const std::string& host) {
  // A directory that cannot be opened or listed keeps its contents; its removal below fails and
  // says so.
  auto opened = dos::OpenTreeSubdir(parent, host, false);
  if (opened.Ok() && dos::MountPlaceOf(parent, opened.Value) != dos::MountPlace::SameMount) {
    // A mount point (another file system, a bind mount, a network drive): what it shows belongs
    // to that mount and is never entered; the directory cannot go either, and says so.
    Name = ShownName(parent, host);
    AskDeleteError(DeleteError("Mazanie adresáru", "Nemôžem zmazať adresár", 2));
    return;
  }
  if (opened.Ok()) {
    const dos::TreeDir& dir = opened.Value;
    auto listed = dos::ListTreeDir(dir, false, false);
    if (listed.Ok()) {
      for (const dos::TreeEntry& e : listed.Value) {
        if (Stopped()) break;
        if (e.Kind == dos::EntryKind::Directory) DeleteTree(dir, e.HostName);
        else DeleteFile(dir, e.HostName);  // files, links (a linked directory too), the rest
      }
    }
  }
  if (!Stopped()) RemoveOneDirectory(parent, host);
}

void DeleteJob::Run() {
  panels::ProgramState& s = State;
  panels::Panel& a = s.Active();
  panels::Panel& o = s.Passive();
  if (!DescribeChosen(a)) return;

  auto& dlg = s.CommandDialog;
  if (NoticeWriteProtected(s.ErrorDialog, a.Path.Str(), Name)) return;
  toolkit::DlgOpen(dlg, toolkit::kStyleNormal, 17, 7, 61, 15, panels::Cp("Mazanie"));
  toolkit::DlgText(dlg, 22, 10, 7, 0, panels::Cp("Mažem ") + Name);
  toolkit::DlgButton(dlg, toolkit::kPushButton, 31, 12, panels::Cp("Zmazať"));
  toolkit::DlgButton(dlg, toolkit::kPushButton, 41, 12, panels::Cp("Zrušiť"));
  std::string ignored;
  uint8_t choice = toolkit::DlgRun(dlg, 1, ignored);
  toolkit::DlgClose(dlg);
  if (choice != 1) return;

  toolkit::DlgOpen(dlg, toolkit::kStyleNormal, 29, 9, 51, 14, panels::Cp("Mazanie"));
  toolkit::DlgText(dlg, 35, 11, 7, 0, panels::Cp("Mažem súbor"));
  toolkit::DlgShow(dlg);

  const panels::EntryArray& e = a.Items;
  auto here = dos::OpenTreeDir(a.Path.Str());
  SelectedItems chosen(a);
  while (const int i = chosen.Next()) {
    toolkit::DlgText(dlg, 34, 12, 7, 0, std::string(12, ' '));
    Name = panels::DisplayName(e[i].Name.View());
    toolkit::DlgText(dlg, panels::CenterStart(29, 52, Name), 12, 7, 0, Name);
    toolkit::DlgShowInside(dlg);
    const std::string name = dos::HostNameFor(a.Path.Str() + Name).value_or("");
    if (!here.Ok() || name.empty()) {
      AskDeleteError(DeleteError("Mazanie súboru", "Nemôžem zmazať súbor", 0));
    } else if ((e[i].Attr & dos::kDirectory) && !dos::IsLink(a.Path.Str() + Name).Value) {
      DeleteTree(here.Value, name);
    } else {
      DeleteFile(here.Value, name);  // a file, or a linked directory as the link
    }
    if (Stopped()) break;
  }
  panels::ChangeToPanelDir(a);
  toolkit::DlgClose(dlg);

  panels::DrawFrame(s, a);
  a.RememberedName.Set("");
  panels::ReadDirectory(s, a, panels::DrawMode::Active);
  if (o.Kind == panels::kInfo) {
    panels::RefreshInfoPanel(s);
  } else if (o.Path.View().substr(0, a.Path.Len) == a.Path.View()) {
    panels::DrawFrame(s, o);
    panels::ChangeToPanelDir(o);
    panels::ReadDirectory(s, o, panels::DrawMode::Passive);
    panels::ChangeToPanelDir(a);
  }
}

}  // namespace

void DeleteCommand(panels::ProgramState& s) { DeleteJob(s).Run(); }

}  // namespace fileops
