// The drive map: letters to host directories, the current drive and each drive's current
// directory, all kept in the machine's host area so `kl` and its programs share them. Also the
// figures of a drive: volume label, total and free bytes.
#include <cstdlib>
#include <cstring>

#include "pc/bios.h"
#include "pc/codepage.h"
#include "pc/dos/directory_table.h"
#include "pc/dos/dos.h"
#include "pc/dos/host_volume.h"
#include "pc/dos/names.h"
#include "pc/dos/paths.h"
#include "pc/machine.h"

namespace pc::dos {
namespace {

DriveSlot& Slot(uint8_t drive) { return M().Host().Drives[drive]; }

// An absolute host directory without "." parts, doubled or trailing slashes; the real path when
// it exists, so the current directory of the host matches it.
std::optional<std::string> CleanRoot(std::string_view path) {
  if (path.empty() || path[0] != '/') return std::nullopt;
  if (auto real = host::RealPath(std::string(path))) return real;
  std::string out;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') ++i;
    const size_t end = std::min(path.find('/', i), path.size());
    const std::string_view part = path.substr(i, end - i);
    i = end;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      const size_t slash = out.rfind('/');
      out.erase(slash == std::string::npos ? 0 : slash);
      continue;
    }
    out += '/';
    out += part;
  }
  return out.empty() ? "/" : out;
}

// A label as the drive shows it: code page, upper case, at most 11 characters; characters a
// name may not hold (a blank aside) become `_`.
std::string CleanLabel(std::string_view utf8) {
  std::string cp = Utf8ToCodePage(utf8, '_').value_or("");
  if (cp.size() > 11) cp.resize(11);
  for (auto& c : cp) {
    const auto code = static_cast<uint8_t>(c);
    c = (code == ' ' || IsNameChar(code)) ? static_cast<char>(FoldChar(code)) : '_';
  }
  return cp;
}

void CopyField(char* dst, size_t size, std::string_view src) {
  std::memset(dst, 0, size);
  std::memcpy(dst, src.data(), std::min(src.size(), size - 1));
}

// Makes the host's current directory the current DOS directory, on the drive that reaches it,
// or the nearest directory above it whose DOS form is short enough.
void EnterHostCurrentDirectory() {
  auto& host = M().Host();
  host.CurrentDrive = DriveMapped(2) ? 2 : 0;
  for (uint8_t d = 0; d < kDriveCount; ++d) {
    if (DriveMapped(d) && !DriveMapped(host.CurrentDrive)) host.CurrentDrive = d;
  }
  const auto cwd = host::CurrentDirectory();
  if (!cwd) return;
  std::string dir = *cwd;
  while (true) {
    if (const auto dos = DosPathOf(dir); dos && dos->size() <= kMaxCurrentDir) {
      host.CurrentDrive = static_cast<uint8_t>((*dos)[0] - 'A');
      CopyField(Slot(host.CurrentDrive).CurrentDir, sizeof(DriveSlot::CurrentDir), dos->substr(3));
      return;
    }
    if (dir == "/") return;
    dir = HostParent(dir);
  }
}

}  // namespace

void Activity() { NoteActivity(); }

