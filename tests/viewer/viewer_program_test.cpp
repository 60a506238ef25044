// ROREDIDO run as a program on a headless machine: keys, the help window, the mouse scroll zones,
// exit codes and the screen it leaves behind; the unreadable-file case runs the real binary as
// an unprivileged user attached to the same machine.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "pc/bios.h"
#include "pc/codepage.h"
#include "pc/host_input.h"
#include "pc/machine.h"
#include "pc/memory_map.h"
#include "tests/dos/memory_volume.h"
#include "tests/viewer/viewer_fixture.h"
#include "viewer/viewer.h"
#include "tests/keys.h"

namespace viewer_test {
namespace {

using namespace std::chrono_literals;

using namespace testkeys;

class ViewerProgram : public ViewerFixture {
 protected:
  void Start(pc::ProgramArgs args) {
    pc_->Start(viewer::ViewerMain, std::move(args));
    ASSERT_TRUE(pc_->WaitIdle());
  }
  // Fills the screen with a recognisable picture, as a user's screen would be.
  void PaintUserScreen() {
    uint8_t* page = pc_->Machine().Page();
    for (int i = 0; i < 4000; ++i) {
      page[2 * i] = static_cast<uint8_t>('A' + i % 26);
      page[2 * i + 1] = static_cast<uint8_t>(i % 128);
    }
  }
  // A page of `rows` rows: 50 lines, or the normal mode at that height.
  void UsePageRows(int rows) {
    if (rows == 50) {
      Use50Lines();
      return;
    }
    pc::HostArea& host = pc_->Machine().Host();
    host.NormalRows = static_cast<uint8_t>(rows);
    host.Headless = 1;
    pc::SetVideoMode(pc::kModeColor80);
    pc::console::ResetConsole();
  }
  // The first of the page's rows that differs from `before` (rows when none does).
  int FirstRowChanged(const std::vector<uint8_t>& before, int rows) {
    int top = 0;
    while (top < rows && std::equal(before.begin() + 160 * top, before.begin() + 160 * (top + 1),
                                    PageBytes(rows).begin() + 160 * top))
      ++top;
    return top;
  }
  // Waits until the screen row shows text, or the timeout passes.
  bool WaitForRow(int row, const std::string& text, std::chrono::milliseconds timeout = 5s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      if (pc_->Row(row) == text) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
  // The cells a UTF-8 text takes.
  static int Cells(const std::string& text) {
    int cells = 0;
    for (const char ch : text) cells += (static_cast<uint8_t>(ch) & 0xC0) != 0x80 ? 1 : 0;
    return cells;
  }
  static std::string Lines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "riadok " + std::to_string(i) + "\r\n";
    return text;
  }
};

TEST_F(ViewerProgram, EndsWithCodeZeroAndPutsTheScreenBack) {
  for (const uint16_t key : {kEsc, kF10}) {
    SCOPED_TRACE(key);
    WriteFile("t.txt", Lines(40));
    PaintUserScreen();
    pc::SetCursorPosition(5, 7);
    const auto before = PageBytes(25);
    Start({"t.txt"});
    EXPECT_EQ(pc_->Row(1), Padded("riadok 1"));
    pc_->Keys({kDown, kF5, key});
    ASSERT_EQ(pc_->WaitExit(), 0);
    EXPECT_EQ(PageBytes(25), before);
    EXPECT_FALSE(pc::CursorHidden());
    EXPECT_EQ(pc_->Machine().Host().UserGlyphs, 0);  // the adapter's own glyphs are back
    EXPECT_EQ(pc::CursorColumn(), 5);
    EXPECT_EQ(pc::CursorRow(), 7);
  }
}

TEST_F(ViewerProgram, WithoutParameterShowsPokusTxt) {
  WriteFile("pokus.txt", "skusobny text");
  Start({});
  EXPECT_EQ(pc_->Row(0).substr(0, 35), "Prezeram : pokus.txt    Dlzka : 13 ");
  EXPECT_EQ(pc_->Row(1), Padded("skusobny text"));
  pc_->Key(kEsc);
  EXPECT_EQ(pc_->WaitExit(), 0);
}

TEST_F(ViewerProgram, KeysMoveByRowsAndPagesAndStopAtTheEnds) {
  WriteFile("t.txt", Lines(60));
  Start({"t.txt"});
  struct Step {
    uint16_t key;
    const char* top;  // what text row 1 shows afterwards
  };
  // 60 lines on pages of 23 rows: the last page starts at line 38.
  const Step steps[] = {{kUp, "riadok 1"},      {kPgUp, "riadok 1"},     {kHome, "riadok 1"},
                        {kDown, "riadok 2"},    {kGreyDown, "riadok 3"}, {kPgDn, "riadok 26"},
                        {kPgDn, "riadok 38"},   {kPgDn, "riadok 38"},    {kDown, "riadok 38"},
                        {kPgUp, "riadok 15"},   {kGreyUp, "riadok 14"},  {kEnd, "riadok 38"},
                        {kEnd, "riadok 38"},    {kUp, "riadok 37"},      {kPgUp, "riadok 14"},
                        {kPgUp, "riadok 1"},    {kGreyPgDn, "riadok 24"}, {kGreyHome, "riadok 1"},
                        {kGreyEnd, "riadok 38"}, {kGreyPgUp, "riadok 15"}, {kHome, "riadok 1"}};
  for (const Step& s : steps) {
    pc_->Key(s.key);
    ASSERT_TRUE(pc_->WaitIdle());
    EXPECT_EQ(pc_->Row(1), Padded(s.top)) << "after key " << std::hex << s.key;
    EXPECT_EQ(TextArea(), ExpectedTextArea());
  }
  pc_->Key(kEnd);
  ASSERT_TRUE(pc_->WaitIdle());
  EXPECT_EQ(pc_->Row(23), Padded("riadok 60"));
  EXPECT_EQ(pc_->Row(0).substr(75, 4), "100%");
  pc_->Key(kEsc);
  EXPECT_EQ(pc_->WaitExit(), 0);
}

// The page the mode would have changes while the viewer runs (a resized terminal does this): the
// viewer takes the new height at once and shows the same text from the same top on it.
TEST_F(ViewerProgram, APageOfOtherRowsIsFollowed) {
  WriteFile("t.txt", Lines(60));
  Start({"t.txt"});
  pc_->Key(kDown);
  ASSERT_TRUE(pc_->WaitIdle());
  for (int rows : {30, 20, 25}) {
    pc_->Machine().Host().NormalRows = static_cast<uint8_t>(rows);
    pc::WakeProgram();
    for (int i = 0; i < 2000 && ScreenRows() != rows; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(pc_->WaitIdle());
    ASSERT_EQ(ScreenRows(), rows);
    EXPECT_EQ(pc_->Row(1), Padded("riadok 2")) << rows;
    EXPECT_EQ(TextArea(), ExpectedTextArea()) << rows;
    EXPECT_EQ(pc_->Row(rows - 1).substr(0, 13), "F1 - Napoveda") << rows;
  }
  pc_->Key(kEsc);
  EXPECT_EQ(pc_->WaitExit(), 0);
}

TEST_F(ViewerProgram, HelpWindowShowsWithoutShadowAndCloses) {
  WriteFile("t.txt", Lines(40));
  Start({"t.txt"});
  const auto page = PageBytes(25);
  for (const uint16_t closeKey : {kEsc, kEnter}) {
    pc_->Key(kF1);
    ASSERT_TRUE(pc_->WaitIdle());
    EXPECT_NE(pc_->Row(4).find(" Nápoveda "), std::string::npos) << pc_->Row(4);
    EXPECT_EQ(pc_->RowRange(5, 17, 46), "Tremolix, program na prezeranie obsahu suborov");
    EXPECT_EQ(pc_->RowRange(9, 17, 15), "Funkcie kláves:");
    EXPECT_EQ(pc_->RowRange(17, 18, 33), "F10, Esc.......Ukoncenie programu");
    EXPECT_EQ(pc_->RowRange(19, 35, 8), " Zrušiť ");
    EXPECT_EQ(pc_->Attr(17, 5), 0x70);
    // The window covers (12,3)-(69,22) only: no shadow right of it or below it.
    for (int row = 3; row <= 23; ++row)
      for (const int column : {70, 71}) EXPECT_EQ(pc_->Attr(column, row), page[2 * (80 * row + column) + 1]);
    for (int column = 12; column <= 71; ++column)
      EXPECT_EQ(pc_->Char(column, 23), page[2 * (80 * 23 + column)]);
    pc_->Key(closeKey);
    ASSERT_TRUE(pc_->WaitIdle());
    EXPECT_EQ(PageBytes(25), page);
    EXPECT_TRUE(pc::CursorHidden());
  }
  pc_->Key(kDown);  // the viewer goes on after the window
  ASSERT_TRUE(pc_->WaitIdle());
  EXPECT_EQ(pc_->Row(1), Padded("riadok 2"));
  pc_->Key(kF10);
  EXPECT_EQ(pc_->WaitExit(), 0);
}

// The help window's texts, each where it stands in the window.
struct HelpLine {
  int row;  // counted from the window's top row
  int column;
  const char* text;
};
constexpr HelpLine kHelpLines[] = {
    {1, 15, "╔═══════════════════ Nápoveda ═════════════════════╗"},
    {2, 17, "Tremolix, program na prezeranie obsahu suborov"},
    {4, 17, "Autori: tím KL"},
    {6, 17, "Funkcie kláves:"},
    {7, 18, "PgUp...........Posun o stranku vzad"},
    {8, 18, "PgDn...........Posun o stranku vpred"},
    {9, 18, "Home...........Posun na zaciatok suboru"},
    {10, 18, "End............Posun na koniec suboru"},
    {11, 18, "F1.............Informacie o programe"},
    {12, 18, "F7.............Vyhladaj retazec"},
    {13, 18, "Shift - F7.....Vyhladaj retazec opat"},
    {14, 18, "F10, Esc.......Ukoncenie programu"},
    {16, 35, " Zrušiť ▄"},
    {17, 36, "▀▀▀▀▀▀▀▀"},
    {18, 15, "╚══════════════════════════════════════════════════╝"},
};

// The help window keeps its place (12,3)-(69,22) where the page has room for it and moves up on
// pages of 20 to 22 rows, so that its margin, frame, every text, the button and the button's
// shadow stay on the page; Esc puts the page back.
TEST_F(ViewerProgram, HelpWindowFitsEveryPageHeight) {
  for (const int rows : {20, 21, 22, 24, 25, 50}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    UsePageRows(rows);
    ASSERT_EQ(ScreenRows(), rows);
    WriteFile("t.txt", Lines(60));
    Start({"t.txt"});
    const auto page = PageBytes(rows);
    pc_->Key(kF1);
    ASSERT_TRUE(pc_->WaitIdle());
    // The window's top row: the first row that differs from the page underneath.
    const int top = FirstRowChanged(page, rows);
    if (rows >= 23) {
      EXPECT_EQ(top, 3);
    }
    ASSERT_LE(top + 19, rows - 1) << "the window runs off the page";
    const auto shown = PageBytes(rows);  // below the window the page stays as it was
    EXPECT_TRUE(std::equal(page.begin() + 160 * (top + 20), page.end(), shown.begin() + 160 * (top + 20)));
    // The margin, top to bottom on both sides: solid blocks in light grey.
    for (int row = top; row <= top + 19; ++row)
      for (const int column : {12, 69}) {
        EXPECT_EQ(pc_->RowRange(row, column, 1), "█") << column << "," << row;
        EXPECT_EQ(pc_->Attr(column, row), 0x07) << column << "," << row;
      }
    for (const HelpLine& line : kHelpLines) {
      const int row = top + line.row;
      EXPECT_EQ(pc_->RowRange(row, line.column, Cells(line.text)), line.text) << "row " << row;
    }
    pc_->Key(kEsc);
    ASSERT_TRUE(pc_->WaitIdle());
    EXPECT_EQ(PageBytes(rows), page);
    pc_->Key(kF10);
    ASSERT_EQ(pc_->WaitExit(), 0);
  }
}

TEST_F(ViewerProgram, UnreadableFilesEndWithTheDosErrorNumber) {
  std::filesystem::create_directories(dir_ / "katalog");
  struct ErrorCase {
    const char* param;
    int code;
  };
  for (const ErrorCase c : {ErrorCase{"nie.txt", 2}, ErrorCase{"NIEJE\\subor.txt", 3},
                            ErrorCase{"katalog", 5}, ErrorCase{"pokus.txt", 2}}) {
    SCOPED_TRACE(c.param);
    pc::SetCursorPosition(0, 3);
    const int cursorRow = pc::CursorRow();
    pc_->Start(viewer::ViewerMain, {c.param});
    ASSERT_EQ(pc_->WaitExit(), c.code);
    const std::string report = pc_->Row(cursorRow);
    EXPECT_NE(report.find(c.param), std::string::npos) << report;
    EXPECT_NE(report.find(" " + std::to_string(c.code)), std::string::npos) << report;
    EXPECT_TRUE(pc::CursorHidden());  // left as the viewer had set it
  }
}

// A read that fails after the first page (a bad disk, a drive whose server went away) ends the
// viewer with the DOS error number and its report, as a failure at the start does, instead of
// showing the window it could not read as empty text.
TEST_F(ViewerProgram, AReadFailingLaterEndsWithTheDosErrorNumber) {
  auto volume = std::make_shared<kl_dos_test::MemoryVolume>();
  const std::string text = Lines(40000);  // ~550 KB: many windows
  const auto node = volume->Put("bad.txt", &text);
  volume->At(node).ReadFailsFrom = text.size() - 1000;
  ASSERT_TRUE(pc::dos::MountVolume('M', volume, "MEMORY"));
  Start({"M:\\BAD.TXT"});
  EXPECT_EQ(pc_->Row(1).substr(0, 8), "riadok 1");
  pc_->Key(kEnd);
  EXPECT_EQ(pc_->WaitExit(), 30);  // read fault
  bool reported = false;
  for (int row = 0; row < 25; ++row)
    reported = reported || pc_->Row(row).find("BAD.TXT sa neda precitat, chyba DOS 30") != std::string::npos;
  EXPECT_TRUE(reported);
  pc::dos::ForgetVolumes();
}

TEST_F(ViewerProgram, FileDeniedToAnUnprivilegedUserEndsWithCode5) {
  if (access("/usr/bin/setpriv", X_OK) != 0 && geteuid() == 0) GTEST_SKIP() << "no setpriv";
  WriteFile("tajne.txt", "secret");
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  ASSERT_EQ(chmod((dir_ / "tajne.txt").c_str(), 0600), 0);
  if (geteuid() != 0) {
    ASSERT_EQ(chmod((dir_ / "tajne.txt").c_str(), 0), 0);
  }
  // The unprivileged user runs a copy in the scratch folder: the build tree may lie where only
  // root can pass (a clone under /root).
  std::string binary = KL_VIEWER_BINARY;
  if (geteuid() == 0) {
    const std::filesystem::path copy = dir_ / "roredido";
    std::filesystem::copy_file(binary, copy);
    ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
    binary = copy.string();
  }
  const int fd = pc_->Machine().Fd();
  const std::string machineVar = pc_->Machine().EnvironmentValue();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    fcntl(fd, F_SETFD, 0);  // the child attaches to this machine through the descriptor
    setenv("KL_MACHINE", machineVar.c_str(), 1);
    if (geteuid() == 0)
      execl("/usr/bin/setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
            binary.c_str(), "tajne.txt", nullptr);
    else
      execl(binary.c_str(), binary.c_str(), "tajne.txt", nullptr);
    _exit(127);
  }
  // A viewer that did open the file would wait for keys: give it 10 s, then stop it.
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  pid_t done = 0;
  while ((done = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  if (done == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the viewer did not end";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 5);
}

// Every accented letter of the code page, a box character, and two characters it lacks.
TEST_F(ViewerProgram, Utf8IsDecodedWhenTheFileIsUtf8AndF5SwitchesIt) {
  std::string letters;
  for (int code = 128; code < 256; ++code)
    if (pc::CodePageIsLetter(static_cast<uint8_t>(code))) pc::AppendUtf8(letters, pc::CodePageToUnicode(static_cast<uint8_t>(code)));
  const std::string line = letters + " \u2500\u2502 \u20AC\U0001F600";
  WriteFile("sk.txt", line + "\r\n" + "Ďalší riadok\r\n");
  Start({"sk.txt"});
  const int zap = 31, vyp = 35;  // "Zap" and "Vyp" of the key row
  EXPECT_EQ(pc_->Row(1), Padded(letters + " ─│ ■■"));
  EXPECT_EQ(pc_->Row(2), Padded("Ďalší riadok"));
  EXPECT_EQ(pc_->RowRange(24, zap, 3), "Zap");
  EXPECT_EQ(pc_->Attr(zap, 24), 0x3F);
  EXPECT_EQ(pc_->Attr(vyp, 24), 0x30);
  pc_->Key(kF5);
  ASSERT_TRUE(pc_->WaitIdle());
  // Off: every byte is a code-page character (the UTF-8 bytes show as what the code page has there).
  EXPECT_EQ(pc_->Row(1), pc::CodePageToUtf8(line.substr(0, 80)));
  EXPECT_EQ(TextArea(), ExpectedTextArea());
  EXPECT_EQ(pc_->Attr(zap, 24), 0x30);
  EXPECT_EQ(pc_->Attr(vyp, 24), 0x3F);
  pc_->Key(kF5);
  ASSERT_TRUE(pc_->WaitIdle());
  EXPECT_EQ(pc_->Row(1), Padded(letters + " ─│ ■■"));
  EXPECT_EQ(TextArea(), ExpectedTextArea());
  pc_->Key(kEsc);
  EXPECT_EQ(pc_->WaitExit(), 0);
}

TEST_F(ViewerProgram, Utf8IsOffForCodePageAndAsciiFiles) {
  struct Case {
    const char* what;
    std::string bytes;
    viewer::Decoding expected;
  };
  const Case cases[] = {
      {"ASCII only", "plain text\r\n", viewer::Decoding::CodePage},
      {"code-page letters", pc::Utf8ToCodePage("ťahač").value(), viewer::Decoding::CodePage},
      {"UTF-8", "\xC5\xA5" "aha\xC4\x8D", viewer::Decoding::Utf8},
      {"UTF-8 cut at the end of the file", "\xC5\xA5" "aha\xC4", viewer::Decoding::CodePage},
      {"UTF-8 cut by the end of the first window", std::string(65534, 'a') + "\xC5\xA5", viewer::Decoding::Utf8},
  };
  for (const Case& c : cases) {
    WriteFile("t.txt", c.bytes);
    Start({"t.txt"});
    EXPECT_EQ(viewer::Viewer().Mode, c.expected) << c.what;
    pc_->Key(kEsc);
    EXPECT_EQ(pc_->WaitExit(), 0);
  }
}

TEST_F(ViewerProgram, WheelScrollsThreeRowsPerNotch) {
  pc::SetMouseAvailable(true);
  WriteFile("t.txt", Lines(200));
  Start({"t.txt"});
  struct Step {
    int notches;
    const char* top;
  };
  for (const Step s : {Step{2, "riadok 7"}, Step{-1, "riadok 4"}, Step{-5, "riadok 1"}, Step{1, "riadok 4"}}) {
    pc_->Wheel(s.notches);
    ASSERT_TRUE(WaitForRow(1, Padded(s.top))) << s.notches << " notches: " << pc_->Row(1);
  }
  ASSERT_TRUE(pc_->WaitIdle());
  EXPECT_EQ(TextArea(), ExpectedTextArea());
  pc_->Key(kEsc);
  EXPECT_EQ(pc_->WaitExit(), 0);
}

// A file of 1 GiB, sparse: text at its start, two blocks of lines further on and at its end,
// zeros (one long line each) between them.
class ViewerHugeFile : public ViewerProgram {
 protected:
  static constexpr uint64_t kSize = uint64_t{1} << 30;
  void SetUp() override {
    ViewerProgram::SetUp();
    const std::string path = (dir_ / "huge.txt").string();
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    auto put = [&](uint64_t at, const std::string& text) {
      ASSERT_EQ(pwrite(fd, text.data(), text.size(), static_cast<off_t>(at)), static_cast<ssize_t>(text.size()));
    };
    put(0, Lines(50));
    std::string block;
    const char* const ends[] = {"\r\n", "\n", "\r", "\n\r"};
    for (int i = 1; i <= 40; ++i) block += "\nblok " + std::to_string(i) + std::string(static_cast<size_t>(i * 7), '=') + ends[i % 4];
    put(kSize / 2, block);
    const std::string tail = block + "posledny riadok";
    put(kSize - tail.size(), tail);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kSize)), 0);
    close(fd);
  }
  void Press(uint16_t key) {
    pc_->Key(key);
    ASSERT_TRUE(pc_->WaitIdle());
  }
  // The page a page key shows is the page its row key, pressed once per text row, shows.
  void ExpectPageKeyIsRowKeys(uint16_t pageKey, uint16_t rowKey) {
    const uint16_t backKey = rowKey == kDown ? kUp : kDown;
    const uint64_t start = viewer::Viewer().TopPos;
    Press(pageKey);
    const auto paged = PageBytes(25);
    const uint64_t pagedTop = viewer::Viewer().TopPos;
    for (int i = 0; i < 23 && viewer::Viewer().TopPos != start && !HasFatalFailure(); ++i) Press(backKey);
    ASSERT_EQ(viewer::Viewer().TopPos, start);
    for (int i = 0; i < 23 && !HasFatalFailure(); ++i) Press(rowKey);
    EXPECT_EQ(viewer::Viewer().TopPos, pagedTop);
    EXPECT_EQ(PageBytes(25), paged);
  }
};

TEST_F(ViewerHugeFile, PageKeysLandOnThePagesRowKeysReach) {
  Start({"huge.txt"});
  EXPECT_EQ(pc_->Row(0).substr(0, 41), "Prezeram : huge.txt    Dlzka : 1073741824");
  EXPECT_EQ(pc_->Row(0).substr(75, 4), "  0%");
  Press(kEnd);
  EXPECT_EQ(pc_->Row(23), Padded("posledny riadok"));
  EXPECT_EQ(pc_->Row(0).substr(75, 4), "100%");
  EXPECT_EQ(TextArea(), ExpectedTextArea());
  // The last page is the first one that reaches the end: one row up it does not.
  const auto last = PageBytes(25);
  Press(kUp);
  EXPECT_LT(viewer::Viewer().Percent, 100);
  Press(kDown);
  EXPECT_EQ(PageBytes(25), last);
  for (int i = 0; i < 3; ++i) ExpectPageKeyIsRowKeys(kPgUp, kUp);
  Press(kEnd);
  ExpectPageKeyIsRowKeys(kPgDn, kDown);  // at the end: nothing moves
  EXPECT_EQ(PageBytes(25), last);
  Press(kHome);
  EXPECT_EQ(pc_->Row(1), Padded("riadok 1"));
  for (int i = 0; i < 3; ++i) ExpectPageKeyIsRowKeys(kPgDn, kDown);
  ExpectPageKeyIsRowKeys(kPgUp, kUp);
  EXPECT_EQ(TextArea(), ExpectedTextArea());
  pc_->Key(kEsc);
  EXPECT_EQ(pc_->WaitExit(), 0);
}

// PgDn then PgUp gives back the same screen, byte for byte, wherever PgDn moved a whole page
// (that is, did not stop at the last page); random walks over the file check it.
TEST_F(ViewerHugeFile, PageDownThenPageUpComesBackByteForByte) {
  Start({"huge.txt"});
  std::mt19937 rng(18);
  const uint16_t keys[] = {kPgDn, kPgDn, kPgDn, kPgUp, kDown, kUp, kEnd, kHome};
  int checked = 0;
  for (int step = 0; step < 60; ++step) {
    const uint16_t key = keys[rng() % 8];
    const auto before = PageBytes(25);
    Press(key);
    if (key == kPgDn && viewer::Viewer().Percent < 100) {
      Press(kPgUp);
      ASSERT_EQ(PageBytes(25), before) << "step " << step;
      Press(kPgDn);
      ++checked;
    }
    ASSERT_EQ(TextArea(), ExpectedTextArea()) << "step " << step;
  }
  EXPECT_GT(checked, 5);
  pc_->Key(kEsc);
  EXPECT_EQ(pc_->WaitExit(), 0);
}

struct MouseCase {
  int screenRows;
  uint16_t row;
  int direction;  // -1 up, 0 nothing, 1 down
};

void PrintTo(const MouseCase& c, std::ostream* os) {
  *os << c.screenRows << " lines, row " << c.row << ", direction " << c.direction;
}

class ViewerMouse : public ViewerProgram, public ::testing::WithParamInterface<MouseCase> {};

TEST_P(ViewerMouse, HeldButtonScrollsByZone) {
  const MouseCase c = GetParam();
  if (c.screenRows == 50) Use50Lines();
  pc::SetMouseAvailable(true);
  WriteFile("t.txt", Lines(200));
  Start({"t.txt"});
  for (int i = 0; i < 10; ++i) pc_->Key(kDown);
  ASSERT_TRUE(pc_->WaitIdle());
  ASSERT_EQ(pc_->Row(1), Padded("riadok 11"));
  pc_->Mouse(40, c.row, 1);
  if (c.direction < 0) {
    EXPECT_TRUE(WaitForRow(1, Padded("riadok 1")));  // scrolls all the way to the top
  } else if (c.direction > 0) {
    EXPECT_TRUE(WaitForRow(1, Padded("riadok 14")));  // keeps scrolling down
  } else {
    // Held and idle: the loop has looked at the button and done nothing.
    ASSERT_TRUE(pc_->WaitIdle());
    EXPECT_EQ(pc_->Row(1), Padded("riadok 11"));
  }
  pc_->Mouse(40, c.row, 0);
  ASSERT_TRUE(pc_->WaitIdle());
  EXPECT_EQ(TextArea(), ExpectedTextArea());
  pc_->Key(kEsc);
  EXPECT_EQ(pc_->WaitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Zones, ViewerMouse,
                         ::testing::Values(MouseCase{25, 1, -1}, MouseCase{25, 7, -1},
                                           MouseCase{25, 8, 0}, MouseCase{25, 17, 0},
                                           MouseCase{25, 0, 0}, MouseCase{25, 18, 1},
                                           MouseCase{25, 23, 1}, MouseCase{25, 24, 0},
                                           MouseCase{50, 16, -1}, MouseCase{50, 30, 0},
                                           MouseCase{50, 40, 1}, MouseCase{50, 49, 0}),
                         [](const ::testing::TestParamInfo<MouseCase>& info) {
                           const MouseCase& c = info.param;
                           return std::to_string(c.screenRows) + "Lines_Row" + std::to_string(c.row) +
                                  (c.direction < 0 ? "_Up" : c.direction > 0 ? "_Down" : "_Nothing");
                         });

}  // namespace
}  // namespace viewer_test
