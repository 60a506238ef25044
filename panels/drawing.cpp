// The panel drawing. Rows: 1 top border (path line over it), 2 headings, 3 separator, 4..R-5
// entries, R-4 separator, R-3 status row, R-2 bottom border, R-1 command line, R key bar. Only
// visible entries are written, from the stored 12-character names.
#include "panels/drawing.h"

#include <string>

#include "panels/formatting.h"
#include "panels/host_names.h"
#include "panels/info_panel.h"
#include "panels/panel_modes.h"
#include "panels/program_state.h"
#include "panels/text.h"
#include "pc/console.h"
#include "pc/dos/dos.h"
#include "screen/clock.h"
#include "screen/screen.h"

namespace panels {
namespace {

struct FrameText {
  std::string Top, Heading, Separator, Interior, Bottom, Status, Last;
};

const FrameText& BriefFrame() {
  static const FrameText f{
      Cp("╔════════════╤════════════╤════════════╗"), Cp("║    Meno    │    Meno    │    Meno    ║"),
      Cp("╠════════════╪════════════╪════════════╣"), Cp("║            │            │            ║"),
      Cp("╠════════════╧════════════╧════════════╣"), Cp("║                                      ║"),
      Cp("╚══════════════════════════════════════╝")};
  return f;
}

const FrameText& FullFrame() {
  static const FrameText f{
      Cp("╔════════════╤══════════╤════════╤═════╗"), Cp("║    Meno    │   Dĺžka  │  Dátum │ Čas ║"),
      Cp("╠════════════╪══════════╪════════╪═════╣"), Cp("║            │          │        │     ║"),
      Cp("╠════════════╧══════════╧════════╧═════╣"), Cp("║                                      ║"),
      Cp("╚══════════════════════════════════════╝")};
  return f;
}

uint8_t EntryAttr(const PanelSettings& p, const DirEntry& e, int i, bool bar) {
  bool atCursor = i == p.Cursor;
  if (e.Selected) return atCursor ? kSelectedCursorAttr : kSelectedAttr;
  return atCursor && bar ? kCursorAttr : kPanelAttr;
}

void DrawBrief(const PanelSettings& p, const EntryArray& e, bool noCursor) {
  const auto& sz = screen::Sizes();
  int x = p.Column;
  DrawStatusRow(p, e);
  int i = p.Top;
  for (int k = 0; k < 3; ++k) {
    for (int j = 4; j <= sz.PanelBottom + 1 && i <= p.Count; ++j, ++i) {
      uint8_t attr = EntryAttr(p, e[i], i, !noCursor);
      int col = x + 1 + 13 * k;
      PutText(col, j, attr, e[i].Name.View());
      if (e[i].Attr & (pc::dos::kHidden | pc::dos::kSystem)) PutText(col + 8, j, attr, "\xB1");
    }
  }
}

void DrawFull(const PanelSettings& p, const EntryArray& e) {
  const auto& sz = screen::Sizes();
  static const std::string dirMark = Cp("  ADRESÁR ");
  int x = p.Column;
  int i = p.Top;
  for (int j = 4; j <= sz.PanelBottom + 1 && i <= p.Count; ++j, ++i) {
    const DirEntry& entry = e[i];
    if (i == p.Cursor) DrawStatusRow(p, e);
    uint8_t attr = EntryAttr(p, entry, i, true);
    PutText(x + 1, j, attr, entry.Name.View());
    bool dir = entry.Attr & pc::dos::kDirectory;
    PutText(x + 14, j, attr, dir && entry.Size == 0 ? dirMark : SizeColumn(entry.Size, 10));
    PutText(x + 25, j, attr, DateText(entry.Time));
    PutText(x + 34, j, attr, TimeText(entry.Time));
  }
}

// The mark of a listing cut at kMaxEntries on the bottom border, or the plain border there. The
// entries are drawn after every reading, also when the frame was drawn before it.
void DrawCutMark(const PanelSettings& p) {
  static const std::string border = Cp("═══════");
  int row = p.Row + screen::Sizes().ScreenRows - 3;
  PutText(p.Column + 2, row, kPanelAttr, p.ListingCut ? " >2849 " : border);
}

}  // namespace

void DrawFrame(const ProgramState& s, const PanelSettings& p) {
  if (p.Kind == kInfo) {
    DrawInfoFrame(s, p);
    return;
  }
  const auto& sz = screen::Sizes();
  const FrameText& f = p.Kind == kFull ? FullFrame() : BriefFrame();
  int x = p.Column, y = p.Row;
  PutText(x, y, kPanelAttr, f.Top);
  PutText(x, y + 1, kPanelAttr, f.Heading);
  PutText(x, y + 2, kPanelAttr, f.Separator);
  int row = y + 3;
  for (; row <= y + sz.PanelBottom; ++row) PutText(x, row, kPanelAttr, f.Interior);
  PutText(x, row++, kPanelAttr, f.Bottom);
  PutText(x, row++, kPanelAttr, f.Status);
  PutText(x, row, kPanelAttr, f.Last);
  DrawCutMark(p);
}

void DrawStatusRow(const PanelSettings& p, const EntryArray& e) {
  const auto& sz = screen::Sizes();
  int x = p.Column, r = sz.ScreenRows - 3;
  if (p.SelCount == 0) {
    static const std::string dirMark = Cp("  ADRESÁR  ");
    const DirEntry& entry = e[p.Cursor];
    PutText(x + 1, r, kPanelAttr, entry.Name.View());
    std::string size;
    // Ten columns after a blank: a longer size is shortened as in the full listing, so it never
    // runs into the name's extension.
    if (!(entry.Attr & pc::dos::kDirectory)) size = " " + SizeColumn(entry.Size, 10);
    else if (entry.Size == 0) size = dirMark;
    else size = FittedSize(entry.Size, 7, 10) + "b";
    PutText(x + 13, r, kPanelAttr, size);
    // An alias gives its place to the host name, which also takes the blanks in front of the
    // size; a longer one loses its middle.
    if (std::optional<std::string> host = AliasedHostName(p, entry)) {
      size_t sizeStart = size.find_first_not_of(' ');
      size_t width = 12 + (sizeStart == std::string::npos ? size.size() : sizeStart) - 1;
      std::string shown = CutMiddle(*host, width);
      shown.resize(width, ' ');
      PutText(x + 1, r, kPanelAttr, shown);
    }
    PutText(x + 25, r, kPanelAttr, DateText(entry.Time));
    PutText(x + 34, r, kPanelAttr, TimeText(entry.Time));
  } else {
    // A total too wide for its 10 columns is shortened further, so it stays inside the frame.
    std::string text = FittedSize(p.SelBytes, 10, 10) + "b v " +
                       RightAlign(std::to_string(p.SelCount), 4) + " oznacenych suboroch";
    PutText(x + 1, r, kSelectedAttr, text);
  }
}

void DrawPanel(ProgramState& s, const Panel& p, bool noCursor) {
  // The information panel's figures describe the active panel, so its own listing may be empty.
  if (p.Count == 0 && p.Kind != kInfo) return;
  const EntryArray& e = p.Items;
  if (p.Kind == kInfo) DrawInfoValues(s, p);
  else if (p.Kind == kFull) DrawFull(p, e);
  else DrawBrief(p, e, noCursor);
  if (p.Kind != kInfo) DrawCutMark(p);
}

void DrawActive(ProgramState& s) {
  DrawPanel(s, s.Active(), false);
  // The information panel names the entry under this cursor when it is an alias.
  if (s.Passive().Kind == kInfo && !s.PanelsHidden &&
      ActiveHostName(s).value_or(std::string()) != s.InfoHostName)
    RefreshInfoPanel(s);
}

void DrawPassive(ProgramState& s, bool withPathLine) {
  DrawPanel(s, s.Passive(), true);
  if (withPathLine) DrawPathLine(s, s.Passive());
}

void DrawPathLine(ProgramState& s, const PanelSettings& p) {
  const auto& sz = screen::Sizes();
  if (p.Kind != kInfo && !s.PanelsHidden) {
    uint8_t attr = p.Side == s.ActiveSide ? kCursorAttr : kPanelAttr;
    PutText(p.Column + 1, p.Row, attr, " " + ShortenPath(p.Path.View(), 34) + " ");
  }
  int row = sz.ScreenRows - 1;
  PutText(1, row, kPromptAttr, std::string(sz.ScreenColumns - 1, ' '));
  int w = sz.ScreenColumns - sz.ScreenColumns / 4;
  std::string_view path = s.Active().Path.View();
  PutText(1, row, kPromptAttr, ShortenPath(path, w));
  // A path longer than w takes w + 2 columns, also the one of w + 1 characters shown whole.
  s.PromptWidth = static_cast<uint8_t>(static_cast<int>(path.size()) > w ? w + 2 : path.size());
}

void ClearStatusLine(const PanelSettings& p) {
  // An information panel has its label row there.
  if (p.SelCount != 0 || p.Kind == kInfo) return;
  PutText(p.Column + 1, screen::Sizes().ScreenRows - 3, kPanelAttr, std::string(38, ' '));
}

void SetKeyLabel(ProgramState& s, int index, std::string_view text) {
  if (index < 1 || index > 6) return;
  KeyLabel& label = s.KeyLabels[index - 1];
  label.Text.Set(text);
  label.Start = index == 1 ? 1
                           : static_cast<uint16_t>(s.KeyLabels[index - 2].Start +
                                                   s.KeyLabels[index - 2].Text.Len + 2);
}

void DrawKeyBar(const ProgramState& s) {
  namespace con = pc::console;
  const auto& sz = screen::Sizes();
  int r = sz.ScreenRows;
  con::Window(1, static_cast<uint8_t>(r), sz.ScreenColumns, static_cast<uint8_t>(r));
  con::TextBackground(7);
  con::ClrScr();
  con::Window(1, 1, sz.ScreenColumns, static_cast<uint8_t>(r));
  int col = 1;
  for (const KeyLabel& label : s.KeyLabels) {
    std::string_view text = label.Text.View();
    size_t space = text.find(' ');
    if (space == std::string_view::npos) space = text.size();
    PutText(col, r, Attr(7, 4), text.substr(0, space + 1));
    std::string rest(text.substr(std::min(space, text.size())));
    rest += ' ';
    PutText(col + static_cast<int>(space), r, Attr(7, 0), rest);
    col += static_cast<int>(text.size()) + 2;
  }
  screen::DrawClock();
}

}  // namespace panels
