// Small files of one directory copied ahead of the copy window, several at once, for drives where
// every file costs round trips to a server (sshfs, rclone, NFS): while one file waits for its
// server, others are sent. The copy window still takes the files one after the other: it shows
// each one's progress in turn, and every question and error window comes from the window's own
// copy, in order. Workers copy only what needs no question: a file of a directory the command
// made itself (nothing there can be replaced), named only when whole. A file a worker could not
// copy whole (any error, or larger than a small file) is thrown away and left to the window,
// which copies it again itself and shows its windows. Each worker writes its files in a hidden
// directory of its own and names them into the target from there: a network file system takes
// the names of one directory one after the other, so writers in one directory would wait.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pc/dos/dos.h"

namespace fileops {

class CopyAhead {
 public:
  // What became of one file.
  enum class Outcome : uint8_t { Waiting, Copied, Left };
  struct Copied {
    uint64_t Size = 0;
    int64_t UploadSince = 0;  // when its copy began (for a drive that sends it afterwards)
  };

  // Copies the files `hostNames` (plain files of `from`, in the window's order) into `to`, a
  // directory this command made. Both directories stay open while this lives.
  CopyAhead(const pc::dos::TreeDir& from, const pc::dos::TreeDir& to,
            std::vector<std::string> hostNames);
  // Stops the workers: a file not yet named is thrown away; named ones stay (they are whole).
  ~CopyAhead();
  CopyAhead(const CopyAhead&) = delete;
  CopyAhead& operator=(const CopyAhead&) = delete;

  // File i's outcome, waiting at most waitMs for it; the window has moved on to file i, so the
  // workers may go that much further ahead.
  Outcome Take(size_t i, int waitMs, Copied& copied);

  // Whether copying ahead pays between these directories: a network file system on either
  // side, neither of them a volume (an archive is read in its own order).
  static bool Worthwhile(const pc::dos::TreeDir& from, const pc::dos::TreeDir& to);

 private:
  struct Slot {
    Outcome State = Outcome::Waiting;
    Copied Result;
  };
  void Work();
  Outcome CopyOne(const pc::dos::TreeDir& staging, const std::string& hostName, Copied& copied);
  void RemoveStaging(pc::dos::StagingDir& staging);

  const pc::dos::TreeDir& from_;
  const pc::dos::TreeDir& to_;
  std::vector<std::string> names_;
  std::vector<Slot> slots_;
  std::mutex lock_;
  std::condition_variable changed_;
  size_t next_ = 0;     // the next file a worker takes
  size_t allowed_ = 0;  // workers take files below this only
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> workers_;
};

}  // namespace fileops
