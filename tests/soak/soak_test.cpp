// The soak run: the real KLPANEL under a headless kl gets a few thousand random keys from a fixed
// seed. Drive C: is a scratch tree; KL's home directory is a private copy; every command the
// panel hands over is recorded by kl (--record-commands) instead of run. After every key the
// program must be alive and idle again, kl must not have reported a crash, and the page must
// hold the key bar and intact frames; at the end nothing outside the scratch tree may have
// changed (a sentinel tree beside it, the user's HOME, the copy of KL's home directory) and the
// session's TEMP must be gone.
// KL_SOAK_KEYS (default 2000) and KL_SOAK_SEED (default 20261222) change the run; KL_SOAK_SHOW=1
// prints the page after every key; KL_SOAK_STRICT=1 also fails on a panel drawn over the user
// screen (a known fault, see PageFault).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kl_harness.h"
#include "tree_manifest.h"
#include "tests/keys.h"

namespace {

namespace fs = std::filesystem;
using launcher_test::KlRun;
using launcher_test::Scratch;

using namespace testkeys;

struct WeightedKey {
  uint16_t Code;
  int Weight;
  const char* Name;
};

// Keys of the key table and of the dialogs, weighted so that moving about and the commands'
// dialogs dominate. Letters, digits and a few signs are typed too.
const std::vector<WeightedKey> kKeys = {
    {0x48E0, 40, "Up"},         {0x50E0, 40, "Down"},       {0x4BE0, 15, "Left"},
    {0x4DE0, 15, "Right"},      {0x47E0, 6, "Home"},        {0x4FE0, 6, "End"},
    {0x49E0, 6, "PgUp"},        {0x51E0, 6, "PgDn"},        {kEnter, 40, "Enter"},
    {0x0F09, 15, "Tab"},        {0x0F00, 3, "Shift-Tab"},   {0x52E0, 15, "Insert"},
    {0x4E2B, 6, "grey+"},       {0x4A2D, 5, "grey-"},       {0x372A, 5, "grey*"},
    {0x3B00, 2, "F1"},          {0x3C00, 2, "F2"},          {0x3D00, 6, "F3"},
    {0x5600, 3, "Shift-F3"},    {0x3E00, 2, "F4"},          {0x3F00, 10, "F5"},
    {0x4000, 8, "F6"},          {0x4100, 8, "F7"},          {0x4200, 8, "F8"},
    {0x4300, 2, "F9"},          {kF10, 3, "F10"},           {kAltF1, 3, "Alt-F1"},
    {kAltF2, 3, "Alt-F2"},      {kAltF5, 2, "Alt-F5"},      {0x6D00, 4, "Alt-F6"},
    {0x6F00, 4, "Alt-F8"},      {0x7000, 4, "Alt-F9"},      {0x2E00, 2, "Alt-C"},
    {0x2E03, 4, "Ctrl-C"},      {0x180F, 6, "Ctrl-O"},      {0x1312, 4, "Ctrl-R"},
    {0x1615, 3, "Ctrl-U"},      {kCtrlS, 2, "Ctrl-S"},      {0x260C, 4, "Ctrl-L"},
    {0x1C0A, 4, "Ctrl-Enter"},  {0x5E00, 3, "Ctrl-F1"},     {0x5F00, 3, "Ctrl-F2"},
    {0x5400, 3, "Shift-F1"},    {0x5500, 3, "Shift-F2"},    {0x0E08, 12, "Backspace"},
    {kEsc, 25, "Esc"},          {0x1E00, 3, "Alt-A"},       {0x2D00, 2, "Alt-X"},
};
const std::string kTyped = "abcdefghijklmnopqrstuvwxyz0123456789.* ?";
constexpr int kTypedWeight = 60;

constexpr const char* kKeyBar = "F1 Pomoc  F3 Prezri  F5 Kopíruj  F6 Prepíš  F7 Vytvor  F8 Zmaž";

void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The tree drive C: shows: directories several levels deep, long and odd names (aliases),
// a hidden file, an empty directory, a directory longer than a page, a file big enough for several
// copy blocks.
void MakeDriveTree(const fs::path& c) {
  WriteFile(c / "readme.txt", "Soak\r\nrun\r\n");
  WriteFile(c / "notes.doc", std::string(3000, 'n'));
  WriteFile(c / "Long file name.text", "long\n");
  WriteFile(c / ".hidden", "h\n");
  WriteFile(c / "big.bin", std::string(200000, 'b'));
  WriteFile(c / "src" / "main.c", "int main(void) { return 0; }\n");
  WriteFile(c / "src" / "util.c", "/* util */\n");
  WriteFile(c / "src" / "util.h", "/* util */\n");
  WriteFile(c / "src" / "lib" / "deep" / "leaf.txt", "leaf\n");
  WriteFile(c / "docs" / "a.txt", "a\n");
  WriteFile(c / "docs" / "b.txt", "b\n");
  WriteFile(c / "docs" / "Read Me First.txt", "first\n");
  // More entries than a page holds, in both listing kinds.
  for (int i = 1; i <= 102; ++i) WriteFile(c / "many" / ("f" + std::to_string(1000 + i)), "");
  fs::create_directories(c / "empty");
  fs::create_directories(c / "target");
}

// What was appended to kl's output file since the last look.
std::string NewOutput(const std::string& path, size_t& seen) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size <= static_cast<std::streamoff>(seen)) return {};
  in.seekg(static_cast<std::streamoff>(seen));
  std::string text(static_cast<size_t>(size) - seen, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  seen = static_cast<size_t>(size);
  return text;
}

