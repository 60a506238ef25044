// Writing and reading the state file through DOS. Nothing here reports an error: a failed write
// still lets the command run, and a missing or short file makes the next start a fresh one.
#include "shell/state_file.h"

#include <algorithm>
#include <cstring>

#include "panels/program_state.h"
#include "pc/dos/dos.h"
#include "shell/shell_state.h"
#include "toolkit/dialog.h"

namespace shell {
namespace {

// Turns the program's state into one fixed array of bytes and back. SaveState notes the cursor
// names, has EncodeState fill the array and writes it block by block; RestoreState reads the same
// blocks and calls DecodeState only when enough bytes arrived. DecodeState treats the bytes as
// possibly damaged and forces indexes, lengths and kinds into range. Writer and reader share the
// offsets below, so a layout change must be made on both sides.
inline constexpr size_t kSlot = 256;
// The offsets follow from the sizes: two records of 119 end at 238, three single bytes bring the
// masks to 241, three slots of 256 end at 1009, and 17 history slots of 13 end at 1230, where the
// two counters stand.
inline constexpr size_t kSideOffset = 238, kFrameBackOffset = 239, kStartModeOffset = 240;
inline constexpr size_t kSelectMaskOffset = 241, kUnselectMaskOffset = 497, kSpareMaskOffset = 753;
inline constexpr size_t kHistoryOffset = 1009, kHistCountOffset = 1230, kHistPosOffset = 1231;

template <size_t N>
void PutSlot(uint8_t* at, size_t slotBytes, const pc::PString<N>& s) {
  // Clearing first keeps the bytes after the text zero. The text must be shorter than the slot,
  // since byte 0 holds its length: 255 characters fit 256 bytes, 12 fit 13.
  std::memset(at, 0, slotBytes);
  at[0] = s.Len;
  std::memcpy(at + 1, s.Data, s.Len);
}

std::string_view GetSlot(const uint8_t* at, size_t slotBytes) {
  // A damaged length cannot reach into the next slot: 200 in a 13-byte slot is cut to 12. The view
  // points into the caller's buffer and must not outlive it.
  size_t len = std::min<size_t>(at[0], slotBytes - 1);
  return {reinterpret_cast<const char*>(at + 1), len};
}

// A record from the file, made fit for this run: its own array, a kind and a sort order that
// exist, and the column of its half.
panels::PanelSettings Sane(panels::PanelSettings p, uint8_t array) {
  p.Entries = array;
  if (p.Side > 1) p.Side = static_cast<uint8_t>(array);
  p.Column = p.Side == 0 ? 1 : 41;
  p.Row = 1;
  if (p.Kind != panels::kBrief && p.Kind != panels::kFull && p.Kind != panels::kInfo)
    p.Kind = panels::kBrief;
  if (p.PreviousKind != panels::kBrief && p.PreviousKind != panels::kFull &&
      p.PreviousKind != panels::kInfo)
    p.PreviousKind = 0;
  if (p.Kind == panels::kBrief) p.Columns = 3;
  else if (p.Kind == panels::kFull) p.Columns = 1;
  else if (p.Columns != 1 && p.Columns != 3) p.Columns = 3;
  if (p.SortOrder > panels::kByTime) p.SortOrder = panels::kByExtension;
  // The entries are read again before they are listed, but the frames are drawn first (the
  // information panel names the entry under the cursor): counts and positions stay within the
  // entry array.
  p.Count = std::min<uint16_t>(p.Count, panels::kMaxEntries);
  p.DirCount = std::min(p.DirCount, p.Count);
  p.Cursor = std::clamp<uint16_t>(p.Cursor, 1, std::max<uint16_t>(p.Count, 1));
  p.Top = std::clamp<uint16_t>(p.Top, 1, p.Cursor);
  p.SelCount = 0;
  p.SelBytes = 0;
  return p;
}

}  // namespace

std::string TempDir() {
  auto temp = pc::dos::GetEnv("TEMP");
  if (temp && !temp->empty()) return *temp + "\\";
  return Shell().HomeDir.Str();
}

std::string StateFilePath() { return TempDir() + kStateFileName; }

StateBytes EncodeState() {
  panels::ProgramState& s = Panels();
  const ShellState& sh = Shell();
  StateBytes b{};
  auto left = panels::ToBytes(s.Side(0));
  auto right = panels::ToBytes(s.Side(1));
  std::copy(left.begin(), left.end(), b.begin());
  std::copy(right.begin(), right.end(), b.begin() + 119);
  b[kSideOffset] = s.ActiveSide;
  b[kFrameBackOffset] = toolkit::State().FrameBack;
  b[kStartModeOffset] = static_cast<uint8_t>(s.StartMode);
  PutSlot(&b[kSelectMaskOffset], kSlot, s.SelectMask);
  PutSlot(&b[kUnselectMaskOffset], kSlot, s.UnselectMask);
  PutSlot(&b[kSpareMaskOffset], kSlot, sh.SpareMask);
  for (int i = 0; i < kHistorySize; ++i) {
    const pc::PString<255>& entry = sh.History[i];
    // Each command is stored twice: "copy a.txt b:\backup" goes into the short slot as "copy a.txt
    // b" and into the fifth block whole.
    pc::PString<12> first;
    first.Set(entry.View().substr(0, 12));
    PutSlot(&b[kHistoryOffset + 13 * static_cast<size_t>(i)], 13, first);
    PutSlot(&b[kWholeHistoryOffset + kSlot * static_cast<size_t>(i)], kSlot, entry);
  }
  b[kHistCountOffset] = sh.HistCount;
  b[kHistPosOffset] = sh.HistPos;
  return b;
}

void DecodeState(const StateBytes& b, bool wholeHistory) {
  panels::ProgramState& s = Panels();
  ShellState& sh = Shell();
  panels::Panel& left = s.Side(0);
  panels::Panel& right = s.Side(1);
  left = Sane(panels::FromBytes(&b[0]), 0);
  right = Sane(panels::FromBytes(&b[119]), 1);
  // Both records must stand on different halves; a damaged file gets the usual halves back.
  if (left.Side == right.Side) {
    left.Side = 0;
    left.Column = 1;
    right.Side = 1;
    right.Column = 41;
  }
  s.ActiveSide = b[kSideOffset] <= 1 ? b[kSideOffset] : 0;
  toolkit::State().FrameBack = b[kFrameBackOffset];
  s.StartMode = b[kStartModeOffset];
  s.SelectMask.Set(GetSlot(&b[kSelectMaskOffset], kSlot));
  s.UnselectMask.Set(GetSlot(&b[kUnselectMaskOffset], kSlot));
  sh.SpareMask.Set(GetSlot(&b[kSpareMaskOffset], kSlot));
  for (int i = 0; i < kHistorySize; ++i) {
    std::string_view first = GetSlot(&b[kHistoryOffset + 13 * static_cast<size_t>(i)], 13);
    std::string_view whole = GetSlot(&b[kWholeHistoryOffset + kSlot * static_cast<size_t>(i)], kSlot);
    // A whole entry that does not begin with its 12 characters belongs to another list.
    bool matches = whole.size() >= first.size() && whole.substr(0, 12) == first;
    // If the short slot says "dir" and the whole one "dir /w", they differ within the first 12
    // characters and "dir" is taken.
    sh.History[i].Set(wholeHistory && matches ? whole : first);
  }
  // A saved count of 200 becomes 17, and a saved position of 0 becomes 1, as HistPos counts from
  // 1.
  sh.HistCount = std::min<uint8_t>(b[kHistCountOffset], kHistorySize);
  sh.HistPos = std::clamp<uint8_t>(b[kHistPosOffset], 1, kHistorySize);
}

void SaveState() {
  panels::ProgramState& s = Panels();
  for (panels::Panel& p : s.Sides) {
    if (p.Count > 0 && p.Cursor >= 1 && p.Cursor <= p.Count)
      p.RememberedName = p.Items[p.Cursor].Name;
  }
  StateBytes b = EncodeState();
  // The file of the last hand-off is written over and cut at the end rather than created empty:
  // on ext4 a file emptied and written again starts its write-back when it is closed, which on a
  // busy disk holds the hand-off for milliseconds. The content is the same either way.
  auto handle = pc::dos::Open(StateFilePath(), pc::dos::kOpenWrite);
  if (!handle.Ok()) handle = pc::dos::Create(StateFilePath(), 0);
  if (!handle.Ok()) return;
  // Four blocks, each in one write.
  static constexpr size_t kBlocks[][2] = {
      {0, 119}, {119, 119}, {238, 771}, {1009, 223}, {kWholeHistoryOffset, kWholeHistoryBytes}};
  for (const auto& block : kBlocks) {
    auto w = pc::dos::Write(handle.Value, &b[block[0]], static_cast<uint16_t>(block[1]));
    if (!w.Ok() || w.Value != block[1]) break;
  }
  pc::dos::Write(handle.Value, nullptr, 0);  // a write of nothing ends the file here
  pc::dos::Close(handle.Value);
}

bool RestoreState() {
  auto handle = pc::dos::Open(StateFilePath(), pc::dos::kOpenRead);
  if (!handle.Ok()) return false;
  StateBytes b{};
  size_t got = 0;
  // Must match the table in SaveState. The first four blocks add up to 1232 bytes, all five to
  // 5584.
  static constexpr size_t kBlocks[][2] = {
      {0, 119}, {119, 119}, {238, 771}, {1009, 223}, {kWholeHistoryOffset, kWholeHistoryBytes}};
  for (const auto& block : kBlocks) {
    auto r = pc::dos::Read(handle.Value, &b[block[0]], static_cast<uint16_t>(block[1]));
    if (!r.Ok()) break;
    got += r.Value;
    if (r.Value != block[1]) break;
  }
  pc::dos::Close(handle.Value);
  if (got < kClassicStateBytes) return false;
  // The whole history is used only from a complete file: with 1300 bytes read, the panels and
  // masks are restored but the commands come back cut to 12 characters.
  DecodeState(b, got == kStateFileBytes);
  return true;
}

void DeleteStateFile() { pc::dos::Delete(StateFilePath()); }

}  // namespace shell
