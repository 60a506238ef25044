// The real kl, headless, with the hand-off test program as its panel program: commands handed
// over run and leave their output on the page, kl's own commands change what the next start
// finds, composed file names cannot inject, and every kind of ending is handled.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

#include "pc/dos/dos.h"
#include "tests/launcher/kl_harness.h"

namespace launcher_test {
namespace {

namespace fs = std::filesystem;

struct Fixture {
  Scratch scratch;
  std::string work = scratch.Make("work");
  std::string tmp = scratch.Make("tmp");
  KlRun kl;

  void Launch(std::vector<std::string> args = {}, std::string cwd = {},
              std::vector<std::pair<std::string, std::string>> env = {}) {
    KlRun::Setup setup;
    setup.Args = std::move(args);
    setup.Env = std::move(env);
    setup.WorkDir = cwd.empty() ? work : cwd;
    setup.TmpDir = tmp;
    kl.Launch(scratch, setup);
  }
  // The DOS path kl's programs see for a host path (drives as set up by kl).
  std::string Dos(const std::string& host) {
    return pc::dos::DosPathOf(host).value_or("?" + host);
  }
};

TEST(Handoff, CommandOutputIsOnThePageTheRestartedProgramFinds) {
  Fixture f;
  f.Launch();
  ASSERT_TRUE(f.kl.WaitStart(1));
  EXPECT_EQ(f.kl.Starts()[0].Mode, 1);
  f.kl.Line("echo hello");
  ASSERT_TRUE(f.kl.WaitStart(2)) << f.kl.PageText();
  EXPECT_EQ(f.kl.Starts()[1].Mode, 2);
  EXPECT_TRUE(f.kl.PageHas("hello")) << f.kl.PageText();
  // A command the shell does not know reports it there too (on a PATH every user can search:
  // a directory of it closed to the user makes the shell say "Permission denied" instead).
  f.kl.Line("PATH=/usr/bin:/bin no-such-command-here");
  ASSERT_TRUE(f.kl.WaitStart(3));
  EXPECT_TRUE(f.kl.PageHas("not found")) << f.kl.PageText();
  f.kl.Line("@quit");
  EXPECT_EQ(f.kl.WaitExit(), 0);
}

TEST(Handoff, DirectoryCommandsChangeWhatTheNextStartFinds) {
  Fixture f;
  std::string sub = f.scratch.Make("work/sub/deeper");
  f.Launch({}, sub);
  ASSERT_TRUE(f.kl.WaitStart(1));
  std::string deeper = f.kl.Starts()[0].Dir;
  std::string work = deeper.substr(0, deeper.rfind('\\', deeper.rfind('\\') - 1));
  struct Step {
    std::string Line;
    std::string Dir;
  } steps[] = {
      {"cd ..", work + "\\SUB"},
      {"cd ..", work},
      {"chdir SUB\\DEEPER", deeper},
      {"cd \\", "C:\\"},
      {"cd " + sub, deeper},
      {"cd no-such-dir", deeper},
  };
  size_t starts = 1;
  for (const Step& step : steps) {
    f.kl.Line(step.Line);
    ASSERT_TRUE(f.kl.WaitStart(++starts)) << step.Line;
    EXPECT_EQ(f.kl.Starts().back().Dir, step.Dir) << step.Line;
  }
  EXPECT_TRUE(f.kl.PageHas("Invalid directory")) << f.kl.PageText();
  f.kl.Line("cd");
  ASSERT_TRUE(f.kl.WaitStart(++starts));
  EXPECT_TRUE(f.kl.PageHas(deeper)) << f.kl.PageText();
  f.kl.Line("cd Q:");
  ASSERT_TRUE(f.kl.WaitStart(++starts));
  EXPECT_TRUE(f.kl.PageHas("Invalid drive")) << f.kl.PageText();
  f.kl.Line("@quit");
  EXPECT_EQ(f.kl.WaitExit(), 0);
}

// Some other user whose home directory this user can enter (root's /root is closed to others).
std::optional<std::pair<std::string, std::string>> OtherUserWithAHomeToEnter() {
  const std::string self = getpwuid(geteuid()) ? getpwuid(geteuid())->pw_name : "";
  std::optional<std::pair<std::string, std::string>> found;
  setpwent();
  while (passwd* pw = getpwent()) {
    const std::string home = pw->pw_dir ? pw->pw_dir : "";
    if (pw->pw_name == self || home.size() < 2 || home[0] != '/') continue;
    std::error_code ec;
    if (fs::is_directory(home, ec) && fs::canonical(home, ec) == home &&
        access(home.c_str(), X_OK) == 0) {
      found.emplace(pw->pw_name, home);
      break;
    }
  }
  endpwent();
  return found;
}

TEST(Handoff, TildeMeansAHomeDirectoryOnly) {
  const auto other = OtherUserWithAHomeToEnter();
  ASSERT_TRUE(other) << "no user in the password database has a home directory to enter";
  Fixture f;
  std::string home = f.scratch.Make("h");
  std::string inHome = f.scratch.Make("h/in");
  f.scratch.Make("hx");  // what "~x" must not reach by gluing x to $HOME
  f.Launch({}, {}, {{"HOME", home}});
  ASSERT_TRUE(f.kl.WaitStart(1));
  struct Step {
    std::string Line;
    std::string Dir;
  } steps[] = {
      {"cd ~/in", f.Dos(inHome)},
      {"cd ~", f.Dos(home)},
      {"cd ~x", f.Dos(home)},  // no user x: the directory stays
      {"cd ~" + other->first, f.Dos(other->second)},
  };
  size_t starts = 1;
  for (const Step& step : steps) {
    f.kl.Line(step.Line);
    ASSERT_TRUE(f.kl.WaitStart(++starts)) << step.Line;
    EXPECT_EQ(f.kl.Starts().back().Dir, step.Dir) << step.Line;
  }
  EXPECT_TRUE(f.kl.PageHas("Invalid directory")) << f.kl.PageText();
  f.kl.Line("@quit");
  EXPECT_EQ(f.kl.WaitExit(), 0);
}

TEST(Handoff, CommandsRunInTheDirectoryTheProgramLeftAndSeeNewFiles) {
  Fixture f;
  f.scratch.Make("work/sub");
  f.Launch();
  ASSERT_TRUE(f.kl.WaitStart(1));
  f.kl.Line("@cd SUB");
  f.kl.Line("touch fresh.txt");
  ASSERT_TRUE(f.kl.WaitStart(2));
  EXPECT_TRUE(fs::exists(f.work + "/sub/fresh.txt"));
  // A name made by the last command is found by the next one.
  f.kl.Line("ls -l FRESH.TXT");
  ASSERT_TRUE(f.kl.WaitStart(3));
  EXPECT_TRUE(f.kl.PageHas(" fresh.txt")) << f.kl.PageText();
  f.kl.Line("@quit");
  EXPECT_EQ(f.kl.WaitExit(), 0);
}

// The names the program logged with @ls since the log's `from`-th character.
std::string Listed(const KlRun& kl, size_t from = 0) {
  std::ifstream in(kl.LogPath());
  std::string text((std::istreambuf_iterator<char>(in)), {});
  return from < text.size() ? text.substr(from) : std::string();
}

TEST(Handoff, TheLauncherAndTheRestartedProgramAgreeOnAliases) {
  Fixture f;
  std::ofstream(f.work + "/Report b.txt") << "bee\n";
  f.Launch();
  ASSERT_TRUE(f.kl.WaitStart(1));
  f.kl.Line("@ls");
  // A name that sorts first is made by a command; the restarted program is the first to list it.
  f.kl.Line("touch 'Report a.txt'");
  ASSERT_TRUE(f.kl.WaitStart(2));
  size_t mark = Listed(f.kl).size();
  f.kl.Line("@ls");
  f.kl.Line("cat REPORT~1.TXT REPORT~2.TXT");
  ASSERT_TRUE(f.kl.WaitStart(3));
  EXPECT_NE(Listed(f.kl).find("ls REPORT~1.TXT=Report b.txt"), std::string::npos) << Listed(f.kl);
  EXPECT_NE(Listed(f.kl, mark).find("ls REPORT~1.TXT=Report b.txt"), std::string::npos) << Listed(f.kl);
  EXPECT_NE(Listed(f.kl, mark).find("ls REPORT~2.TXT=Report a.txt"), std::string::npos) << Listed(f.kl);
  EXPECT_TRUE(f.kl.PageHas("bee")) << f.kl.PageText();
  // The other way round: kl is the first to name a new file, and the next start agrees.
  f.kl.Line("echo zero > 'Report 0.txt'");
  ASSERT_TRUE(f.kl.WaitStart(4));
  f.kl.Line("cat REPORT~3.TXT");
  ASSERT_TRUE(f.kl.WaitStart(5));
  EXPECT_TRUE(f.kl.PageHas("zero")) << f.kl.PageText();
  mark = Listed(f.kl).size();
  f.kl.Line("@ls");
  f.kl.Line("@quit");
  EXPECT_EQ(f.kl.WaitExit(), 0);
  EXPECT_NE(Listed(f.kl, mark).find("ls REPORT~3.TXT=Report 0.txt"), std::string::npos) << Listed(f.kl);
}

TEST(Handoff, TheAliasOfAVanishedNameNeverReachesAFileSpeltLikeIt) {
  Fixture f;
  std::ofstream(f.work + "/Report b.txt") << "bee\n";
  f.Launch();
  ASSERT_TRUE(f.kl.WaitStart(1));
  f.kl.Line("@ls");
  f.kl.Line("rm REPORT~1.TXT");
  ASSERT_TRUE(f.kl.WaitStart(2));
  ASSERT_FALSE(fs::exists(f.work + "/Report b.txt"));
  // A host file spelt like the alias: DOS gives it an alias of its own.
  std::ofstream(f.work + "/REPORT~1.TXT") << "other\n";
  f.kl.Line("cat REPORT~1.TXT");
  ASSERT_TRUE(f.kl.WaitStart(3));
  EXPECT_FALSE(f.kl.PageHas("other")) << f.kl.PageText();
  EXPECT_TRUE(f.kl.PageHas("Report b.txt")) << f.kl.PageText();  // cat's complaint names it
  f.kl.Line("@quit");
  EXPECT_EQ(f.kl.WaitExit(), 0);
}

TEST(Handoff, NothingRunsWhenTheCurrentDirectoryIsGone) {
  Fixture f;
  f.scratch.Make("work/sub");
  f.Launch();
  ASSERT_TRUE(f.kl.WaitStart(1));
  f.kl.Line("@cd SUB");
  f.kl.Line("true");
  ASSERT_TRUE(f.kl.WaitStart(2));
  fs::remove(f.work + "/sub");
  // Run anywhere else (kl's own directory), this would act on files the user does not see.
  f.kl.Line("touch planted");
  ASSERT_TRUE(f.kl.WaitStart(3));
  EXPECT_TRUE(f.kl.PageHas("was not run")) << f.kl.PageText();
  EXPECT_FALSE(fs::exists(f.work + "/planted"));
  EXPECT_FALSE(fs::exists("/planted"));
  f.kl.Line("@quit");
  EXPECT_EQ(f.kl.WaitExit(), 0);
}

TEST(Handoff, ComposedFileNamesAreOneArgumentAndNeverOptions) {
  Fixture f;
  std::ofstream(f.work + "/x;touch pwned") << "inside\n";
  std::ofstream(f.work + "/-n") << "dash file\n";
  f.Launch();
  ASSERT_TRUE(f.kl.WaitStart(1));
  std::map<std::string, std::string> alias;
  for (const pc::dos::NameEntry& e : pc::dos::DosNamesOf({"-n", "x;touch pwned"}))
    alias[e.HostName] = e.DosName;
  ASSERT_TRUE(alias["x;touch pwned"].find(';') == std::string::npos);
  f.kl.Line("printf [%s] " + alias["x;touch pwned"]);
  ASSERT_TRUE(f.kl.WaitStart(2));
  EXPECT_TRUE(f.kl.PageHas("[x;touch pwned]")) << f.kl.PageText();
  // Without ./ this would be cat's option -n, waiting for input that never comes.
  f.kl.Line("cat " + alias["-n"]);
  ASSERT_TRUE(f.kl.WaitStart(3));
  EXPECT_TRUE(f.kl.PageHas("dash file")) << f.kl.PageText();
  f.kl.Line("@quit");
  EXPECT_EQ(f.kl.WaitExit(), 0);
  EXPECT_FALSE(fs::exists(f.work + "/pwned"));
  EXPECT_FALSE(fs::exists(f.scratch.Path() + "/pwned"));
}

TEST(Handoff, LongCommandRunsAndTheHomeDirectoryIsBack) {
  Fixture f;
  f.Launch();
  ASSERT_TRUE(f.kl.WaitStart(1));
  std::string home = f.kl.Starts()[0].Home;
  EXPECT_EQ(home, f.Dos(fs::canonical(f.scratch.Path() + "/home").string()) + "\\");
  f.kl.Line("@pad touch long-ran");
  ASSERT_TRUE(f.kl.WaitStart(2));
  EXPECT_TRUE(fs::exists(f.work + "/long-ran"));
  EXPECT_EQ(f.kl.Starts()[1].Home, home);
  f.kl.Line("@quit");
  EXPECT_EQ(f.kl.WaitExit(), 0);
}

TEST(Handoff, HostCommandsGetTheKeysAndCannotBeSuspended) {
  Fixture f;
  f.Launch({"--no-subshell"});
  ASSERT_TRUE(f.kl.WaitStart(1));
  // The keys after the line wait in the keyboard buffer and reach the command's pty; without
  // a shell to continue it, Ctrl-Z arrives as a byte instead of stopping the command for good.
  f.kl.Line("head -c 3 | od -An -c");
  f.kl.Key(0x1E61);  // a
  f.kl.Key(0x2C1A);  // Ctrl-Z
  f.kl.Key(0x1C0D);
  ASSERT_TRUE(f.kl.WaitStart(2)) << f.kl.PageText();
  EXPECT_TRUE(f.kl.PageHas("a 032  \\n")) << f.kl.PageText();
  f.kl.Line("@quit");
  EXPECT_EQ(f.kl.WaitExit(), 0);
}

TEST(Handoff, PcProgramsRunAttachedToTheMachine) {
  Fixture f;
  fs::copy_file(KL_TEST_HANDOFF_PROGRAM, f.work + "/tool.exe");
  f.Launch();
  ASSERT_TRUE(f.kl.WaitStart(1));
  f.kl.Line("TOOL.EXE 7 40960 0");  // a block in empty memory
  ASSERT_TRUE(f.kl.WaitStart(2));  // the tool logs its start and waits for keys
  EXPECT_EQ(f.kl.Starts()[1].Mode, 7);
  f.kl.Line("@exit 4");
  ASSERT_TRUE(f.kl.WaitStart(3));
  EXPECT_EQ(f.kl.Starts()[2].Mode, 2);
  // Started by a shell command, the program attaches too, and from then on the keys are its.
  f.kl.Line("true && ./tool.exe 8 40960 0");
  ASSERT_TRUE(f.kl.WaitStart(4));
  EXPECT_EQ(f.kl.Starts()[3].Mode, 8);
  f.kl.Line("@exit 0");
  ASSERT_TRUE(f.kl.WaitStart(5));
  f.kl.Line("@quit");
  EXPECT_EQ(f.kl.WaitExit(), 0);
}

TEST(Handoff, ScriptsNamedLikeProgramsGetTheirKeysFromThePty) {
  Fixture f;
  // SYSINFO.EXE is such a script: it waits for a key that must reach it.
  {
    std::ofstream script(f.work + "/ask.exe");
    script << "#!/bin/sh\nread answer\necho \"answer=$answer\"\n";
  }
  fs::permissions(f.work + "/ask.exe", fs::perms::owner_all);
  f.Launch();
  ASSERT_TRUE(f.kl.WaitStart(1));
  f.kl.Line("ASK.EXE");
  f.kl.Line("yes");
  ASSERT_TRUE(f.kl.WaitStart(2)) << f.kl.PageText();
  EXPECT_TRUE(f.kl.PageHas("answer=yes")) << f.kl.PageText();
  f.kl.Line("@quit");
  EXPECT_EQ(f.kl.WaitExit(), 0);
}

TEST(Handoff, MemoryOfAnEndedProgramIsGivenBackEvenAfterACrash) {
  Fixture f;
  f.Launch();
  ASSERT_TRUE(f.kl.WaitStart(1));
  const uint16_t freeAtStart = pc::dos::LargestFreeBlock();
  f.kl.Line("@state");
  f.kl.Line("@alloc 2000");
  f.kl.Line("@abort");  // crashes with its block taken; the state file makes kl start again
  ASSERT_TRUE(f.kl.WaitStart(2)) << f.kl.PageText();
  EXPECT_EQ(pc::dos::LargestFreeBlock(), freeAtStart);
  f.kl.Line("@alloc 100");
  f.kl.Line("echo done");  // a normal hand-off: the block goes back too
  ASSERT_TRUE(f.kl.WaitStart(3)) << f.kl.PageText();
  EXPECT_EQ(pc::dos::LargestFreeBlock(), freeAtStart);
  f.kl.Line("@quit");
  EXPECT_EQ(f.kl.WaitExit(), 0);
}

TEST(Handoff, UnmappedHomeAndTempGetDrivesFromZDown) {
  Fixture f;
  f.Launch({"--drive", "C=" + f.work});
  ASSERT_TRUE(f.kl.WaitStart(1));
  Start start = f.kl.Starts()[0];
  EXPECT_EQ(start.Home, "Z:\\");
  EXPECT_EQ(start.Temp, "Y:\\");
  EXPECT_EQ(start.Dir, "C:\\");
  // The state file lands in the private TEMP through that drive.
  f.kl.Line("@state");
  f.kl.Line("@quit");
  EXPECT_EQ(f.kl.WaitExit(), 0);
}

// A home directory so deep that the commands composed from it would not fit gets a drive letter
// of its own; a shallow one keeps the path a drive gives it.
TEST(Handoff, ADeepHomeDirectoryGetsALetterOfItsOwn) {
  struct Case {
    int levels;
    bool ownLetter;
  } cases[] = {{2, false}, {24, true}};
  for (const Case& c : cases) {
    Fixture f;
    std::string home = f.work;
    for (int i = 0; i < c.levels; ++i) home += "/deepdir" + std::to_string(i % 10);
    fs::create_directories(home);
    fs::create_symlink(KL_TEST_HANDOFF_PROGRAM, home + "/KLPANEL.EXE");
    KlRun::Setup setup;
    setup.WorkDir = f.work;
    setup.TmpDir = f.tmp;
    setup.HomeDir = home;
    setup.Args = {"--drive", "C=" + f.work};
    f.kl.Launch(f.scratch, setup);
    ASSERT_TRUE(f.kl.WaitStart(1)) << c.levels;
    const std::string dosHome = f.kl.Starts()[0].Home;
    if (c.ownLetter) {
      EXPECT_EQ(dosHome, "Z:\\") << c.levels;
    } else {
      EXPECT_EQ(dosHome.rfind("C:\\DEEPDIR0\\", 0), 0u) << dosHome;
    }
    EXPECT_LE(dosHome.size() + 12 + 1 + 60, 255u) << dosHome;
    f.kl.Line("@quit");
    EXPECT_EQ(f.kl.WaitExit(), 0);
  }
}

// Every abnormal end but 255 starts the program again: in mode 2 when it left its state file, in
// mode 1 (as at the start) when it ended before writing one.
// The panel program kl started ahead for the next start: a child of kl that waits for its start
// signal (it is not the one attached, nor a zombie); 0 when there is none within two seconds.
int WaitingPanelProgram(const KlRun& kl) {
  for (int tries = 0; tries < 200; ++tries, usleep(10000)) {
    const int attached = kl.Starts().empty() ? 0 : kl.Starts().back().Pid;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename();
      if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      std::getline(stat, line);
      const size_t close = line.rfind(')');
      if (close == std::string::npos) continue;
      char state = 0;
      int ppid = 0;
      if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) != 2) continue;
      if (ppid != kl.Pid() || state == 'Z' || std::stoi(name) == attached) continue;
      std::ifstream environ(entry.path() / "environ");
      const std::string env(std::istreambuf_iterator<char>(environ), {});
      if (env.find("KL_START_SIGNAL_FD=") != std::string::npos) return std::stoi(name);
    }
  }
  return 0;
}

