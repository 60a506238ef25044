// One run of KL: the machine's DOS set up (drives, the private TEMP, the home directory), the
// LauncherBlock, and the loop that starts the panel program, runs each command it hands over and
// starts it again, until it asks kl to stop. Every child runs on a pty of the page's size; its
// output is folded into the page. With a terminal frontend the page is shown and the keys go to
// an attached PC program or, raw, to a host command; headless, the keys come from the machine's
// keyboard buffer and the page stays in the machine for whoever shares it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/launcher_block.h"
#include "launcher/private_temp.h"
#include "launcher/remote_drives.h"
#include "launcher/pty_child.h"
#include "pc/machine.h"

namespace pc::term {
class Frontend;
class Terminal;
}  // namespace pc::term

namespace launcher {

class Subshell;
class VtermPage;

struct SessionConfig {
  std::string DriveSpec;     // "C=/;D=/mnt:LABEL"; empty = KL_DRIVES or C: = /
  std::string HomeHostDir;   // where KLPANEL.EXE and KL's other files are
  std::string PanelProgram = "KLPANEL.EXE";
  int MaxFailedStarts = 3;   // abnormal ends in a row after which kl stops restarting
  std::string RecordCommandsFile;  // non-empty: handed-over commands are appended here, not run
  uint8_t NormalRows = 25;   // rows of text mode 3 (20..50; 0 = the terminal's height)
  std::string UserConfigDir;  // the user's own association files; empty = none
  std::string UserConfigBase;  // where UserConfigDir lies (HOME or XDG_CONFIG_HOME); must exist
  // Host commands run in one shell kept for the session (else one /bin/sh -c each).
  bool KeepShell = true;
  std::string Shell;          // the shell to keep ($SHELL); empty = the user's
};

class Session {
 public:
  Session(pc::Machine& machine, SessionConfig config);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Drives, private TEMP, home directory and LauncherBlock. False with a message.
  bool Prepare(std::string& error);
  // With a frontend the page is shown on its terminal and keys come from it.
  void UseFrontend(pc::term::Frontend* frontend, pc::term::Terminal* terminal);
  // The hand-off loop; returns kl's exit status.
  int Run();

  // Runs one command line the way a hand-off does (tests, and the loop itself).
  void RunCommandLine(std::string_view line);
  // With RecordCommandsFile set: appends the line to that file (one line each) instead.
  void RecordCommandLine(std::string_view line);

  std::optional<LauncherBlock> Block() const { return block_; }
  // Lines kl said to the user (also written into the page); main prints them at the end.
  const std::vector<std::string>& Messages() const { return messages_; }
  // What became of the remote drives while programs ran (a drive that stopped answering, and
  // answers again): main repeats them after the terminal is back, however the session ended.
  const std::vector<std::string>& RemoteNotes() const { return remoteNotes_; }

  // Makes SIGINT, SIGTERM and SIGHUP end the session in order (child stopped, terminal put back,
  // TEMP removed). Call after the terminal is open.
  static void InstallSignalHandlers();

 private:
  // One child on its pty, taken through its steps by RunChild.
  class ChildRun;
  // Runs a child on a pty of the page's size until it ends; none when it could not start.
  // panelProgram: the child is the panel program, whose hand-off shows no frame of its own.
  std::optional<ChildEnd> RunChild(const std::string& path, const std::vector<std::string>& argv,
                                   bool pcProgram, const std::string& workingDir,
                                   bool panelProgram = false);
  // The steps of Prepare: the user's own settings when their base directory is there, the drive
  // map with the remote drives mounted and the unusable local ones left out, and the DOS
  // directories of home and TEMP. False with a message.
  void UseUserConfig();
  bool SetUpDrives(std::string& error);
  bool PlaceHomeAndTemp(std::string& error);
  // The steps of Run: the screen of the first start, the session's shell beside it, the command
  // a panel program handed over, and a start that failed (said to the user; false when starting
  // the panel program again would not help).
  void FitFirstScreen();
  void StartKeptShell();
  void RunHandedCommand();
  bool SayFailedStart(const ChildEnd& end, uint8_t request, int& failures);
  // The panel program in `mode`: the one started ahead when it was started for the same, else a
  // new one.
  std::optional<ChildEnd> RunPanelProgram(uint8_t mode);
  // Starts the panel program of the next start (mode 2) ahead, to wait for its turn while the
  // command runs.
  void StartPanelAhead();
  // What a child is started with: the session's environment and the machine's descriptors, on a
  // pty of the page's size.
  ChildSetup SetupOf(const std::string& path, const std::vector<std::string>& argv,
                     const std::string& workingDir) const;
  // What the panel program in `mode` is started with.
  ChildSetup PanelSetup(uint8_t mode) const;
  // Runs a shell line in the session's shell; false when there is none to run it in (then it
  // runs with /bin/sh -c). `end` is how the command (or the shell) ended.
  bool RunInShell(const std::string& line, const std::string& cwd, std::optional<ChildEnd>& end);
  // The session's shell, started (again) when it is not running; false when there is none.
  bool EnsureShell();
  bool StartShell(bool startupFiles);
  // The active panel goes where the shell went, when a drive reaches it.
  void FollowShell(const std::string& hostDir, const std::string& cwd);
  void Say(std::string_view line);
  void WriteToPage(std::string_view codePageText);
  bool StateFileExists() const;
  std::string HostCwd() const;
  std::vector<std::string> ChildEnvironment() const;
  void ChangeDirectory(const std::string& argument);
  void StopChild(PtyChild& child);
  // One look at the remote drives from the loop while a child runs. attached: a PC program is
  // attached to the machine (waiting for a key, it waits on no drive).
  void WatchRemoteDrives(bool attached);

  pc::Machine& machine_;
  SessionConfig config_;
  pc::term::Frontend* frontend_ = nullptr;
  pc::term::Terminal* terminal_ = nullptr;
  PrivateTemp temp_;
  // Declared after temp_, so the remote drives are taken down before TEMP is removed.
  RemoteDrives remote_;
  // When the attached PC program was last seen waiting for a key.
  int64_t lastIdleMs_ = 0;
  std::string tempDos_;
  std::string homeDos_;
  std::optional<LauncherBlock> block_;
  std::vector<std::string> messages_;
  std::vector<std::string> remoteNotes_;
  std::unique_ptr<Subshell> shell_;
  // The next panel program, started ahead and waiting to begin, with what it was started with.
  std::unique_ptr<PtyChild> readyPanel_;
  ChildSetup readyPanelSetup_;
  bool noShell_ = false;  // no shell can be kept: /bin/sh -c for the rest of the session
  // The user screen as the panel program found it when it started (page, mode, cursor): put back
  // when it ends without a hand-off, which is its own job otherwise.
  struct UserScreen {
    std::array<uint8_t, pc::kScreenBufferBytes> Page{};
    std::vector<pc::CellText> Texts;  // what the page's cells show beyond their bytes
    uint16_t ModeWord = 0;
    uint8_t CursorColumn = 0, CursorRow = 0;
  };
  UserScreen userScreen_;
  // The last line a failed command left on the screen (code page); empty after a success.
  std::string lastFailure_;
  std::string LastLineOnPage() const;
  void KeepUserScreen();
  void RestoreUserScreen();
};

}  // namespace launcher
