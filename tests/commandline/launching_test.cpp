// The real panel program under a headless kl: Enter on the command line, on directories and on
// files (programs, associations, none), F3 and Shift-F3, Ctrl-Enter, Alt-F8 and the recall of
// History with the panels hidden. Each test has its own scratch tree and home directory, so
// tests run in parallel; names are found on the page, never assumed from aliases.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wchar.h>

#include <clocale>
#include <cstdio>
#include <cstring>

#include <filesystem>
#include <fstream>

#include "panels/names.h"
#include "pc/codepage.h"
#include "pc/dos/dos.h"
#include "tests/launcher/kl_harness.h"
#include "tests/keys.h"

namespace {

namespace fs = std::filesystem;
using launcher_test::KlRun;
using launcher_test::Scratch;
using namespace std::chrono_literals;

using namespace testkeys;
constexpr uint8_t kCursorAttr = 0x30;

struct Session {
  Scratch scratch;
  std::string work = scratch.Make("work");
  std::string home = scratch.Make("home");
  std::string tmp = scratch.Make("tmp");
  std::string log = scratch.Path() + "/args.log";
  std::string logger = scratch.Path() + "/logargs";
  KlRun kl;
  int panelPid = 0;

  Session() {
    // A program that records each argument it gets on a line of its own.
    std::ofstream(logger) << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done >> '"
                          << log << "'\n";
    chmod(logger.c_str(), 0755);
    fs::create_symlink(KL_TEST_VIEWER_BINARY, home + "/ROREDIDO.EXE");
  }
  void Write(const std::string& relative, const std::string& text) const {
    std::ofstream(scratch.Path() + "/" + relative, std::ios::binary) << text;
  }
  void Launch(const std::string& startDir = {}) {
    KlRun::Setup setup;
    setup.WorkDir = startDir.empty() ? work : startDir;
    setup.TmpDir = tmp;
    setup.PanelProgram = KL_TEST_PANEL_BINARY;
    kl.Launch(scratch, setup);
    ASSERT_TRUE(kl.WaitProgramIdle()) << kl.PageText();
    panelPid = kl.AttachedPid();
  }
  std::string Log() const {
    std::ifstream in(log);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  // The DOS path kl's programs see for a host path.
  std::string Dos(const std::string& host) {
    return pc::dos::DosPathOf(fs::canonical(host).string()).value_or("?" + host);
  }

  // Waits until the program took every key and began to wait again after them.
  bool Settle() {
    auto deadline = std::chrono::steady_clock::now() + 20s;
    pc::HostArea& h = kl.Machine().Host();
    while (std::chrono::steady_clock::now() < deadline && pc::KeyboardPending() != 0) {
      kl.Flush();
      std::this_thread::sleep_for(1ms);
    }
    uint32_t seq = h.IdleSeq.load();
    while (std::chrono::steady_clock::now() < deadline) {
      if (h.IdleSeq.load() != seq && h.IdleNow.load() == 1 && pc::KeyboardPending() == 0) return true;
      if (kl.Exited()) return false;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
  void Key(uint16_t code) {
    kl.Key(code);
    ASSERT_TRUE(Settle());
  }
  void Type(const std::string& text) {
    for (char c : text) kl.Key(pc::testing::KeyFor(c));
    ASSERT_TRUE(Settle());
  }
  // After a key that hands over: the next panel program (or the viewer) waits for keys.
  void WaitNext() {
    ASSERT_TRUE(kl.WaitProgramIdle(panelPid)) << kl.PageText();
    panelPid = kl.AttachedPid();
  }
  // Types a command and Enter, and waits for the panel program to come back.
  void Run(const std::string& command) {
    Type(command);
    kl.Key(kEnter);
    WaitNext();
  }

  // The name under the active panel's cursor bar as the panel shows it (12 columns).
  std::string CursorName() {
    const uint8_t* page = kl.Machine().Page();
    for (int row = 1; row < 22; ++row)
      for (int col = 1; col < 79; ++col)
        if (page[2 * (row * 80 + col) + 1] == kCursorAttr) {
          std::string bytes;
          for (int c = col; c < col + 12 && c < 80; ++c) bytes += static_cast<char>(page[2 * (row * 80 + c)]);
          return pc::CodePageToUtf8(bytes);
        }
    return {};
  }
  // Moves the cursor to the entry with this DOS name (as DOS spells it).
  void CursorTo(const std::string& dosName) {
    std::string upper = panels::UpperName(panels::FormatName(dosName));
    Key(kHome);
    for (int i = 0; i < 40; ++i) {
      std::string shown = CursorName();
      if (panels::UpperName(shown) == upper) return;
      Key(kDown);
    }
    FAIL() << "no entry " << dosName << " in\n" << kl.PageText();
  }
  // The DOS name a host name in the work directory has.
  std::string Alias(const std::string& hostName) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(work)) names.push_back(e.path().filename());
    for (const pc::dos::NameEntry& e : pc::dos::DosNamesOf(names))
      if (e.HostName == hostName) return e.DosName;
    return "?";
  }
  std::string Row(int row) { return kl.Page()[row]; }
  // The command-line row: the prompt (the active panel's path) and the typed text.
  std::string CommandRow() { return Row(23); }
  // The left (active) half of the panel rows.
  std::string ActivePanelText() {
    std::string text;
    for (int r = 0; r < 22; ++r) text += Row(r).substr(0, 40) + "\n";
    return text;
  }
  bool SamePanel() { return kl.AttachedPid() == panelPid && !kl.Exited(); }
  uint8_t CursorColumn() { return kl.Machine().BdaByte(pc::bda::kCursorPos); }
  void Quit() {
    kl.Key(0x4400);
    ASSERT_TRUE(Settle());
    kl.Key(kEnter);
    EXPECT_EQ(kl.WaitExit(), 0);
  }
};

TEST(Launching, TypedCommandRunsAndItsEchoStaysOnTheUserScreen) {
  Session s;
  s.Launch();
  std::string dir = s.Dos(s.work) + "\\";
  s.Run("echo hi");
  EXPECT_EQ(s.Row(23).substr(0, dir.size()), dir) << s.kl.PageText();  // the prompt
  s.Key(kCtrlO);
  std::vector<std::string> page = s.kl.Page();
  int echo = -1;
  for (int r = 0; r < 24; ++r)
    if (page[r] == dir + "echo hi") echo = r;
  ASSERT_GE(echo, 0) << s.kl.PageText();
  EXPECT_EQ(page[echo + 1], "hi") << s.kl.PageText();
  s.Key(kCtrlO);
  EXPECT_EQ(s.CursorName().substr(0, 2), "..") << s.kl.PageText();
  s.Quit();
}

TEST(Launching, EnterWalksDirectoriesAndLeavesAVanishedOneInPlace) {
  Session s;
  s.scratch.Make("work/sub/deep");
  s.scratch.Make("work/gone");
  s.Write("work/notes.txt", "x");
  s.Launch();
  std::string work = s.Dos(s.work) + "\\";
  s.CursorTo("SUB");
  s.Key(kEnter);
  EXPECT_EQ(s.CommandRow(), work + "SUB\\") << s.kl.PageText();
  EXPECT_TRUE(s.SamePanel());  // entering a directory runs nothing
  s.CursorTo("DEEP");
  s.Key(kEnter);
  EXPECT_EQ(s.CommandRow(), work + "SUB\\DEEP\\");
  s.Key(kHome);
  s.Key(kEnter);  // ".." puts the cursor on the directory just left
  EXPECT_EQ(s.CommandRow(), work + "SUB\\");
  EXPECT_EQ(s.CursorName(), panels::FormatName("DEEP"));
  s.CursorTo("..");
  s.Key(kEnter);
  EXPECT_EQ(s.CommandRow(), work);
  EXPECT_EQ(s.CursorName(), panels::FormatName("SUB"));

  // With the panels hidden, Enter on a directory does nothing.
  s.Key(kCtrlO);
  s.Key(kEnter);
  s.Key(kCtrlO);
  EXPECT_EQ(s.CommandRow(), work);
  EXPECT_EQ(s.CursorName(), panels::FormatName("SUB"));

  // A directory that vanished: the panel stays where it was, read again, and still works.
  s.CursorTo("GONE");
  fs::remove(s.work + "/gone");
  s.Key(kEnter);
  EXPECT_EQ(s.CommandRow(), work) << s.kl.PageText();
  EXPECT_EQ(s.ActivePanelText().find("GONE"), std::string::npos) << s.kl.PageText();
  s.CursorTo("SUB");
  s.Key(kEnter);
  EXPECT_EQ(s.CommandRow(), work + "SUB\\");

  // With text on the command line, Enter on a directory runs the text.
  s.Key(kHome);
  s.Run("touch typed-ran");
  EXPECT_TRUE(fs::exists(s.work + "/sub/typed-ran"));
  s.Quit();
}

TEST(Launching, EnterOnADirectoryTooDeepForDosStaysWhereItWas) {
  Session s;
  // Directories of 8 characters down to the deepest one whose DOS path still fits 78 characters.
  std::string dos = s.Dos(s.work);
  if (dos.size() + 9 > 78) GTEST_SKIP() << "scratch path too long: " << dos;
  std::string host = s.work;
  for (int level = 1; dos.size() + 9 <= 78; ++level) {
    host += "/dir0000" + std::to_string(level);
    dos += "\\DIR0000" + std::to_string(level);
  }
  fs::create_directories(host + "/dddddddd");
  s.Launch(host);
  // A long prompt is shortened at its front: compare the ends.
  auto promptEndsWith = [&](const std::string& path) {
    std::string row = s.CommandRow(), tail = path.substr(path.size() - 30);
    return row.size() >= tail.size() && row.substr(row.size() - tail.size()) == tail;
  };
  EXPECT_TRUE(promptEndsWith(dos + "\\")) << s.CommandRow();
  s.CursorTo("DDDDDDDD");
  s.Key(kEnter);
  // It says why, in a window that Enter closes.
  EXPECT_TRUE(s.kl.PageHas("Cesta k adresáru by mala viac ako 78 znakov")) << s.kl.PageText();
  s.Key(kEnter);
  EXPECT_FALSE(s.kl.PageHas("Cesta k adresáru"));
  EXPECT_TRUE(promptEndsWith(dos + "\\")) << s.CommandRow();
  EXPECT_EQ(s.CursorName(), panels::FormatName("DDDDDDDD"));
  s.Key(kHome);
  s.Key(kEnter);  // and the panel still works
  EXPECT_TRUE(promptEndsWith(dos.substr(0, dos.rfind('\\') + 1))) << s.CommandRow();
  EXPECT_EQ(s.CursorName(), panels::FormatName(dos.substr(dos.rfind('\\') + 1)));
  s.Quit();
}

TEST(Launching, EnterStartsProgramsAndAssociatedFilesOnly) {
  Session s;
  s.Write("home/kl.ext", "TXT: " + s.logger + "\r\n" +       // capitals never apply
                             "tst: " + s.logger + " extra words\r\n" +
                             "abc: other\r\n" +
                             "zzz: " + s.logger);                 // no line end on the last line
  for (const char* name : {"readme.txt", "a.tst", "b.zzz", "c.qqq"}) s.Write(std::string("work/") + name, "x");
  s.Write("work/run.bat", "#!/bin/sh\ntouch ran-bat\n");
  chmod((s.work + "/run.bat").c_str(), 0755);
  s.Launch();
  std::string work = s.Dos(s.work) + "\\";

  for (const char* name : {"readme.txt", "c.qqq"}) {
    s.CursorTo(name);
    s.Key(kEnter);
    EXPECT_TRUE(s.SamePanel()) << name << " started something";
  }
  EXPECT_EQ(s.Log(), "");

  struct Step {
    const char* Name;
    std::string Log;
  } steps[] = {{"a.tst", "[a.tst]\n"}, {"b.zzz", "[a.tst]\n[b.zzz]\n"}};
  for (const Step& step : steps) {
    s.CursorTo(step.Name);
    s.kl.Key(kEnter);
    s.WaitNext();
    EXPECT_EQ(s.Log(), step.Log) << step.Name;
  }
  // The echo of the last command (path, program word, blank, name) is on the user screen.
  s.Key(kCtrlO);
  EXPECT_TRUE(s.kl.PageHas(work + s.logger + " b.zzz")) << s.kl.PageText();
  s.Key(kCtrlO);

  // A .bat file without an association runs as a program.
  s.CursorTo("run.bat");
  s.kl.Key(kEnter);
  s.WaitNext();
  EXPECT_TRUE(fs::exists(s.work + "/ran-bat"));

  // The file is read at every Enter: the shipped associations open a .bat with sh, so a script
  // without the execute bit runs too.
  fs::copy_file(std::string(KL_TEST_HOME_FILES) + "/kl.ext", s.home + "/kl.ext",
                fs::copy_options::overwrite_existing);
  s.Write("work/plain.bat", "touch ran-plain\n");
  s.Key(0x1312);  // Ctrl-R: read the directory again
  s.CursorTo("plain.bat");
  s.kl.Key(kEnter);
  s.WaitNext();
  EXPECT_TRUE(fs::exists(s.work + "/ran-plain"));
  s.Quit();
}

// A Linux program (execute bit for the user) without an association runs as a .EXE does, as
// ./name, also under an alias; an association still wins, and a file nobody may execute stays.
TEST(Launching, EnterRunsLinuxProgramsWithoutAnAssociation) {
  Session s;
  s.Write("home/kl.ext", "txt: " + s.logger + "\r\n");
  s.Write("work/runme", "#!/bin/sh\necho hello from runme\ntouch ran-runme\n");
  s.Write("work/my tool", "#!/bin/sh\ntouch ran-my-tool\n");
  s.Write("work/notes.txt", "#!/bin/sh\ntouch ran-notes\n");
  s.Write("work/plain", "#!/bin/sh\ntouch ran-plain\n");
  for (const char* name : {"runme", "my tool", "notes.txt"})
    chmod((s.work + "/" + name).c_str(), 0755);
  s.Launch();

  s.CursorTo("plain");
  s.Key(kEnter);
  EXPECT_TRUE(s.SamePanel()) << "a file without the execute bit started";
  s.CursorTo("runme");
  s.kl.Key(kEnter);
  s.WaitNext();
  EXPECT_TRUE(fs::exists(s.work + "/ran-runme"));
  s.Key(kCtrlO);  // its output is on the user screen below the echo
  EXPECT_TRUE(s.kl.PageHas("hello from runme")) << s.kl.PageText();
  s.Key(kCtrlO);
  s.CursorTo(s.Alias("my tool"));
  s.kl.Key(kEnter);
  s.WaitNext();
  EXPECT_TRUE(fs::exists(s.work + "/ran-my-tool"));
  s.CursorTo("notes.txt");
  s.kl.Key(kEnter);
  s.WaitNext();
  EXPECT_EQ(s.Log(), "[notes.txt]\n");
  EXPECT_FALSE(fs::exists(s.work + "/ran-notes"));
  EXPECT_FALSE(fs::exists(s.work + "/ran-plain"));
  s.Quit();
}

// Inside an archive the association gets a copy of the file on the host, in the session's TEMP
// and under its own name, never a file of that name in the directory holding the archive.
TEST(Launching, EnterInsideAnArchiveHandsTheAssociationACopy) {
  if (std::system("command -v bsdtar >/dev/null 2>&1") != 0) GTEST_SKIP() << "bsdtar is not installed";
  Session s;
  s.Write("home/kl.ext", "txt: " + s.logger + "\r\n");
  s.scratch.Make("pack");
  s.Write("pack/My Notes.txt", "inside\n");
  s.Write("work/MYNOTE~1.TXT", "the wrong one\n");
  ASSERT_EQ(std::system(("bsdtar -cf '" + s.work + "/pack.zip' --format zip -C '" + s.scratch.Path() +
                         "/pack' 'My Notes.txt'").c_str()), 0);
  s.Launch();
  s.CursorTo("pack.zip");
  s.Key(kEnter);
  ASSERT_TRUE(s.SamePanel());
  s.CursorTo("MYNOTE~1.TXT");
  s.kl.Key(kEnter);
  s.WaitNext();
  const std::string log = s.Log();
  ASSERT_NE(log.find("/My Notes.txt]"), std::string::npos) << log << s.kl.PageText();
  const std::string copy = log.substr(1, log.find(']') - 1);
  std::ifstream in(copy);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "inside\n") << copy;
  s.Quit();
}

// Keys typed while a command runs that it never reads are not lost: the panel program gets them
// afterwards, in order, as a shell would.
TEST(Launching, KeysTypedDuringACommandActAfterIt) {
  Session s;
  s.Launch();
  s.Type("sleep 1");
  s.kl.Key(kEnter);
  // The command runs once no program is attached and kl took the Enter.
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline &&
         (s.kl.AttachedPid() == s.panelPid || s.kl.AttachedPid() != 0 || pc::KeyboardPending() != 0))
    std::this_thread::sleep_for(1ms);
  ASSERT_EQ(s.kl.AttachedPid(), 0);
  for (char c : std::string("echo kept")) s.kl.Key(pc::testing::KeyFor(c));
  s.WaitNext();
  ASSERT_TRUE(s.Settle());
  EXPECT_NE(s.CommandRow().find("echo kept"), std::string::npos) << s.kl.PageText();
  s.Quit();
}