namespace {

// A field of the host area as a string; bounded, since any attached program can write there.
std::string Field(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

}  // namespace

std::string DriveRoot(uint8_t drive) {
  if (drive >= kDriveCount || !Slot(drive).Mapped) return {};
  return Field(Slot(drive).Root, sizeof(DriveSlot::Root));
}

uint8_t DefaultDrive() { return M().Host().CurrentDrive; }

bool MapDrive(char letter, std::string_view hostRoot, std::string_view label) {
  Activity();
  const char upper = static_cast<char>(CodePageUpper(static_cast<uint8_t>(letter)));
  if (upper < 'A' || upper > 'Z') return false;
  const auto root = CleanRoot(hostRoot);
  if (!root || root->size() >= sizeof(DriveSlot::Root)) return false;
  DriveSlot& slot = Slot(static_cast<uint8_t>(upper - 'A'));
  slot.Mapped = 1;
  CopyField(slot.Root, sizeof slot.Root, *root);
  CopyField(slot.Label, sizeof slot.Label, CleanLabel(label));
  CopyField(slot.CurrentDir, sizeof slot.CurrentDir, "");
  return true;
}

DriveTarget SplitDriveTarget(std::string_view target) {
  if (const size_t colon = target.rfind(':');
      colon != std::string_view::npos && target.find('/', colon) == std::string_view::npos)
    return {target.substr(0, colon), target.substr(colon + 1)};
  return {target, {}};
}

bool InitDrives(std::string_view driveMap) {
  Activity();
  std::string text(driveMap);
  if (text.empty()) {
    if (const char* env = std::getenv("KL_DRIVES")) text = env;
  }
  auto& host = M().Host();
  for (auto& slot : host.Drives) slot = DriveSlot{};
  MapDrive('C', "/");
  bool ok = true;
  size_t i = 0;
  while (i <= text.size()) {
    const size_t end = std::min(text.find(';', i), text.size());
    const std::string_view entry = std::string_view(text).substr(i, end - i);
    i = end + 1;
    if (entry.empty()) continue;
    if (entry.size() < 3 || entry[1] != '=') {
      ok = false;
      continue;
    }
    const DriveTarget target = SplitDriveTarget(entry.substr(2));
    if (!MapDrive(entry[0], target.Path, target.Label)) ok = false;
  }
  EnterHostCurrentDirectory();
  return ok;
}

bool DriveMapped(uint8_t drive) { return drive < kDriveCount && Slot(drive).Mapped != 0; }

uint8_t SelectDrive(uint8_t drive) {
  Activity();
  if (DriveMapped(drive)) M().Host().CurrentDrive = drive;
  uint8_t count = 0;
  for (uint8_t d = 0; d < kDriveCount; ++d) {
    if (DriveMapped(d)) count = static_cast<uint8_t>(d + 1);
  }
  return count;
}

uint8_t CurrentDrive() {
  Activity();
  return DefaultDrive();
}

char MapFirstFreeFromZ(std::string_view hostDir) {
  for (int d = kDriveCount - 1; d >= 0; --d) {
    if (!DriveMapped(static_cast<uint8_t>(d))) {
      const char letter = static_cast<char>('A' + d);
      return MapDrive(letter, hostDir) ? letter : 0;
    }
  }
  Activity();
  return 0;
}

Result<std::string> CurrentDirectory(uint8_t drive) {
  Activity();
  const uint8_t d = drive == 0 ? DefaultDrive() : static_cast<uint8_t>(drive - 1);
  if (!DriveMapped(d)) return {{}, Error::InvalidDrive};
  RefreshCurrentDirectory(d);
  return {Field(Slot(d).CurrentDir, sizeof(DriveSlot::CurrentDir)), Error::None};
}

std::string CurrentDosPath() {
  Activity();
  const uint8_t d = DefaultDrive();
  RefreshCurrentDirectory(d);
  std::string out = std::string(1, static_cast<char>('A' + d)) + ":\\";
  if (DriveMapped(d)) out += Field(Slot(d).CurrentDir, sizeof(DriveSlot::CurrentDir));
  return out;
}

std::string VolumeLabel(uint8_t drive) {
  Activity();
  const uint8_t d = drive == 0 ? DefaultDrive() : static_cast<uint8_t>(drive - 1);
  if (!DriveMapped(d)) return {};
  return Field(Slot(d).Label, sizeof(DriveSlot::Label));
}

namespace {
// Total (or free) bytes of a drive's file system; -1 for a drive that does not exist.
int64_t DiskBytes(uint8_t drive, bool free) {
  Activity();
  const uint8_t d = drive == 0 ? DefaultDrive() : static_cast<uint8_t>(drive - 1);
  if (!DriveMapped(d)) return -1;
  // In a volume (an archive entered or mapped): its own figures.
  if (const auto r = Resolve(DosForm(d, CurrentComponents(d)), LastComponent::Directory); r.Ok() && r.Value.Vol) {
    const uint64_t bytes = free ? r.Value.Vol->FreeBytes() : r.Value.Vol->TotalBytes();
    return bytes > INT64_MAX ? INT64_MAX : static_cast<int64_t>(bytes);
  }
  return host::DiskBytes(DriveRoot(d), free);
}
}  // namespace

int64_t DiskTotalBytes(uint8_t drive) { return DiskBytes(drive, false); }
int64_t DiskFreeBytes(uint8_t drive) { return DiskBytes(drive, true); }

}  // namespace pc::dos
