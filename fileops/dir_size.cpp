// Measuring directory trees. Files count with their length in bytes; hidden and system files are
// counted, hidden and system subdirectories are not entered (the subdirectory search does not
// find them), nor are linked directories, which could lead round in a circle.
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

void SumFilesHere() {
  FileOpState& f = FileOps();
  dos::FindRecord rec;
  dos::Status st = dos::FindFirst("*.*", 0x27, rec);
  while (st == dos::Error::None) {
    if (!(rec.Attr & (dos::kDirectory | dos::kVolumeLabel))) f.ScanTotal += rec.Size;
    st = dos::FindNext(rec);
    PollBreakKey();
    if (Stopped()) break;
  }
}

void MeasureTree() {
  FileOpState& f = FileOps();
  const bool entered = dos::ChangeDirectory(f.SourcePath) == dos::Error::None;
  f.SourcePath += '\\';
  if (entered) {
    SumFilesHere();
    dos::FindRecord rec;
    dos::Status st = Stopped() ? dos::Error::NoMoreFiles : dos::FindFirst("*.*", dos::kDirectory, rec);
    while (st == dos::Error::None) {
      if (FollowsIntoSubtree(rec)) {
        f.NameBuf = rec.Name;
        f.SourcePath += rec.Name;
        MeasureTree();
      }
      PollBreakKey();
      if (Stopped()) break;
      st = dos::FindNext(rec);
    }
  }
  f.SourcePath = StripLastComponent(f.SourcePath);
  dos::ChangeDirectory(DirectoryForm(f.SourcePath));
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
    f.SourcePath += f.NameBuf;
    f.ScanTotal = 0;
    MeasureTree();
    e[f.ItemScan].Size = static_cast<int64_t>(f.ScanTotal);
    f.SourcePath = a.Path.Str();
  } while (counter < a.DirCount && !Stopped());
  panels::ChangeToPanelDir(a);

  toolkit::DlgClose(dlg);
  panels::RecountSelectedBytes(a);
  panels::DrawActive();
  if (s.PassivePanel.Kind == panels::kInfo) panels::RefreshInfoPanel();
}

}  // namespace fileops
