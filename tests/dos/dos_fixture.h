// A fresh machine and DOS for each test, with a temporary host directory mapped as drive D:
// (label FIXTURE) and made current, and helpers to build fixture trees and to run a case as an
// unprivileged user in a child process.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "pc/codepage.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"

namespace kl_dos_test {

inline std::string MakeTempDir() {
  char tmpl[] = "/tmp/kl_dos_XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (!dir) std::abort();
  char real[4096];
  if (!realpath(dir, real)) std::abort();
  return real;
}

// Code-page text of a UTF-8 literal, for readable expectations.
inline std::string Cp(std::string_view utf8) { return pc::Utf8ToCodePage(utf8).value_or("?"); }

// DOS name -> host path of every entry a listing of dosDir shows (volume label left out).
inline std::map<std::string, std::string> Listing(const std::string& dosDir) {
  std::map<std::string, std::string> out;
  pc::dos::FindRecord rec;
  for (pc::dos::Error e = pc::dos::FindFirst(dosDir + "\\*.*", 0x37, rec); e == pc::dos::Error::None;
       e = pc::dos::FindNext(rec)) {
    if (rec.Name == "." || rec.Name == "..") continue;
    out[rec.Name] = pc::dos::ExistingHostPath(dosDir + "\\" + rec.Name).value_or("");
  }
  return out;
}

class DosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_ = pc::Machine::CreatePrivate();
    pc::SetCurrentMachine(machine_.get());
    pc::dos::ResetProcessState();
    root_ = MakeTempDir();
    ASSERT_TRUE(pc::dos::InitDrives("D=" + root_ + ":FIXTURE"));
    pc::dos::SelectDrive(3);
    ASSERT_EQ(pc::dos::CurrentDrive(), 3);
  }
  void TearDown() override {
    pc::dos::ResetProcessState();
    std::error_code ec;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(root_, ec);
    pc::SetCurrentMachine(nullptr);
  }

  std::string Host(std::string_view rel) const { return root_ + "/" + std::string(rel); }
  void WriteFile(std::string_view rel, std::string_view content = "hello") const {
    std::ofstream(Host(rel), std::ios::binary) << content;
  }
  void MakeDir(std::string_view rel) const { ASSERT_EQ(mkdir(Host(rel).c_str(), 0755), 0) << rel; }
  std::string ReadHost(std::string_view rel) const {
    std::ifstream in(Host(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Runs body in a child process as user and group 65534, on files this (root) process made;
  // returns its exit code, or -1 when that is impossible (not root, or the drop failed): the
  // caller skips then.
  int AsUnprivileged(const std::function<int()>& body) const {
    if (geteuid() != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(255);
      _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) return -2;
    return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
  }
  // Runs body in a child process (limits set there stay there); returns its exit code.
  static int InChild(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
  }
  // Lets the unprivileged user reach the fixture.
  void OpenFixtureToOthers() const { chmod(root_.c_str(), 0755); }

  std::unique_ptr<pc::Machine> machine_;
  std::string root_;
};

}  // namespace kl_dos_test
