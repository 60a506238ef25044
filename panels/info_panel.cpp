// The information panel's frame, labels and values. The values are recomputed at every drawing;
// positions of the values are absolute rows 4 to 22 in both screen heights.
#include "panels/info_panel.h"

#include "panels/formatting.h"
#include "panels/program_state.h"
#include "panels/text.h"
#include "pc/bios.h"
#include "pc/dos/dos.h"
#include "screen/screen.h"

namespace panels {
namespace {
inline constexpr uint8_t kValueAttr = Attr(1, 14);
}

void DrawInfoFrame(const PanelSettings& p) {
  static const std::string top = Cp("╔══════════════════════════════════════╗");
  static const std::string side = Cp("║                                      ║");
  static const std::string bottom = Cp("╚══════════════════════════════════════╝");
  static const struct { int Row; std::string Text; } labels[] = {
      {3, Cp("Celková pamäť :")},
      {5, Cp("Voľná pamäť :")},
      {7, Cp("Aktuálny adresár na disku  :")},
      {10, Cp("Celkové miesto na disku  :")},
      {13, Cp("Voľné miesto na disku  :")},
      {16, Cp("Aktuálny adresár obsahuje")},
      {18, Cp("na disku to zaberá")},
      {21, Cp("Oznacenie(label) disku :")},
  };
  const auto& sz = screen::Sizes();
  int x = p.Column, y = p.Row;
  PutText(x, y, kPanelAttr, top);
  for (int row = y + 1; row <= y + sz.ScreenRows - 4; ++row) PutText(x, row, kPanelAttr, side);
  PutText(x, y + sz.ScreenRows - 3, kPanelAttr, bottom);
  for (const auto& label : labels) PutText(x + 2, y + label.Row, kPanelAttr, label.Text);
}

InfoFigures ComputeInfoFigures() {
  ProgramState& s = Program();
  const PanelSettings& a = s.ActivePanel;
  const EntryArray& e = EntriesOf(a);
  InfoFigures f;
  f.TotalMemory = int64_t{pc::MemorySizeKb()} * 1024;
  f.FreeMemory = FreeHeapBytes();
  f.Drive = a.Path.Len > 0 ? a.Path.Data[0] : 'C';
  f.DiskTotal = pc::dos::DiskTotalBytes(0);
  f.DiskFree = pc::dos::DiskFreeBytes(0);
  f.Summary = DescribeItemsOf(a, e, false).Text;
  for (int i = a.Path.Len > 3 ? 2 : 1; i <= a.Count; ++i) f.BytesInDirectory += e[i].Size;
  // The label as DOS finds it in the root: an 8.3-looking name whose first dot is dropped.
  std::string label;
  pc::dos::FindRecord rec;
  std::string pattern = std::string(1, f.Drive) + ":\\*.*";
  if (pc::dos::FindFirst(pattern, pc::dos::kVolumeLabel, rec) == pc::dos::Error::None &&
      (rec.Attr & pc::dos::kVolumeLabel)) {
    label = rec.Name;
    size_t dot = label.find('.');
    if (dot != std::string::npos) label.erase(dot, 1);
  }
  f.Label = label.empty() ? Cp("nenájdený") : label;
  return f;
}

void DrawInfoValues(const PanelSettings& p) {
  InfoFigures f = ComputeInfoFigures();
  int x = p.Column;
  std::string drive(1, f.Drive);
  PutText(x + 18, 4, kValueAttr, RightAlign(FormatSize(f.TotalMemory, 6), 7) + "b");
  PutText(x + 16, 6, kValueAttr, RightAlign(FormatSize(f.FreeMemory, 6), 7) + "b");
  PutText(x + 28, 8, kValueAttr, drive);
  PutText(x + 2, 9, kValueAttr, ShortenPath(Program().ActivePanel.Path.View(), 34));
  PutText(x + 26, 11, kValueAttr, drive);
  PutText(x + 5, 12, kValueAttr, RightAlign(FormatSize(f.DiskTotal, 10), 10) + "bytov");
  PutText(x + 24, 14, kValueAttr, drive);
  PutText(x + 5, 15, kValueAttr, RightAlign(FormatSize(f.DiskFree, 10), 10) + "bytov");
  PutText(x + 3, 18, kValueAttr, f.Summary);
  PutText(x + 3, 20, kValueAttr, RightAlign(FormatSize(f.BytesInDirectory, 10), 10) + "b");
  PutText(x + 27, 22, kValueAttr, f.Label);
}

}  // namespace panels