// The user's own associations in $XDG_CONFIG_HOME/kl: the first start copies the home
// directory's files there; the user's copy counts from the next Enter on, and without it the
// home directory's file counts again.
TEST(Launching, TheUsersOwnAssociationsCount) {
  Session s;
  const std::string config = s.scratch.Make("xdg") + "/kl";
  s.Write("home/kl.ext", "qqq: nothing\r\n");
  s.Write("home/klprezri.ext", "qqq: nothing\r\n");
  s.Write("work/readme.txt", "x");
  KlRun::Setup setup;
  setup.WorkDir = s.work;
  setup.TmpDir = s.tmp;
  setup.PanelProgram = KL_TEST_PANEL_BINARY;
  setup.Env = {{"XDG_CONFIG_HOME", s.scratch.Path() + "/xdg"}};
  s.kl.Launch(s.scratch, setup);
  ASSERT_TRUE(s.kl.WaitProgramIdle()) << s.kl.PageText();
  s.panelPid = s.kl.AttachedPid();
  for (const char* name : {"kl.ext", "klprezri.ext"}) {
    std::ifstream in(config + "/" + name);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "qqq: nothing\r\n") << name;
  }
  s.CursorTo("readme.txt");
  s.Key(kEnter);
  EXPECT_TRUE(s.SamePanel()) << "nothing is associated with txt yet";
  std::ofstream(config + "/kl.ext") << "txt: " << s.logger << "\r\n";
  s.kl.Key(kEnter);
  s.WaitNext();
  EXPECT_EQ(s.Log(), "[readme.txt]\n");
  fs::remove(config + "/kl.ext");
  s.CursorTo("readme.txt");
  s.Key(kEnter);
  EXPECT_TRUE(s.SamePanel()) << "the home directory's file counts again";
  s.Quit();
}

