// The session's private TEMP directory: made fresh with mode 0700 under $XDG_RUNTIME_DIR, else
// $TMPDIR, else /tmp, so two sessions never share the state file and no other user can plant a
// file or a link in it; removed with everything in it when the session ends. A session killed
// with SIGKILL cannot remove its own: each TEMP holds kl.pid (the pid and the start time of its
// kl), and the next start removes the TEMP directories of its user whose kl no longer runs.
#pragma once

#include <string>

namespace launcher {

class PrivateTemp {
 public:
  PrivateTemp() = default;
  ~PrivateTemp();
  PrivateTemp(const PrivateTemp&) = delete;
  PrivateTemp& operator=(const PrivateTemp&) = delete;

  // Makes the directory; false (with errno kept) when no base directory allows it.
  bool Create();
  // Removes the directory and what the programs left in it. Safe to call twice.
  void Remove();
  const std::string& HostPath() const { return path_; }

  // Removes, in base, the TEMP directories of ended sessions: "kl" and six characters, a real
  // directory of this user with mode 0700, holding this user's kl.pid whose process is gone (or
  // is another process now). Anything else is left alone. Returns how many were removed.
  static int RemoveStale(const std::string& base);
  // "pid starttime" of a running process (start time in clock ticks since boot), or empty.
  static std::string ProcessIdentity(int pid);

 private:
  std::string path_;
};

}  // namespace launcher