TEST(Handoff, TheNextPanelProgramWaitsAheadAndBeginsWhereTheCommandLeft) {
  Fixture f;
  fs::create_directory(f.work + "/sub");
  f.Launch();
  ASSERT_TRUE(f.kl.WaitStart(1));
  // Started while the first one waits for a key; it begins after the command, where it left.
  const int ahead = WaitingPanelProgram(f.kl);
  ASSERT_GT(ahead, 0);
  f.kl.Line("cd sub");
  ASSERT_TRUE(f.kl.WaitStart(2));
  EXPECT_EQ(f.kl.Starts()[1].Pid, ahead);
  EXPECT_EQ(f.kl.Starts()[1].Mode, 2);
  EXPECT_EQ(f.kl.Starts()[1].Cwd, fs::canonical(f.work + "/sub").string());
  // One that ended while it waited is no crash of the panels: a new one starts instead.
  const int next = WaitingPanelProgram(f.kl);
  ASSERT_GT(next, 0);
  ASSERT_NE(next, ahead);
  ASSERT_EQ(kill(next, SIGKILL), 0);
  // SIGKILL takes a moment to end a process on a loaded machine: the command goes once it has
  // ended (a zombie until kl looks), else kl may still find it waiting and hand over to it.
  for (int i = 0; i < 500; ++i, usleep(10000)) {
    std::ifstream stat("/proc/" + std::to_string(next) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) break;
    const size_t close = line.rfind(')');
    if (close != std::string::npos && line.compare(close, 4, ") Z ") == 0) break;
  }
  f.kl.Line("echo after-the-kill");
  ASSERT_TRUE(f.kl.WaitStart(3)) << f.kl.PageText();
  EXPECT_NE(f.kl.Starts()[2].Pid, next);
  EXPECT_EQ(f.kl.Starts()[2].Mode, 2);
  EXPECT_TRUE(f.kl.PageHas("after-the-kill")) << f.kl.PageText();
  EXPECT_FALSE(f.kl.PageHas("killed by signal")) << f.kl.PageText();
  // The one waiting when kl ends goes with it.
  const int last = WaitingPanelProgram(f.kl);
  ASSERT_GT(last, 0);
  f.kl.Line("@quit");
  EXPECT_EQ(f.kl.WaitExit(), 0);
  EXPECT_NE(kill(last, 0), 0);
}