TEST(Launching, HostNamesWithShellSyntaxReachTheProgramAsOneArgument) {
  Session s;
  s.Write("home/kl.ext", "tst: " + s.logger + "\r\n");
  const std::vector<std::string> names = {"x;touch pwned.tst", "$(touch pwned2).tst",
                                          "it's a `touch pwned3` b.tst", "-n.tst",
                                          "two\nlines.tst", "\"q\" 'a' \\b.tst",
                                          "\xE6\x97\xA5\xE6\x9C\xAC.tst"};
  for (const std::string& name : names) s.Write("work/" + name, "x");
  s.Launch();
  std::string expected;
  for (const std::string& name : names) {
    std::string alias = s.Alias(name);
    ASSERT_NE(alias, "?") << name;
    s.CursorTo(alias);
    s.kl.Key(kEnter);
    s.WaitNext();
    expected += "[" + (name[0] == '-' ? "./" + name : name) + "]\n";
    EXPECT_EQ(s.Log(), expected) << name;
  }
  s.Quit();
  for (const char* planted : {"pwned", "pwned2", "pwned3"}) {
    EXPECT_FALSE(fs::exists(s.work + "/" + planted)) << planted;
    EXPECT_FALSE(fs::exists(s.scratch.Path() + "/" + planted)) << planted;
  }
}

