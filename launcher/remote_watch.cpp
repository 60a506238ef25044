// DriveWatch: the question thread, the end of a silent engine, the attempts to mount again.
#include "launcher/remote_watch.h"

#include <signal.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <time.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

namespace launcher {

DriveWatch::DriveWatch(EngineRun first, std::string spareMountPoint, MountFn mount)
    : mount_(std::move(mount)), current_(std::move(first)), spare_(std::move(spareMountPoint)) {
  lastProbeEndMs_ = lastCheckMs_ = NowMs();
  // Asked once at once, so its figures are known before any program waits on it.
  probeWanted_ = true;
  thread_ = std::thread([this] { Run(); });
  prober_ = std::thread([this] { Ask(); });
}

DriveWatch::~DriveWatch() {
  Stop();
  Join();
}

namespace {
// An error by which an engine says it could not reach its server (sshfs gives EIO for a question
// its broken connection took with it, and while it cannot connect again), as opposed to an
// answer of the server that happens to be an error.
bool LostServer(int error) {
  switch (error) {
    case EIO:
    case ENOTCONN:
    case ECONNABORTED:
    case ECONNRESET:
    case ECONNREFUSED:
    case ETIMEDOUT:
    case EHOSTUNREACH:
    case ENETUNREACH:
      return true;
    default:
      return false;
  }
}

// The figures rclone gives when it could not get them from its remote (no server, or none that
// answers in time): everything free, of 1 PiB (its stand-in) or of the largest size it can say.
bool UnknownFigures(const struct statvfs& figures) {
  const uint64_t unit = figures.f_frsize ? figures.f_frsize : figures.f_bsize;
  if (unit == 0 || figures.f_bfree != figures.f_blocks) return false;
  return figures.f_blocks == (uint64_t{1} << 50) / unit || figures.f_blocks == UINT64_MAX / unit;
}
}  // namespace

int64_t DriveWatch::NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

EngineRun DriveWatch::Current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

bool DriveWatch::Serving() const {
  std::lock_guard lock(mutex_);
  return state_ == State::Serving && !ended_ && !reaped_;
}

void DriveWatch::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_.store(true);
  }
  wake_.notify_all();
}

void DriveWatch::Join() {
  if (thread_.joinable()) thread_.join();
  if (prober_.joinable()) prober_.join();
}

DriveWatch::Event DriveWatch::Check(bool busy) {
  Event event;
  {
    std::lock_guard lock(mutex_);
    busy_ = busy;
    lastCheckMs_ = NowMs();
    if (silentToSay_) {
      silentToSay_ = false;
      event.What = Event::Silent;
    } else if (state_ == State::Fresh) {
      event.What = Event::Back;
      event.MountPoint = fresh_.MountPoint;
      event.OldMountPoint = current_.MountPoint;
      spare_ = current_.MountPoint;
      current_ = fresh_;
      state_ = State::Serving;
      ended_ = reaped_ = false;
      lastProbeEndMs_ = lastCheckMs_;
      unansweredSinceMs_ = 0;
      knewFigures_ = false;
      probeWanted_ = true;
    }
  }
  wake_.notify_all();
  return event;
}

void DriveWatch::Ask() {
  std::unique_lock lock(mutex_);
  while (!stop_.load()) {
    wake_.wait(lock, [this] { return stop_.load() || probeWanted_; });
    if (stop_.load()) break;
    probeWanted_ = false;
    const std::string point = current_.MountPoint;
    probeSinceMs_ = NowMs();
    // The silence goes on through questions that fail (an engine whose connection broke
    // answers with an error, then waits on its attempt to connect again), unless nothing was
    // asked for a while: then it is counted again from this question.
    if (unansweredSinceMs_ == 0 || probeSinceMs_ - lastProbeEndMs_ > kProbeEveryMs + 1000)
      unansweredSinceMs_ = probeSinceMs_;
    lock.unlock();
    struct statvfs figures {};
    const bool gotFigures = statvfs(point.c_str(), &figures) == 0;
    const bool lost = gotFigures ? UnknownFigures(figures) : LostServer(errno);
    lock.lock();
    probeSinceMs_ = 0;
    lastProbeEndMs_ = NowMs();
    // Made-up figures where the drive had real ones: rclone answers that way, at once, while
    // the calls that need its server wait on its attempts to reach it.
    if (gotFigures && !lost) knewFigures_ = true;
    if (!lost || (gotFigures && !knewFigures_)) unansweredSinceMs_ = 0;
  }
}

void DriveWatch::Run() {
  std::unique_lock lock(mutex_);
  while (!stop_.load()) {
    if (state_ == State::Fresh) {
      wake_.wait(lock, [this] { return stop_.load() || state_ != State::Fresh; });
      continue;
    }
    if (state_ == State::Serving) {
      wake_.wait_for(lock, std::chrono::milliseconds(250), [this] { return stop_.load(); });
      if (stop_.load()) break;
      const int64_t now = NowMs();
      if (!ended_ && unansweredSinceMs_ != 0 && now - unansweredSinceMs_ > kSilentMs) {
        // The whole group: sshfs and the ssh it runs.
        kill(-current_.Pid, SIGKILL);
        kill(current_.Pid, SIGKILL);
        ended_ = silentToSay_ = true;
      }
      // An engine that ended, by the watch's hand or its own, is collected and replaced.
      if (!reaped_) {
        const pid_t pid = current_.Pid;
        const bool wait = ended_;
        lock.unlock();
        int status = 0;
        const bool gone = waitpid(pid, &status, wait ? 0 : WNOHANG) == pid;
        lock.lock();
        if (gone) reaped_ = true;
      }
      if (reaped_ || ended_) {
        state_ = State::Remounting;
        continue;
      }
      const bool waiting = busy_ || now - lastCheckMs_ > 1500;
      if (waiting && !probeWanted_ && probeSinceMs_ == 0 &&
          now - lastProbeEndMs_ >= kProbeEveryMs) {
        probeWanted_ = true;
        wake_.notify_all();
      }
      continue;
    }
    // Remounting: the old engine is gone; a new one at the spare mount point.
    const std::string point = spare_;
    lock.unlock();
    std::optional<EngineRun> run = mount_(point, stop_);
    lock.lock();
    if (run) {
      fresh_ = *run;
      state_ = State::Fresh;
      continue;
    }
    wake_.wait_for(lock, std::chrono::milliseconds(kRetryMs), [this] { return stop_.load(); });
  }
}

}  // namespace launcher
