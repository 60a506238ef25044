// F6 hands the typed name to the DOS rename as it stands, so a path on the same drive moves the
// entry; a name with a drive is refused for every entry. F7 never empties an existing file: a new
// file is made only when no file of that name exists.
#include "fileops/rename_create.h"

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

// The directory a typed new name would land in, as a DOS path.
std::string TargetParent(const std::string& to) {
  const size_t cut = to.find_last_of("\\:");
  if (cut == std::string::npos) return ".";
  std::string parent = to.substr(0, cut + 1);
  const bool root = parent == "\\" || (parent.size() == 3 && parent[1] == ':');
  if (!root && parent.size() > 1 && parent.back() == '\\') parent.pop_back();
  return parent;
}

// The other panel read again when it shows the active panel's directory, or the directory
// `landedIn` that a move put entries into (its cursor kept on the entry it stood on); or the
// information panel brought up to date. The active panel's directory stays the current one.
void RefreshPassive(panels::ProgramState& s, const std::string& landedIn = ".") {
  panels::Panel& o = s.Passive();
  panels::Panel& a = s.Active();
  if (o.Kind == panels::kInfo) {
    panels::RefreshInfoPanel(s);
    return;
  }
  const bool sameAsActive = o.Path == a.Path;
  if (!sameAsActive) {
    auto there = dos::PathIdentity(landedIn);
    auto shown = dos::PathIdentity(o.Path.Str());
    if (!there.Ok() || !shown.Ok() || there.Value != shown.Value) return;
    panels::ChangeToPanelDir(o);
    panels::DrawFrame(s, o);
  }
  if (o.Cursor >= 1 && o.Cursor <= o.Count) o.RememberedName = o.Items[o.Cursor].Name;
  panels::ReadDirectory(s, o, panels::DrawMode::Passive);
  if (!sameAsActive) panels::ChangeToPanelDir(a);
}

// A directory moved to another host file system within one drive: the host cannot rename it.
// Found before anything changes (a link is renamed as the link and may go anywhere).
bool MovesAcrossFileSystems(const std::string& from, const std::string& to) {
  if (dos::IsLink(from).Value) return false;
  auto source = dos::PathIdentity(from);
  auto target = dos::PathIdentity(TargetParent(to));
  return source.Ok() && target.Ok() && source.Value.first != target.Value.first;
}

// The name the listing shows for the entry at a DOS path: the DOS name as the directory search
// gives it (upper case in the code page, the alias of a long host name), files in lower case.
// Found by a search, not worked out from the typed text, so a name typed with Slovak letters or
// in mixed case still finds its entry. Empty when there is none.
std::string ListedForm(const std::string& dosPath) {
  dos::FindRecord rec;
  if (dos::FindFirst(dosPath, dos::kFindFilesAndDirectories, rec) != dos::Error::None) return {};
  std::string form = panels::FormatName(rec.Name);
  return (rec.Attr & dos::kDirectory) ? form : panels::LowerName(form);
}

// One F6: the entries chosen in the active panel renamed (or moved on their drive) to one typed
// name, each in turn.
class RenameJob : public FileCommand {
 public:
  using FileCommand::FileCommand;
  void Run();

 private:
  // The window asking for the new name: the name typed, or empty when the user gave up.
  std::string AskNewName();
  // One chosen entry renamed, or why not said in a window; true when it was renamed.
  bool RenameOne(const panels::DirEntry& entry, const std::string& newName, bool withDrive);
  // A rename that is not done, said with only "Zrušiť" (the entry's name shown when given).
  void Refuse(MessageWindow w, const std::string& name);
  // The panels after the renames: the cursor on the new name when it stays in this directory,
  // else on the entry it stood on.
  void ShowRenamed(const std::string& newName, int chosenCount);
};

void RenameJob::Run() {
  panels::Panel& a = State.Active();
  if (!DescribeChosen(a)) return;
  if (NoticeWriteProtected(State.ErrorDialog, a.Path.Str(), Name)) return;
  const std::string newName = AskNewName();
  if (newName.empty()) return;

  const bool withDrive = newName.size() >= 2 && newName[1] == ':';
  bool renamedAny = false;
  SelectedItems chosen(a);
  while (const int i = chosen.Next()) {
    if (RenameOne(a.Items[i], newName, withDrive)) renamedAny = true;
    PollBreakKey();
    if (Stopped()) break;
  }
  // The listing follows the renames, so the panel never shows a name that is gone.
  if (renamedAny) ShowRenamed(newName, chosen.Count());
}

std::string RenameJob::AskNewName() {
  auto& dlg = State.CommandDialog;
  toolkit::DlgOpen(dlg, toolkit::kStyleNormal, 4, 7, 76, 15, panels::Cp("Premenovanie súboru/adresáru"));
  toolkit::DlgText(dlg, 10, 9, 7, 0, panels::Cp("Premenuj ") + Name + panels::Cp(" na"));
  toolkit::DlgInput(dlg, toolkit::kInputNormal, 10, 10, 70, "");
  toolkit::DlgButton(dlg, toolkit::kPushButton, 19, 12, panels::Cp("Prepiš súbor / adresár"));
  toolkit::DlgButton(dlg, toolkit::kPushButton, 47, 12, panels::Cp("Zrušiť"));
  std::string newName;
  const uint8_t choice = toolkit::DlgRun(dlg, 1, newName);
  toolkit::DlgClose(dlg);
  return choice == 1 ? newName : std::string();
}

void RenameJob::Refuse(MessageWindow w, const std::string& name) {
  if (!name.empty()) w.NameLeft = w.X1, w.NameRight = w.X2;
  AskWindow(State.CommandDialog, w, name, {{36, "Zrušiť"}});
}