TEST(Handoff, AbnormalEndsAreReportedAndRestart) {
  struct Case {
    std::vector<std::string> Lines;
    const char* Message;
    int RestartMode;  // 0: kl ends
  } cases[] = {
      {{"@exit 3"}, "KLPANEL.EXE ended with exit code 3", 1},
      {{"@abort"}, "KLPANEL.EXE was killed by signal 6", 1},
      {{"@state", "@exit 3"}, "KLPANEL.EXE ended with exit code 3", 2},
      {{"@state", "@abort"}, "KLPANEL.EXE was killed by signal 6", 2},
      {{"@state", "@exit 0"}, "without saying what to do", 2},
      {{"@state", "@exit 255"}, "KLPANEL.EXE ended with exit code 255", 0},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.Launch();
    ASSERT_TRUE(f.kl.WaitStart(1));
    for (const std::string& line : c.Lines) f.kl.Line(line);
    if (c.RestartMode) {
      ASSERT_TRUE(f.kl.WaitStart(2)) << c.Message;
      EXPECT_EQ(f.kl.Starts()[1].Mode, c.RestartMode) << c.Message;
      EXPECT_TRUE(f.kl.PageHas(c.Message)) << f.kl.PageText();
      f.kl.Line("@quit");
      EXPECT_EQ(f.kl.WaitExit(), 0);
    } else {
      EXPECT_EQ(f.kl.WaitExit(), 1) << c.Message;
      EXPECT_TRUE(f.kl.PageHas(c.Message)) << f.kl.PageText();
      EXPECT_EQ(f.kl.Starts().size(), 1u);
    }
  }
}