TEST(Launching, F3OpensTheAssociatedViewerOrRoredido) {
  Session s;
  s.Write("home/klprezri.ext", "tst: " + s.logger + "\r\n");
  s.Write("work/a.tst", "x");
  s.Write("work/notes.txt", "prvy riadok\r\ndruhy riadok\r\n");
  s.scratch.Make("work/sub");
  s.Launch();

  s.CursorTo("a.tst");
  s.kl.Key(kF3);
  s.WaitNext();
  EXPECT_EQ(s.Log(), "[a.tst]\n");

  s.CursorTo("notes.txt");
  s.kl.Key(kF3);
  s.WaitNext();  // the viewer
  EXPECT_TRUE(s.kl.PageHas("Prezeram : notes.txt")) << s.kl.PageText();
  EXPECT_TRUE(s.kl.PageHas("druhy riadok"));
  s.kl.Key(kEsc);
  s.WaitNext();  // the panels again
  EXPECT_FALSE(s.kl.PageHas("Prezeram"));

  // On a directory, F3 asks for the file; Esc runs nothing.
  s.CursorTo("SUB");
  s.Key(kF3);
  EXPECT_TRUE(s.kl.PageHas("Prečítanie súboru")) << s.kl.PageText();
  EXPECT_TRUE(s.kl.PageHas("Súbor na prezeranie :"));
  s.Key(kEsc);
  EXPECT_FALSE(s.kl.PageHas("Prečítanie súboru"));
  EXPECT_TRUE(s.SamePanel());

  // Shift-F3 asks on any entry; the typed name goes to ROREDIDO, not to the association.
  s.CursorTo("a.tst");
  s.Key(kShiftF3);
  ASSERT_TRUE(s.kl.PageHas("Prečítanie súboru")) << s.kl.PageText();
  s.Type("notes.txt");
  s.kl.Key(kEnter);
  s.WaitNext();
  EXPECT_TRUE(s.kl.PageHas("Prezeram : notes.txt")) << s.kl.PageText();
  s.kl.Key(kEsc);
  s.WaitNext();
  EXPECT_EQ(s.Log(), "[a.tst]\n");
  s.Quit();
}