int EnvNumber(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::atoi(text) : fallback;
}

std::string Tail(const std::deque<std::string>& keys) {
  std::string out;
  for (const std::string& k : keys) out += k + " ";
  return out;
}

// What must hold on the page after every key, or a description of what is wrong. Works on the
// page's code-page bytes: the frame characters of the two panels' outer columns.
std::string PageFault(pc::Machine& machine, bool strict) {
  const uint8_t* page = machine.Page();
  const int rows = machine.BdaByte(pc::bda::kRowsMinusOne) + 1;
  auto cell = [&](int column, int row) { return page[2 * (row * 80 + column)]; };
  std::string bar;
  for (int c = 0; c < 80; ++c) bar += static_cast<char>(cell(c, rows - 1));
  bool history = false;
  for (int r = 0; r < rows; ++r) {
    std::string row;
    for (int c = 0; c < 80; ++c) row += static_cast<char>(cell(c, r));
    if (row.find("Spustene subory") != std::string::npos) history = true;
  }
  // The launched-files window grows with its list and may cover the key bar.
  if (pc::CodePageToUtf8(bar).rfind(kKeyBar, 0) != 0 && !history)
    return "the last row is not the key bar";
  // The panels are drawn together: both outer top corners or neither (the user screen).
  constexpr uint8_t kTopLeft = 0xC9, kTopRight = 0xBB, kBottomLeft = 0xC8, kBottomRight = 0xBC;
  constexpr uint8_t kVertical = 0xBA, kTeeRight = 0xCC, kTeeLeft = 0xB9;
  bool left = cell(0, 0) == kTopLeft, right = cell(79, 0) == kTopRight;
  // A command that drew one panel over the user screen would leave one corner without the
  // other (KL_SOAK_STRICT=0 turns this check off).
  if (left != right && strict)
    return left ? "the left frame without the right one" : "the right frame alone";
  if (!left || !right) return {};
  // No window reaches columns 0 and 79: the outer frame columns are whole.
  if (cell(0, rows - 3) != kBottomLeft || cell(79, rows - 3) != kBottomRight)
    return "no bottom border";
  for (int r = 1; r < rows - 3; ++r) {
    uint8_t l = cell(0, r), rr = cell(79, r);
    if ((l != kVertical && l != kTeeRight) || (rr != kVertical && rr != kTeeLeft))
      return "frame broken on row " + std::to_string(r);
  }
  return {};
}

