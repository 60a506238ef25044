// The command interpreter's decisions: kl's own commands, PC programs, and the shell line with
// names replaced by quoted host paths, over a resolver that knows a few names.
#include "launcher/command_line.h"

#include <gtest/gtest.h>

#include <map>

#include "pc/codepage.h"

namespace launcher {
namespace {

// DOS word (upper case) -> host object, in a current directory /w.
std::optional<ResolvedName> Resolve(std::string_view word) {
  static const std::map<std::string, ResolvedName> names = {
      {"X_TOUC~1", {"/w/x;touch pwned", false, false}},
      {"-RF", {"/w/-rf", false, false}},
      {"README.TXT", {"/w/ReadMe.txt", false, false}},
      {"RUN.SH", {"/w/run.sh", false, true}},
      {"SUB", {"/w/sub", true, true}},
      {"SUB\\A~1.TXT", {"/w/sub/a b.txt", false, false}},
      {"C:\\ETC\\PASSWD", {"/etc/passwd", false, false}},
      {"TOOL.EXE", {"/w/tool.exe", false, true}},
      {"DATA.EXE", {"/w/data.exe", false, false}},
      {"IT'S", {"/w/it's", false, false}},
      {"MAKE.BAT", {"/w/make.bat", false, false}},
      {"RUN.BAT", {"/w/run.bat", false, true}},
      {"LS", {"/w/ls", false, true}},
      {"NOTES.SH", {"/w/notes.sh", false, false}},
      {"DOLLAR~1", {"/w/$(touch pwned)", false, false}},
  };
  std::string key;
  for (char c : word) key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto it = names.find(key);
  if (it == names.end()) return std::nullopt;
  return it->second;
}

Command Interpret(std::string_view line) { return InterpretCommand(line, Resolve, "/w"); }

TEST(CommandLine, ShellLinesReplaceNamedFilesAndKeepTheRest) {
  struct Case {
    const char* Line;
    const char* Shell;
  } cases[] = {
      {"cat X_TOUC~1", "cat 'x;touch pwned'"},
      {"rm -RF", "rm ./-rf"},
      {"rm -rf *.tmp", "rm ./-rf *.tmp"},
      {"type readme.txt | grep x > out.txt", "type ReadMe.txt | grep x > out.txt"},
      {"RUN.SH arg", "./run.sh arg"},
      {"ls | RUN.SH", "ls | ./run.sh"},
      {"ls SUB", "ls sub"},
      {"cat SUB\\A~1.TXT", "cat '/w/sub/a b.txt'"},
      {"wc C:\\ETC\\PASSWD", "wc /etc/passwd"},
      {"echo $HOME 'a  b'  \"c\"", "echo $HOME 'a  b'  \"c\""},
      // Inside quotes typed around it, a name stays as typed: its quoted host form would end
      // the user's quotes (or be expanded within double ones).
      {"echo \"a DOLLAR~1 b\"", "echo \"a DOLLAR~1 b\""},
      {"echo 'a DOLLAR~1 b'", "echo 'a DOLLAR~1 b'"},
      {"echo \"it's\" DOLLAR~1 'x\"y' DOLLAR~1", "echo \"it's\" '$(touch pwned)' 'x\"y' '$(touch pwned)'"},
      {"echo \\\" DOLLAR~1", "echo \\\" '$(touch pwned)'"},
      {"cat IT'S", "cat IT'S"},
      {"  ls  -l  ", "ls  -l"},
      {"ls . ..", "ls . .."},
      // A named file in command position is that file, never a program of the same name on
      // PATH; one that may not be run says so itself.
      {"DATA.EXE x", "./data.exe x"},
      {"NOTES.SH", "./notes.sh"},
      {"MAKE.BAT all", "/bin/sh /w/make.bat all"},
      {"RUN.BAT", "./run.bat"},
      {"cat MAKE.BAT", "cat make.bat"},
      // An executable called "ls" in the current directory never replaces the command "ls";
      // as an argument it is still the file.
      {"ls -l", "ls -l"},
      {"cat x | ls", "cat x | ls"},
      {"file ls", "file ls"},
      // Names typed against shell operators are found all the same.
      {"cat X_TOUC~1;echo x", "cat 'x;touch pwned';echo x"},
      {"cat README.TXT>/dev/null&&RUN.SH", "cat ReadMe.txt>/dev/null&&./run.sh"},
      {"(cat README.TXT)|wc", "(cat ReadMe.txt)|wc"},
      {"echo 'a;README.TXT'", "echo 'a;README.TXT'"},
      {"ls 2>&1", "ls 2>&1"},
  };
  for (const Case& c : cases) {
    Command command = Interpret(c.Line);
    EXPECT_EQ(command.Kind, CommandKind::Shell) << c.Line;
    EXPECT_EQ(command.ShellLine, c.Shell) << c.Line;
  }
  // Typed code-page letters reach the shell as UTF-8.
  EXPECT_EQ(Interpret("echo \x9f\xa0").ShellLine, "echo " + pc::CodePageToUtf8("\x9f\xa0"));
}

TEST(CommandLine, BuiltinCommands) {
  struct Case {
    const char* Line;
    CommandKind Kind;
    const char* Argument;
  } cases[] = {
      {"", CommandKind::Empty, ""},
      {"   ", CommandKind::Empty, ""},
      {"cd", CommandKind::ShowDirectory, ""},
      {"CD  ", CommandKind::ShowDirectory, ""},
      {"cd ..", CommandKind::ChangeDirectory, ".."},
      {"cd..", CommandKind::ChangeDirectory, ".."},
      {"cd\\", CommandKind::ChangeDirectory, "\\"},
      {"chdir D:\\WORK", CommandKind::ChangeDirectory, "D:\\WORK"},
      {"cd /tmp", CommandKind::ChangeDirectory, "/tmp"},
      {"cd \"/tmp/a b\"", CommandKind::ChangeDirectory, "/tmp/a b"},
      {"d:", CommandKind::SelectDrive, "D"},
      {"Z:", CommandKind::SelectDrive, "Z"},
  };
  for (const Case& c : cases) {
    Command command = Interpret(c.Line);
    EXPECT_EQ(command.Kind, c.Kind) << c.Line;
    EXPECT_EQ(command.Argument, c.Argument) << c.Line;
  }
}

TEST(CommandLine, WhatIsNotABuiltinGoesToTheShell) {
  for (const char* line : {"cdrecord x", "cd /tmp && ls", "cd $HOME", "d:x", "chdirx"}) {
    EXPECT_EQ(Interpret(line).Kind, CommandKind::Shell) << line;
  }
}

TEST(CommandLine, ExecutableProgramFilesRunAsPcPrograms) {
  Command command = Interpret("tool.exe A~1.TXT  /x");
  ASSERT_EQ(command.Kind, CommandKind::PcProgram);
  EXPECT_EQ(command.ProgramHostPath, "/w/tool.exe");
  EXPECT_EQ(command.Args, (std::vector<std::string>{"tool.exe", "A~1.TXT", "/x"}));
  // Not executable, or not there: the shell reports it.
  EXPECT_EQ(Interpret("DATA.EXE").Kind, CommandKind::Shell);
  EXPECT_EQ(Interpret("NONE.COM").Kind, CommandKind::Shell);
}

TEST(CommandLine, ShellQuoteKeepsAnyNameOneWord) {
  struct Case {
    const char* Text;
    const char* Quoted;
  } cases[] = {
      {"plain-name.txt", "plain-name.txt"},
      {"/a/b_c", "/a/b_c"},
      {"a b", "'a b'"},
      {"x;touch pwned", "'x;touch pwned'"},
      {"it's", "'it'\\''s'"},
      {"$(rm -rf ~)", "'$(rm -rf ~)'"},
      {"", "''"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShellQuote(c.Text), c.Quoted) << c.Text;
}

}  // namespace
}  // namespace launcher