TEST(Launching, AViewerReportLandsBelowTheUserScreenNotWhereTheDialogLeftTheCursor) {
  Session s;
  s.Write("work/a.tst", "x");
  s.Launch();
  s.Run("echo earlier-output");
  s.Key(kShiftF3);
  ASSERT_TRUE(s.kl.PageHas("Prečítanie súboru")) << s.kl.PageText();
  s.Type("chyba.txt");
  s.kl.Key(kEnter);
  s.WaitNext();
  s.Key(kCtrlO);
  std::vector<std::string> page = s.kl.Page();
  int reportRow = -1, earlierRow = -1;
  for (int r = 0; r < static_cast<int>(page.size()); ++r) {
    if (page[r].find("sa neda precitat") != std::string::npos) reportRow = r;
    if (page[r].find("earlier-output") != std::string::npos && page[r].find("echo") == std::string::npos)
      earlierRow = r;
  }
  ASSERT_GE(reportRow, 0) << s.kl.PageText();
  EXPECT_EQ(page[reportRow].rfind("Subor chyba.txt sa neda precitat, chyba DOS 2", 0), 0u) << s.kl.PageText();
  EXPECT_GT(reportRow, earlierRow) << s.kl.PageText();
  s.Key(kCtrlO);
  s.Quit();
}