// The active listing shows exactly one cursor bar, and with nothing selected the status row names
// the entry under it. The active panel is the one whose path line on the top border is
// highlighted; the check is left out while a window covers any of that panel's column separators
// (a dialog may hide the bar or draw a field in the bar's colours) and for an information panel.
std::string CursorBarFault(pc::Machine& machine) {
  const uint8_t* page = machine.Page();
  const int rows = machine.BdaByte(pc::bda::kRowsMinusOne) + 1;
  auto ch = [&](int column, int row) { return page[2 * (row * 80 + column)]; };
  auto attr = [&](int column, int row) { return page[2 * (row * 80 + column) + 1]; };
  constexpr uint8_t kPanel = 0x1B, kBar = 0x30, kSelectedBar = 0x4E;
  constexpr uint8_t kVertical = 0xBA, kThin = 0xB3, kTopTee = 0xD1;
  int x = -1;
  for (int side : {0, 40})
    if (ch(side, 0) == 0xC9 && attr(side + 1, 0) == kBar) x = x < 0 ? side : -2;
  if (x == -2) return "both path lines are highlighted";
  if (x < 0) return {};  // the user screen, an information panel, or a window over the border
  const bool brief = ch(x + 26, 0) == kTopTee;
  std::vector<int> separators = brief ? std::vector<int>{0, 13, 26, 39}
                                      : std::vector<int>{0, 13, 24, 33, 39};
  const int first = 3, last = rows - 6;
  for (int r = first; r <= last; ++r)
    for (int s : separators) {
      uint8_t c = ch(x + s, r);
      if ((c != kVertical && c != kThin) || attr(x + s, r) != kPanel) return {};
    }
  // Cursor bars: the first cell of every name slot in the bar's colours.
  int bars = 0, barColumn = 0, barRow = 0;
  for (int r = first; r <= last; ++r)
    for (int k = 0; k < (brief ? 3 : 1); ++k) {
      uint8_t a = attr(x + 1 + 13 * k, r);
      if (a == kBar || a == kSelectedBar) {
        ++bars;
        barColumn = x + 1 + 13 * k;
        barRow = r;
      }
    }
  if (bars == 0 && ch(x + 1, first) == ' ') return {};  // an empty listing has no bar
  if (bars != 1) return std::to_string(bars) + " cursor bars in the active listing";
  // Without a selection the status row names the entry under the bar (its first 8 characters:
  // the listing marks a hidden or system entry in the ninth). An alias is named there by its host
  // name instead.
  const int status = rows - 4;
  bool alias = false;
  for (int i = 0; i < 12; ++i) alias = alias || ch(barColumn + i, barRow) == '~';
  if (attr(x + 1, status) == kPanel && !alias) {
    for (int i = 0; i < 8; ++i)
      if (ch(barColumn + i, barRow) != ch(x + 1 + i, status))
        return "the status row names another entry than the cursor bar";
  }
  return {};
}

// One key of the soak: its code and how the failure messages name it.
struct SoakKey {
  uint16_t Code = 0;
  std::string Name;
};

// The soak's keys, drawn from the weighted list and typed characters; a key that must be
// answered (a quit, a drive dialog) is followed by its answer.
class KeyPicker {
 public:
  explicit KeyPicker(unsigned seed) : random_(seed) {
    for (const WeightedKey& k : kKeys) totalWeight_ += k.Weight;
  }

  SoakKey Next() {
    SoakKey key;
    if (forced_ != 0) {
      key.Code = forced_;
      key.Name = forced_ == kEsc ? "Esc" : "c";
      forced_ = 0;
      return key;
    }
    int pick = static_cast<int>(random_() % static_cast<unsigned>(totalWeight_));
    if (pick < kTypedWeight) {
      char c = kTyped[random_() % kTyped.size()];
      key.Code = pc::testing::KeyFor(c);
      key.Name = std::string("'") + c + "'";
    } else {
      pick -= kTypedWeight;
      for (const WeightedKey& k : kKeys) {
        if (pick < k.Weight) {
          key.Code = k.Code;
          key.Name = k.Name;
          break;
        }
        pick -= k.Weight;
      }
    }
    // A confirmed quit would end the run: F10 is always answered with Esc. The drive dialogs
    // are answered with C: or Esc, so the panels never reach the drive of KL's home directory.
    if (key.Code == kF10) forced_ = kEsc;
    if (key.Code == kAltF1 || key.Code == kAltF2)
      forced_ = (random_() % 2) ? kEsc : pc::testing::KeyFor('c');
    return key;
  }

