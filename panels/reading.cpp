// Directory reading over the DOS find calls: "." and the volume label are skipped, every other
// entry (hidden and system ones too) is listed; directories are collected at the front by the
// exchange the listing has always used, so SortOrder 0 shows exactly that order.
#include "panels/reading.h"

#include <utility>

#include "panels/drawing.h"
#include "panels/movement.h"
#include "panels/names.h"
#include "panels/sorting.h"
#include "pc/dos/dos.h"

namespace panels {

namespace {

// The host directory under the current DOS directory may have been removed by another program
// since it was entered; the panel then shows the nearest directory above it that still exists,
// instead of an empty listing without "..".
void LeaveVanishedDirectory() {
  namespace dos = pc::dos;
  auto cur = dos::CurrentDirectory(0);
  if (!cur.Ok() || cur.Value.empty()) return;
  std::string path;
  path += static_cast<char>('A' + dos::CurrentDrive());
  path += ":\\";
  path += cur.Value;
  while (dos::ChangeDirectory(path) != dos::Error::None) {
    const size_t slash = path.rfind('\\');
    if (slash == std::string::npos || slash <= 2) {
      dos::ChangeDirectory(path.substr(0, 3));
      return;
    }
    path.resize(slash);
  }
}

}  // namespace

void ReadEntries(PanelSettings& p, EntryArray& e) {
  namespace dos = pc::dos;
  LeaveVanishedDirectory();
  std::string path;
  path += static_cast<char>('A' + dos::CurrentDrive());
  path += ":\\";
  auto cur = dos::CurrentDirectory(0);
  if (cur.Ok()) path += cur.Value;
  if (path.size() > 79) path.resize(79);
  if (path.size() > 3) path += '\\';
  p.Path.Set(path);

  int n = 0, d = 0;
  bool cut = false;
  dos::FindRecord rec;
  dos::Status st = dos::FindFirst("*.*", dos::kFindEverything, rec);
  while (st == dos::Error::None) {
    if (n >= kMaxEntries) {
      cut = true;
      break;
    }
    if (rec.Name != "." && !(rec.Attr & dos::kVolumeLabel)) {
      ++n;
      DirEntry& entry = e[n];
      entry.Size = static_cast<int64_t>(rec.Size);
      entry.Time = rec.Time;
      entry.Attr = rec.Attr;
      entry.Selected = 0;
      if (rec.Name == "..") {
        entry.Name.Set(kParentName);
      } else {
        std::string form = FormatName(rec.Name);
        if (!(rec.Attr & dos::kDirectory)) form = LowerName(form);
        entry.Name.Set(form);
      }
      if (rec.Attr & dos::kDirectory) {
        ++d;
        if (d != n) std::swap(e[d], e[n]);
      }
    }
    st = dos::FindNext(rec);
  }
  p.Count = static_cast<uint16_t>(n);
  p.DirCount = static_cast<uint16_t>(d);
  p.ListingCut = cut;
}

void ReadDirectory(ProgramState& s, Panel& p, DrawMode mode) {
  EntryArray& e = p.Items;
  ReadEntries(p, e);
  p.Top = 1;
  p.SelCount = 0;
  p.SelBytes = 0;
  SortDirectories(p, e);
  SortFiles(p, e);
  p.Cursor = 1;
  // The remembered name is looked for in every listing, also a root that holds only files.
  if (!p.RememberedName.Empty()) {
    for (int i = 1; i <= p.Count; ++i) {
      if (e[i].Name == p.RememberedName) {
        p.Cursor = static_cast<uint16_t>(i);
        break;
      }
    }
  }
  KeepCursorInView(p);
  if (mode == DrawMode::Active) {
    DrawPanel(s, p, false);
    DrawPathLine(s, p);
  } else if (mode == DrawMode::Passive) {
    DrawPanel(s, p, true);
    DrawPathLine(s, p);
  }
}

bool ChangeToPath(std::string_view path) {
  namespace dos = pc::dos;
  if (path.size() >= 2 && path[1] == ':') {
    char letter = path[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    uint8_t drive = static_cast<uint8_t>(letter - 'A');
    dos::SelectDrive(drive);
    if (dos::CurrentDrive() != drive) return false;
  }
  return dos::ChangeDirectory(path) == dos::Error::None;
}

void ChangeToPanelDir(const PanelSettings& p) {
  std::string path = p.Path.Str();
  if (path.size() > 3) path = StripLast(path);
  while (!ChangeToPath(path)) {
    if (path.size() <= 3) return;
    size_t slash = path.rfind('\\');
    if (slash == std::string::npos) return;
    path.resize(slash <= 2 ? 3 : slash);
    if (path.size() < 3) return;
  }
}

}  // namespace panels