// A failed F3 is not silent: what the viewer reported stands on the panels' command-line row
// when they come back, until the next key. A view that worked and a failing typed command leave
// the row alone.
TEST(Launching, AFailedViewIsReportedOnTheCommandLineRow) {
  Session s;
  s.Write("work/a.tst", "x");
  s.Write("work/gone.txt", "y");
  s.Launch();
  const std::string work = s.Dos(s.work) + "\\";
  s.CursorTo("gone.txt");
  fs::remove(s.work + "/gone.txt");  // listed, then gone: the viewer cannot open it
  s.kl.Key(kF3);
  s.WaitNext();
  EXPECT_EQ(s.CommandRow(), work + "Subor gone.txt sa neda precitat, chyba DOS 2") << s.kl.PageText();
  const uint8_t* cells = s.kl.Machine().Page();
  EXPECT_EQ(cells[2 * (23 * 80 + static_cast<int>(work.size())) + 1], 0x4F);
  s.Key(kDown);
  EXPECT_EQ(s.CommandRow(), work);
  // A file that can be read: the viewer shows it, Esc, and nothing is reported.
  s.CursorTo("a.tst");
  s.kl.Key(kF3);
  s.WaitNext();
  s.kl.Key(kEsc);
  s.WaitNext();
  EXPECT_EQ(s.CommandRow(), work) << s.kl.PageText();
  s.Run("false");
  EXPECT_EQ(s.CommandRow(), work) << s.kl.PageText();
  s.Quit();
}

TEST(Launching, CtrlEnterPutsTheEntryNameOnTheCommandLine) {
  Session s;
  s.scratch.Make("work/sub");
  s.Write("work/a.tst", "x");
  s.Launch();
  std::string work = s.Dos(s.work) + "\\";
  s.CursorTo("a.tst");
  s.Key(kCtrlEnter);
  EXPECT_EQ(s.CommandRow(), work + "a.tst");
  s.Key(kEsc);
  s.Type("copy");
  s.Key(kCtrlJ);
  EXPECT_EQ(s.CommandRow(), work + "copy a.tst");
  EXPECT_EQ(s.CursorColumn(), work.size() + std::string("copy a.tst ").size());  // trailing blank
  s.Key(kEsc);
  s.CursorTo("..");
  s.Key(kCtrlEnter);
  EXPECT_EQ(s.CommandRow(), work + work);  // ".." gives the path
  s.Key(kEsc);
  // The same with the panels hidden.
  s.CursorTo("SUB");
  s.Key(kCtrlO);
  s.Key(kCtrlEnter);
  EXPECT_EQ(s.CommandRow(), work + "SUB");
  s.Key(kEsc);
  s.Key(kCtrlO);
  s.Quit();
}