 private:
  std::mt19937 random_;
  int totalWeight_ = kTypedWeight;
  uint16_t forced_ = 0;  // a key that must follow the one just sent
};

// The trees around the soak's drive, and what they held before it.
struct SoakTrees {
  fs::path Root, Drive, Sentinel, UserHome, KlHome, Tmp;
  std::string SentinelBefore, UserHomeBefore, KlHomeBefore;
  std::string Record;  // where the hand-offs are recorded

  explicit SoakTrees(const fs::path& root)
      : Root(root),
        Drive(root / "c"),
        Sentinel(root / "sentinel"),
        UserHome(root / "userhome"),
        KlHome(root / "klhome"),
        Tmp(root / "tmp"),
        Record((root / "commands.log").string()) {
    MakeDriveTree(Drive);
    WriteFile(Sentinel / "keep.txt", "must not change\n");
    WriteFile(Sentinel / "sub" / "deeper.txt", "nor this\n");
    WriteFile(UserHome / ".profile", "# soak\n");
    fs::create_directories(Tmp);
    fs::copy(KL_TEST_HOME_DIR, KlHome, fs::copy_options::recursive);
    SentinelBefore = soak::TreeManifest(Sentinel);
    UserHomeBefore = soak::TreeManifest(UserHome);
    KlHomeBefore = soak::TreeManifest(KlHome);
  }
};

// Leaves kl: Esc closes whatever window is open, F10 and Enter quit.
void QuitKl(KlRun& run) {
  for (int attempt = 0; attempt < 5 && !run.Exited(); ++attempt) {
    run.Key(kEsc);
    run.WaitProgramIdle();
    run.Key(kEsc);
    run.WaitProgramIdle();
    run.Key(kF10);
    run.WaitProgramIdle();
    run.Key(kEnter);
    if (run.WaitExit(std::chrono::seconds(5))) break;
  }
}

// Every hand-off is one command line as the panel composes it: at most 255 characters of the
// code page, no control characters. Gives how many were recorded.
int ExpectRecordedCommandsSound(const std::string& record) {
  int recorded = 0;
  std::ifstream in(record, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    ++recorded;
    EXPECT_LE(line.size(), 255u) << "recorded command " << recorded;
    for (unsigned char c : line) EXPECT_GE(c, 32) << "recorded command " << recorded << ": " << line;
  }
  return recorded;
}

// The trees beside the drive are as they were, the session TEMP is gone, and nothing else
// appeared beside them.
void ExpectNothingTouchedBeside(const SoakTrees& trees) {
  EXPECT_EQ(soak::TreeManifest(trees.Sentinel), trees.SentinelBefore) << "the sentinel tree changed";
  EXPECT_EQ(soak::TreeManifest(trees.UserHome), trees.UserHomeBefore) << "HOME changed";
  EXPECT_EQ(soak::TreeManifest(trees.KlHome), trees.KlHomeBefore) << "KL's home directory changed";
  EXPECT_TRUE(launcher_test::SessionTemps(trees.Tmp.string()).empty()) << "the session TEMP stayed";
  std::vector<std::string> beside;
  for (const auto& entry : fs::directory_iterator(trees.Root)) beside.push_back(entry.path().filename());
  std::sort(beside.begin(), beside.end());
  // "config": the user's configuration directory the harness gives kl (XDG_CONFIG_HOME).
  std::vector<std::string> expected = {"c", "commands.log", "config", "home", "kl.out", "klhome",
                                       "sentinel", "starts.log", "tmp", "userhome"};
  std::vector<std::string> unexpected;
  for (const std::string& name : beside)
    if (std::find(expected.begin(), expected.end(), name) == expected.end()) unexpected.push_back(name);
  EXPECT_TRUE(unexpected.empty()) << "new entries beside the drive: " << unexpected.front();
}

