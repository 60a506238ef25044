// Watching a mounted remote drive, so a server that stops answering never holds its callers for
// minutes. While a program is busy, a thread of the watch asks the drive's file system for
// its figures (statfs always reaches the engine, which asks the server) every two seconds. No
// answer for kSilentMs (questions that fail, as an engine's do while it tries to connect again,
// and made-up figures where there were real ones, as rclone's while it cannot reach its server,
// are no answer) means the server is silent: the engine is killed,
// and with it the FUSE connection, so the kernel fails every call waiting on the mount, and
// every later one, at once (the programs show their error windows and take keys again). The
// same thread then mounts the drive again at its other mount point, attempt after attempt,
// until the server answers; the session then points the drive letter there.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace launcher {

// An engine serving one mount point.
struct EngineRun {
  pid_t Pid = -1;  // leads its own process group
  std::string MountPoint;
};

class DriveWatch {
 public:
  // How long the drive may go without answering a question before its engine is ended.
  static constexpr int64_t kSilentMs = 10000;
  // How often the drive is asked while a program is busy.
  static constexpr int64_t kProbeEveryMs = 2000;
  // How long to wait between two attempts to mount the drive again.
  static constexpr int64_t kRetryMs = 2000;

  // mount: starts an engine at a mount point and waits until it serves it; nullopt when it could
  // not (or cancel became true meanwhile).
  using MountFn = std::function<std::optional<EngineRun>(const std::string& mountPoint,
                                                         const std::atomic<bool>& cancel)>;
  DriveWatch(EngineRun first, std::string spareMountPoint, MountFn mount);
  ~DriveWatch();
  DriveWatch(const DriveWatch&) = delete;
  DriveWatch& operator=(const DriveWatch&) = delete;

  struct Event {
    enum Kind { None, Silent, Back } What = None;
    std::string MountPoint;     // Back: where the drive is served now
    std::string OldMountPoint;  // Back: the dead mount to take down
  };
  // Called often from the session's loop. busy: a program has been working (or waiting on a
  // call) for a while, so the drive is asked. Silent: the engine was just ended. Back: a new
  // engine serves the drive at MountPoint.
  Event Check(bool busy);

  // The engine serving the drive (or the dead one, while none does).
  EngineRun Current() const;
  // True while the current engine was not ended by the watch.
  bool Serving() const;
  // No more questions or attempts from now on (an attempt under way is given up).
  void Stop();
  // Waits for the threads to end. A question to a silent drive returns only once its engine has
  // ended: Stop, end the engine, then Join.
  void Join();

 private:
  enum class State { Serving, Remounting, Fresh };
  // The watch: when to ask, the end of a silent engine, the attempts to mount again.
  void Run();
  // The questions, one at a time (a question to a silent drive does not return).
  void Ask();
  static int64_t NowMs();

  MountFn mount_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  State state_ = State::Serving;
  EngineRun current_, fresh_;
  std::string spare_;
  bool busy_ = false;
  // When the session's loop last looked: a loop that stopped looking waits on something, maybe
  // on this drive itself, so the drive is asked then too.
  int64_t lastCheckMs_ = 0;
  bool probeWanted_ = false;
  bool ended_ = false;       // the watch ended the current engine
  bool silentToSay_ = false;
  bool reaped_ = false;      // the current engine's end was collected
  int64_t probeSinceMs_ = 0;       // the question under way was asked then (0: none)
  int64_t unansweredSinceMs_ = 0;  // asked then and not answered since (0: answered)
  bool knewFigures_ = false;       // the engine gave its server's figures once
  int64_t lastProbeEndMs_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_, prober_;
};

}  // namespace launcher