TEST(Launching, HistoryOfLaunchedCommands) {
  Session s;
  s.Launch();
  std::string work = s.Dos(s.work) + "\\";
  for (const char* command : {"echo a1", "echo a1", "echo a2", "echo 123456789012345"}) s.Run(command);
  s.Key(kAltF8);
  std::string page = s.kl.PageText();
  EXPECT_NE(page.find("Spustene subory"), std::string::npos) << page;
  EXPECT_EQ(page.find("echo a1"), page.rfind("echo a1")) << page;  // the duplicate once
  EXPECT_NE(page.find("echo 123456789012345 "), std::string::npos) << page;  // kept whole
  // Choosing the oldest entry fills the command line without running it.
  s.Key(kTab);
  s.Key(kEnter);
  EXPECT_EQ(s.CommandRow(), work + "echo a1") << s.kl.PageText();
  EXPECT_TRUE(s.SamePanel());
  s.Key(kEsc);

  // 18 different commands in all: the oldest goes.
  for (int i = 4; i <= 18; ++i) s.Run("echo h" + std::to_string(i));
  s.Key(kAltF8);
  std::vector<std::string> rows = s.kl.Page();
  EXPECT_EQ(s.kl.PageText().find("echo a1"), std::string::npos);
  EXPECT_NE(rows[1].find("Spustene subory"), std::string::npos) << s.kl.PageText();
  EXPECT_NE(rows[2].find("echo a2"), std::string::npos) << s.kl.PageText();
  EXPECT_NE(rows[18].find("echo h18"), std::string::npos) << s.kl.PageText();
  EXPECT_NE(rows[20].find("Zrušiť"), std::string::npos) << s.kl.PageText();
  EXPECT_NE(rows[22].find("╚"), std::string::npos) << s.kl.PageText();
  // The window's shadow on the last row of the page.
  const uint8_t* cells = s.kl.Machine().Page();
  for (int x = 27; x <= 57; ++x) EXPECT_EQ(cells[2 * (24 * 80 + x) + 1], 0x07) << x;
  s.Key(kEsc);
  EXPECT_EQ(s.CommandRow(), work);

  // With the panels hidden, Down and Up walk the list from HistPos 1.
  s.Key(kCtrlO);
  s.Key(kDown);
  EXPECT_EQ(s.CommandRow(), work + "echo 123456789012345");
  s.Key(kUp);
  EXPECT_EQ(s.CommandRow(), work + "echo a2");
  s.Key(kEsc);
  s.Key(kCtrlO);
  s.Quit();
}

TEST(Launching, SysInfoShowsTheComputerAndWaitsForAKey) {
  Session s;
  fs::create_symlink(KL_TEST_SYSINFO_BINARY, s.home + "/SYSINFO.EXE");
  s.Launch();
  s.kl.Key(0x6C00);  // Alt-F5
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!s.kl.PageHas("kláves") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  std::string page = s.kl.PageText();
  for (const char* fact : {"Informácie o systéme", "Procesor", "Pamäť", "Jadro", "Disky:", "Stlač ľubovoľný kláves"})
    EXPECT_NE(page.find(fact), std::string::npos) << fact << "\n" << page;
  // The disk table's header stands over its columns: "Plné" ends where the first disk's use does.
  auto cells = [](const std::string& utf8) {  // screen columns up to the last non-blank
    size_t last = utf8.find_last_not_of(' ');
    size_t n = 0;
    for (size_t i = 0; last != std::string::npos && i <= last; ++i)
      if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) ++n;
    return n;
  };
  std::vector<std::string> rows = s.kl.Page();
  for (size_t r = 0; r + 1 < rows.size(); ++r)
    if (rows[r].find("Pripojenie") != std::string::npos) {
      EXPECT_EQ(cells(rows[r]), cells(rows[r + 1])) << rows[r] << "\n" << rows[r + 1];
      break;
    }
  // It waits for the key through the machine, as PC programs do.
  ASSERT_TRUE(s.kl.WaitProgramIdle(s.panelPid));
  s.panelPid = s.kl.AttachedPid();
  s.kl.Key(pc::testing::KeyFor('x'));
  s.WaitNext();
  s.Quit();
}

// A mount point as the kernel writes it in its mount table: blanks as \040.
std::string KernelEscaped(std::string point) {
  for (size_t at = 0; (at = point.find(' ', at)) != std::string::npos;) point.replace(at, 1, "\\040");
  return point;
}