// Starts kl with the soak's drive as C:, its hand-offs recorded instead of run.
void LaunchOnDrive(KlRun& run, const Scratch& scratch, const SoakTrees& trees) {
  KlRun::Setup setup;
  setup.Args = {"--drive", "C=" + trees.Drive.string(), "--record-commands", trees.Record};
  setup.WorkDir = trees.Drive.string();
  setup.TmpDir = trees.Tmp.string();
  setup.HomeDir = trees.KlHome.string();
  run.Launch(scratch, setup);
}

TEST(Soak, RandomKeysKeepThePanelAliveAndTouchNothingOutsideItsDrive) {
  const int keyCount = EnvNumber("KL_SOAK_KEYS", 2000);
  const unsigned seed = static_cast<unsigned>(EnvNumber("KL_SOAK_SEED", 20261222));
  const bool strict = EnvNumber("KL_SOAK_STRICT", 1) != 0;
  Scratch scratch;
  const SoakTrees trees(scratch.Path());
  setenv("HOME", trees.UserHome.c_str(), 1);

  KlRun run;
  LaunchOnDrive(run, scratch, trees);
  ASSERT_TRUE(run.WaitProgramIdle()) << "KLPANEL did not start\n" << run.PageText();

  // A hand-off is recorded, not run, and the panel comes back.
  int firstPid = run.AttachedPid();
  run.Key(kAltF5);
  ASSERT_TRUE(run.WaitProgramIdle(firstPid)) << "no restart after Alt-F5\n" << run.PageText();
  {
    std::ifstream in(trees.Record);
    std::string line;
    ASSERT_TRUE(std::getline(in, line)) << "the hand-off was not recorded";
    EXPECT_NE(line.find("SYSINFO.EXE"), std::string::npos) << line;
  }

  KeyPicker picker(seed);
  std::deque<std::string> recent;
  size_t saidBytes = 0;
  for (int i = 0; i < keyCount; ++i) {
    const SoakKey key = picker.Next();
    const std::string& name = key.Name;
    recent.push_back(name);
    if (recent.size() > 30) recent.pop_front();

    run.Key(key.Code);
    ASSERT_TRUE(run.WaitProgramIdle())
        << "after key " << i + 1 << " (" << name << ") the panel did not come back\nlast keys: "
        << Tail(recent) << "\n" << run.PageText();
    ASSERT_FALSE(run.Exited()) << "kl ended after key " << i + 1 << "\nlast keys: " << Tail(recent);
    // A program that crashed is started again by kl, which says so: that must never happen.
    std::string said = NewOutput(run.OutputPath(), saidBytes);
    ASSERT_TRUE(said.empty()) << "after key " << i + 1 << " (" << name << ") kl said: " << said
                              << "\nlast keys: " << Tail(recent) << "\n" << run.PageText();
    if (std::getenv("KL_SOAK_SHOW")) std::printf("key %d %s\n%s", i + 1, name.c_str(), run.PageText().c_str());
    if (key.Code == kCtrlS) continue;  // the screen saver owns the page until the next key
    std::string fault = PageFault(run.Machine(), strict);
    if (fault.empty()) fault = CursorBarFault(run.Machine());
    ASSERT_TRUE(fault.empty()) << "after key " << i + 1 << " (" << name << "): " << fault
                               << "\nlast keys: " << Tail(recent) << "\n" << run.PageText();
  }

  QuitKl(run);
  std::optional<int> status = run.WaitExit();
  ASSERT_TRUE(status.has_value()) << "kl did not end\n" << run.PageText();
  EXPECT_EQ(*status, 0);
  const int recorded = ExpectRecordedCommandsSound(trees.Record);
  std::printf("soak: %d keys from seed %u, %d commands handed over and recorded\n", keyCount, seed,
              recorded);
  ExpectNothingTouchedBeside(trees);
}

}  // namespace
