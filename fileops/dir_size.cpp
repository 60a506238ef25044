// Measuring directory trees through open directories, to any depth. Files count with their length
// in bytes (a link to a file with the file's); hidden and system files and subdirectories are
// counted as the copy copies them; linked directories inside a tree are not entered (they could
// lead round in a circle), the one chosen in the panel is.
#include "fileops/dir_size.h"

#include <string>

#include "fileops/file_op_state.h"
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

void SumFilesHere(const std::vector<dos::TreeEntry>& entries) {
  FileOpState& f = FileOps();
  for (const dos::TreeEntry& e : entries) {
    if (e.Kind != dos::EntryKind::File) continue;
    f.ScanTotal += e.Size;
    PollBreakKey();
    if (Stopped()) break;
  }
}

void MeasureTree(const dos::TreeDir& parent, const std::string& host, bool topLevel) {
  auto opened = dos::OpenTreeSubdir(parent, host, topLevel);
  if (!opened.Ok()) return;  // a directory that cannot be read contributes nothing
  auto listed = dos::ListTreeDir(opened.Value, true, false);
  if (!listed.Ok()) return;
  SumFilesHere(listed.Value);
  for (const dos::TreeEntry& e : listed.Value) {
    if (Stopped()) break;
    if (e.Kind == dos::EntryKind::Directory) MeasureTree(opened.Value, e.HostName, false);
  }
}

void MeasureDirectories() {
  panels::ProgramState& s = panels::Program();
  FileOpState& f = FileOps();
  panels::PanelSettings& a = s.ActivePanel;
  const int first = a.Path.Len > 3 ? 1 : 0;
  if (a.DirCount <= first) return;

  auto& dlg = s.CommandDialog;
  toolkit::DlgOpen(dlg, toolkit::kStyleNormal, 12, 5, 68, 13, panels::Cp("Zisťujem"));
  toolkit::DlgText(dlg, 19, 8, 7, 0, panels::Cp("Zisťujem dĺžku všetkých adresárov na disku :"));
  toolkit::DlgText(dlg, 17, 10, 7, 0, panels::ShortenPath(a.Path.View(), 45));
  toolkit::DlgShow(dlg);

  f.BreakKey = 0;
  f.SourcePath = a.Path.Str();
  auto here = dos::OpenTreeDir(a.Path.Str());
  f.ItemScan = static_cast<uint16_t>(first);
  panels::EntryArray& e = panels::EntriesOf(a);
  int counter = first;
  do {
    ++counter;
    do {
      ++f.ItemScan;
    } while (f.ItemScan <= a.Count && !(e[f.ItemScan].Attr & dos::kDirectory));
    if (f.ItemScan > a.Count) break;
    f.NameBuf = panels::DisplayName(e[f.ItemScan].Name.View());
    f.ScanTotal = 0;
    auto host = dos::HostPath(a.Path.Str() + f.NameBuf);
    if (here.Ok() && host.Ok()) MeasureTree(here.Value, host.Value.substr(host.Value.rfind('/') + 1), true);
    e[f.ItemScan].Size = static_cast<int64_t>(f.ScanTotal);
  } while (counter < a.DirCount && !Stopped());
  panels::ChangeToPanelDir(a);

  toolkit::DlgClose(dlg);
  panels::RecountSelectedBytes(a);
  panels::DrawActive();
  if (s.PassivePanel.Kind == panels::kInfo) panels::RefreshInfoPanel();
}

}  // namespace fileops