// The lines a command prints, without their line ends; closes the pipe.
std::vector<std::string> RowsReadFrom(FILE* out) {
  std::vector<std::string> rows;
  for (char line[1024]; fgets(line, sizeof line, out);) rows.emplace_back(line, strcspn(line, "\n"));
  pclose(out);
  return rows;
}

// The screen columns a UTF-8 row takes (in the thread's locale); -1 when it is no valid text.
int ColumnsOf(const std::string& row) {
  std::wstring wide(row.size() + 1, L'\0');
  size_t n = mbstowcs(wide.data(), row.c_str(), wide.size());
  return n == static_cast<size_t>(-1) ? -1 : wcswidth(wide.c_str(), n);
}

// The table names `name`: whole, or its end after "...".
bool NameShown(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& n : names)
    if (n == name || (n.compare(0, 3, "...") == 0 && name.size() > n.size() - 3 &&
                      name.compare(name.size() - (n.size() - 3), std::string::npos, n, 3) == 0))
      return true;
  return false;
}

// The disk table keeps to the screen's 80 columns whatever the mount points are called: a name
// too wide for its column gets a row of its own with the figures under the column heads, a name
// too wide even for that keeps its end, and accented, Cyrillic, CJK and emoji names are padded by
// the columns they take, not by their bytes.
TEST(Launching, SysInfoDiskTableFitsEightyColumns) {
  Scratch scratch;
  std::string longName = scratch.Make(std::string(70, 'L') + "/end");
  std::string wideName = scratch.Make("Žltý кир 中文 😀");
  std::string shortName = scratch.Make("kôň");
  std::string mounts = scratch.Path() + "/mounts";
  std::ofstream(mounts) << "/dev/qa1 " << KernelEscaped(longName) << " ext4 rw 0 0\n/dev/qa2 "
                        << KernelEscaped(wideName) << " ext4 rw 0 0\n/dev/qa3 "
                        << KernelEscaped(shortName) << " ext4 rw 0 0\n";
  // More disks than 25 rows hold: the title must not scroll away, and the session's own remote
  // drive, mounted last, is not the one left out.
  for (int i = 0; i < 12; ++i) std::ofstream(mounts, std::ios::app) << "/dev/more" << i << " " << scratch.Path() << " ext4 rw 0 0\n";
  std::string remote = scratch.Make("remote");
  std::ofstream(mounts, std::ios::app) << "kltest:/srv " << remote << " fuse.sshfs rw 0 0\n";
  std::string command = "KL_SYSINFO_KEY=machine KL_SYSINFO_MOUNTS='" + mounts + "' KL_REMOTE_DRIVES='R\t" +
                        remote + "\tssh://kltest/srv' sh '" KL_TEST_HOME_FILES "/sysinfo.sh' </dev/null 2>&1";
  FILE* out = popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  const std::vector<std::string> rows = RowsReadFrom(out);
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  ASSERT_NE(utf8, nullptr);
  locale_t old = uselocale(utf8);
  std::string text;
  for (const std::string& row : rows) text += row + "\n";
  size_t header = 0;
  while (header < rows.size() && rows[header].find("Pripojenie") == std::string::npos) ++header;
  ASSERT_LT(header, rows.size()) << text;
  size_t title = 0;
  while (title < rows.size() && rows[title] != "Informácie o systéme") ++title;
  EXPECT_LE(rows.size() - title + 1, 25u) << text;  // the title still on a page of 25 rows (+1: the cursor's)
  int tableEnd = ColumnsOf(rows[header]);
  std::vector<std::string> names;
  for (size_t r = header + 1; r < rows.size() && !rows[r].empty(); ++r) {
    EXPECT_LE(ColumnsOf(rows[r]), 79) << rows[r] << "\n" << text;
    if (rows[r].find('%') == std::string::npos) {
      names.push_back(rows[r].substr(2));  // a name on its own row, then its figures
      continue;
    }
    EXPECT_EQ(ColumnsOf(rows[r]), tableEnd) << rows[r] << "\n" << text;
    if (rows[r].compare(0, 27, std::string(27, ' ')) != 0) names.push_back(rows[r].substr(2, rows[r].find("  ", 2) - 2));
  }
  uselocale(old);
  freelocale(utf8);
  for (const std::string& name : {longName, wideName, shortName, std::string("R: ssh://kltest/srv")})
    EXPECT_TRUE(NameShown(names, name)) << name << "\n" << text;
}

}  // namespace