// A panel program that ends without a hand-off leaves its panels on the page: kl puts the user
// screen it found back before its notice, so the earlier output and the notice are both there.
TEST(Handoff, AfterACrashTheNoticeStandsUnderTheEarlierOutput) {
  Fixture f;
  f.Launch();
  ASSERT_TRUE(f.kl.WaitStart(1));
  f.kl.Line("echo EARLIER-OUTPUT");
  ASSERT_TRUE(f.kl.WaitStart(2));
  for (const char* line : {"@state", "@draw PANELS ", "@abort"}) f.kl.Line(line);
  ASSERT_TRUE(f.kl.WaitStart(3));
  const std::string page = f.kl.PageText();
  EXPECT_NE(page.find("EARLIER-OUTPUT"), std::string::npos) << page;
  EXPECT_NE(page.find("KLPANEL.EXE was killed by signal 6"), std::string::npos) << page;
  EXPECT_EQ(page.find("PANELS"), std::string::npos) << page;
  EXPECT_LT(page.find("EARLIER-OUTPUT"), page.find("was killed")) << page;
  f.kl.Line("@quit");
  EXPECT_EQ(f.kl.WaitExit(), 0);
}

// With a state file or without one (crashing before it writes it).
TEST(Handoff, StartsThatKeepFailingStop) {
  for (const bool state : {true, false}) {
    Fixture f;
    f.Launch();
    ASSERT_TRUE(f.kl.WaitStart(1));
    if (state) f.kl.Line("@state");
    for (int i = 1; i <= 3; ++i) {
      ASSERT_TRUE(f.kl.WaitStart(i));
      f.kl.Line("@abort");
    }
    EXPECT_EQ(f.kl.WaitExit(), 1);
    EXPECT_TRUE(f.kl.PageHas("3 times in a row")) << f.kl.PageText();
    EXPECT_EQ(f.kl.Starts().size(), 3u);
  }
}