bool RenameJob::RenameOne(const panels::DirEntry& entry, const std::string& newName, bool withDrive) {
  const panels::Panel& a = State.Active();
  auto& dlg = State.CommandDialog;
  const std::string oldName = panels::DisplayName(entry.Name.View());
  MessageWindow w;
  if (!withDrive && (entry.Attr & dos::kDirectory) &&
      MovesAcrossFileSystems(a.Path.Str() + oldName, newName)) {
    // Said plainly, and nothing is touched: a directory tree is not copied by a rename.
    w.X1 = 10, w.Y1 = 5, w.X2 = 70, w.Y2 = 15;
    w.Title = "Premenovanie súboru";
    w.Message = "Adresár nemôžem presunúť na iný súborový systém";
    w.MessageX = 16;
    Refuse(w, oldName);
    return false;
  }
  if (withDrive) {
    w.X1 = 19, w.Y1 = 7, w.X2 = 61, w.Y2 = 15;
    w.Title = "Chyba";
    w.Message = "KL 1.00 nevie este presúvať";
    w.MessageX = 24, w.MessageY = 10;
    Refuse(w, {});
    return false;
  }
  toolkit::DlgOpen(dlg, toolkit::kStyleNormal, 23, 7, 58, 14, panels::Cp("Premenovávam"));
  toolkit::DlgText(dlg, 28, 9, 7, 0, panels::Cp("Premenovávam súbor/adresár"));
  toolkit::DlgText(dlg, panels::CenterStart(23, 58, oldName), 10, 7, 0, oldName);
  toolkit::DlgText(dlg, 40, 11, 7, 0, panels::Cp("do"));
  const int x = (23 + 58 - static_cast<int>(newName.size())) / 2;
  toolkit::DlgText(dlg, static_cast<uint16_t>(x < 0 ? 0 : x), 12, 7, 0, newName);
  toolkit::DlgShow(dlg);
  const dos::Status st = dos::Rename(a.Path.Str() + oldName, newName);
  toolkit::DlgClose(dlg);
  if (st == dos::Error::None) return true;
  w.X1 = 24, w.Y1 = 5, w.X2 = 57, w.Y2 = 15;
  w.Title = "Premenovanie súboru";
  w.Message = "Nemôžem premenovať súbor";
  w.MessageX = 29;
  Refuse(w, oldName);
  return false;
}

void RenameJob::ShowRenamed(const std::string& newName, int chosenCount) {
  panels::ProgramState& s = State;
  panels::Panel& a = s.Active();
  const bool plainName = newName.find('\\') == std::string::npos;
  const std::string form = plainName ? ListedForm(a.Path.Str() + newName) : std::string();
  if (plainName && chosenCount == 1 && !form.empty()) a.RememberedName.Set(form);
  else if (a.Cursor >= 1 && a.Cursor <= a.Count) a.RememberedName = a.Items[a.Cursor].Name;
  panels::DrawFrame(s, a);
  panels::ReadDirectory(s, a, panels::DrawMode::Active);
  RefreshPassive(s, TargetParent(newName));
}

}  // namespace

void RenameCommand(panels::ProgramState& s) { RenameJob(s).Run(); }

void CreateCommand(panels::ProgramState& s) {
  panels::Panel& a = s.Active();
  auto& dlg = s.CommandDialog;
  if (NoticeWriteProtected(s.ErrorDialog, a.Path.Str(), a.Path.View())) return;
  toolkit::DlgOpen(dlg, toolkit::kStyleNormal, 4, 7, 76, 15,
                   panels::Cp("Vytvorenie adresára alebo súboru"));
  toolkit::DlgText(dlg, 10, 9, 7, 0, panels::Cp("Meno :"));
  toolkit::DlgInput(dlg, toolkit::kInputNormal, 10, 10, 70, "");
  toolkit::DlgButton(dlg, toolkit::kPushButton, 13, 12, panels::Cp("Vytvoriť adresár"));
  toolkit::DlgButton(dlg, toolkit::kPushButton, 35, 12, panels::Cp("Vytvoriť súbor"));
  toolkit::DlgButton(dlg, toolkit::kPushButton, 55, 12, panels::Cp("Zrušiť"));
  std::string name;
  uint8_t choice = toolkit::DlgRun(dlg, 1, name);
  toolkit::DlgClose(dlg);
  if (choice == 0 || choice == 3 || name.empty()) return;
  if (name.size() > 12) name.resize(12);

  const std::string path = a.Path.Str() + name;
  const bool directory = choice == 1;
  bool made = false;
  if (directory) {
    made = dos::MakeDirectory(path) == dos::Error::None;
  } else {
    auto handle = dos::CreateNew(path, 0);
    if (handle.Ok()) {
      dos::Close(handle.Value);
      made = true;
    }
  }
  if (!made) {
    MessageWindow w;
    w.X1 = 24, w.Y1 = 5, w.X2 = 57, w.Y2 = 15;
    w.Title = directory ? "Vytvorenie adresára" : "Vytvorenie súboru";
    w.Message = directory ? "Nemožem vytvoriť adresár" : "Nemôžem vytvoriť súbor";
    w.MessageX = 29;
    w.NameLeft = 24, w.NameRight = 57;
    AskWindow(dlg, w, name, {{36, "Zrušiť"}});
    return;
  }

  // The cursor looks for the new entry in the form the listing shows it.
  a.RememberedName.Set(ListedForm(path));
  panels::DrawFrame(s, a);
  panels::ReadDirectory(s, a, panels::DrawMode::Active);
  RefreshPassive(s);
}

}  // namespace fileops
