// Measuring directory trees through open directories, to any depth. Files count with their length
// in bytes (a link to a file with the file's); hidden and system files and subdirectories are
// counted as the copy copies them; linked directories inside a tree are not entered (they could
// lead round in a circle), the one chosen in the panel is. Mounts inside a tree are counted (the
// copy copies what they show), except one that shows the tree itself again.
#include "fileops/dir_size.h"

#include <string>
#include <vector>

#include "fileops/command.h"
#include "fileops/selected_items.h"
#include "panels/drawing.h"
#include "panels/formatting.h"
#include "panels/names.h"
#include "panels/panel_modes.h"
#include "panels/program_state.h"
#include "panels/reading.h"
#include "panels/selection.h"
#include "panels/text.h"
#include "pc/dos/dos.h"
#include "toolkit/toolkit.h"

namespace fileops {
namespace dos = pc::dos;
namespace {

// One Alt-F6: every directory of the active panel measured in turn. Total is the sum of the
// directory being measured; the walk through its tree keeps its open directories on the stack.
class SizeScanJob : public FileCommand {
 public:
  using FileCommand::FileCommand;
  void Run();

 private:
  // Adds the sizes of the files of one listed directory to Total.
  void SumFilesHere(const std::vector<dos::TreeEntry>& entries);
  // Adds the sizes of all files below the directory `host` of `parent` to Total, to any depth.
  // topLevel: the directory the panel lists (followed when it is a link).
  void MeasureTree(const dos::TreeDir& parent, const std::string& host, bool topLevel);

  uint64_t Total = 0;
};

void SizeScanJob::SumFilesHere(const std::vector<dos::TreeEntry>& entries) {
  for (const dos::TreeEntry& e : entries) {
    if (e.Kind != dos::EntryKind::File) continue;
    Total += e.Size;
    PollBreakKey();
    if (Stopped()) break;
  }
}

void SizeScanJob::MeasureTree(const dos::TreeDir& parent, const std::string& host, bool topLevel) {
  auto opened = dos::OpenTreeSubdir(parent, host, topLevel);
  if (!opened.Ok()) return;  // a directory that cannot be read contributes nothing
  // A mount inside the tree is counted as the copy copies it; one that shows this tree again
  // would never end.
  if (dos::MountPlaceOf(parent, opened.Value) == dos::MountPlace::OwnAncestor) return;
  auto listed = dos::ListTreeDir(opened.Value, true, false);
  if (!listed.Ok()) return;
  SumFilesHere(listed.Value);
  for (const dos::TreeEntry& e : listed.Value) {
    if (Stopped()) break;
    if (e.Kind == dos::EntryKind::Directory) MeasureTree(opened.Value, e.HostName, false);
  }
}

void SizeScanJob::Run() {
  panels::ProgramState& s = State;
  panels::Panel& a = s.Active();
  SelectedItems directories = SelectedItems::Directories(a);
  if (directories.Count() == 0) return;

  auto& dlg = s.CommandDialog;
  toolkit::DlgOpen(dlg, toolkit::kStyleNormal, 12, 5, 68, 13, panels::Cp("Zisťujem"));
  toolkit::DlgText(dlg, 19, 8, 7, 0, panels::Cp("Zisťujem dĺžku všetkých adresárov na disku :"));
  toolkit::DlgText(dlg, 17, 10, 7, 0, panels::ShortenPath(a.Path.View(), 45));
  toolkit::DlgShow(dlg);

  auto here = dos::OpenTreeDir(a.Path.Str());
  panels::EntryArray& e = a.Items;
  while (const int i = directories.Next()) {
    Name = panels::DisplayName(e[i].Name.View());
    Total = 0;
    const auto hostName = dos::HostNameFor(a.Path.Str() + Name);
    if (here.Ok() && hostName) MeasureTree(here.Value, *hostName, true);
    e[i].Size = static_cast<int64_t>(Total);
    if (Stopped()) break;
  }
  panels::ChangeToPanelDir(a);

  toolkit::DlgClose(dlg);
  panels::RecountSelectedBytes(a);
  panels::DrawActive(s);
  if (s.Passive().Kind == panels::kInfo) panels::RefreshInfoPanel(s);
}

}  // namespace

void MeasureDirectories(panels::ProgramState& s) { SizeScanJob(s).Run(); }

}  // namespace fileops