TEST(Session, TwoSessionsHavePrivateTempsThatGoAway) {
  Fixture a;
  KlRun second;
  a.Launch();
  Scratch otherScratch;
  KlRun::Setup setup;
  setup.WorkDir = a.work;
  setup.TmpDir = a.tmp;
  second.Launch(otherScratch, setup);
  pc::SetCurrentMachine(&a.kl.Machine());
  ASSERT_TRUE(a.kl.WaitStart(1));
  pc::SetCurrentMachine(&second.Machine());
  ASSERT_TRUE(second.WaitStart(1));
  std::vector<std::string> temps = SessionTemps(a.tmp);
  ASSERT_EQ(temps.size(), 2u);
  EXPECT_NE(a.kl.Starts()[0].Temp, second.Starts()[0].Temp);
  for (const std::string& dir : temps) {
    struct stat st {};
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
  }
  std::ofstream(temps[0] + "/left-behind") << "x";
  second.Line("@quit");
  EXPECT_EQ(second.WaitExit(), 0);
  EXPECT_EQ(SessionTemps(a.tmp).size(), 1u);
  pc::SetCurrentMachine(&a.kl.Machine());
  a.kl.Line("@quit");
  EXPECT_EQ(a.kl.WaitExit(), 0);
  EXPECT_TRUE(SessionTemps(a.tmp).empty());
}

TEST(Session, TerminationSignalEndsTheSessionInOrder) {
  Fixture f;
  f.Launch();
  ASSERT_TRUE(f.kl.WaitStart(1));
  ASSERT_EQ(SessionTemps(f.tmp).size(), 1u);
  kill(f.kl.Pid(), SIGTERM);
  EXPECT_EQ(f.kl.WaitExit(), 128 + SIGTERM);
  EXPECT_TRUE(SessionTemps(f.tmp).empty());
}

}  // namespace
}  // namespace launcher_test
