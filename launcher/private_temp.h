// The session's private TEMP directory: made fresh with mode 0700 under $XDG_RUNTIME_DIR, else
// $TMPDIR, else /tmp, so two sessions never share the state file and no other user can plant a
// file or a link in it; removed with everything in it when the session ends.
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

 private:
  std::string path_;
};

}  // namespace launcher
