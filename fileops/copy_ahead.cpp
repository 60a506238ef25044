// Small files copied ahead of the copy window on worker threads.
#include "fileops/copy_ahead.h"

#include <chrono>
#include <utility>

namespace fileops {
namespace dos = pc::dos;
namespace {

// Files at once: each worker holds two DOS handles (of the process's fifteen) while it copies.
constexpr int kWorkers = 4;
// How far ahead of the window the workers may go.
constexpr size_t kAhead = 16;
// The largest file copied ahead: a larger one is sent in large blocks, where the window's own
// copy (with its moving bar) is as fast.
constexpr uint64_t kSmallFile = uint64_t{1} << 20;

}  // namespace

bool CopyAhead::Worthwhile(const dos::TreeDir& from, const dos::TreeDir& to) {
  if (dos::ReadsInListedOrder(from) || from.InVolume() || to.InVolume()) return false;
  return dos::OnNetworkFileSystem(from) || dos::OnNetworkFileSystem(to);
}

CopyAhead::CopyAhead(const dos::TreeDir& from, const dos::TreeDir& to,
                     std::vector<std::string> hostNames)
    : from_(from), to_(to), names_(std::move(hostNames)), slots_(names_.size()) {
  allowed_ = std::min(names_.size(), kAhead);
  const size_t workers = std::min<size_t>(kWorkers, names_.size());
  for (size_t w = 0; w < workers; ++w) workers_.emplace_back([this] { Work(); });
}

CopyAhead::~CopyAhead() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : workers_) t.join();
}

CopyAhead::Outcome CopyAhead::Take(size_t i, int waitMs, Copied& copied) {
  std::unique_lock guard(lock_);
  if (i >= slots_.size()) return Outcome::Left;
  if (i + kAhead > allowed_) {
    allowed_ = std::min(slots_.size(), i + kAhead);
    changed_.notify_all();
  }
  changed_.wait_for(guard, std::chrono::milliseconds(waitMs),
                    [&] { return slots_[i].State != Outcome::Waiting; });
  copied = slots_[i].Result;
  return slots_[i].State;
}

void CopyAhead::Work() {
  pc::dos::StagingDir staging;
  bool staged = false;
  for (;;) {
    size_t i = 0;
    {
      std::unique_lock guard(lock_);
      changed_.wait(guard, [&] { return stopping_ || next_ < allowed_ || next_ >= slots_.size(); });
      if (stopping_ || next_ >= slots_.size()) break;
      i = next_++;
    }
    if (!staged) {
      staged = true;
      if (auto made = dos::MakeStagingDirAt(to_); made.Ok()) staging = std::move(made.Value);
    }
    Copied copied;
    const Outcome outcome = CopyOne(staging.Dir.IsOpen() ? staging.Dir : to_, names_[i], copied);
    {
      std::lock_guard guard(lock_);
      slots_[i] = {outcome, copied};
    }
    changed_.notify_all();
  }
  RemoveStaging(staging);
}

// The worker's staging directory goes once closed. The engine may still be removing what it hid
// there for a file deleted while open: it is asked again for a moment, then left to the next
// cleaning of the target directory.
void CopyAhead::RemoveStaging(dos::StagingDir& staging) {
  if (!staging.Dir.IsOpen()) return;
  staging.Dir = dos::TreeDir();
  for (int tries = 0; tries < 20; ++tries) {
    if (dos::RemoveDirectoryAt(to_, staging.HostName) == dos::Error::None) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// One file, whole or not at all: opened, written without a name, named once it holds every
// byte the source had (and still has), closed. Anything else leaves it to the window.
CopyAhead::Outcome CopyAhead::CopyOne(const dos::TreeDir& staging, const std::string& hostName,
                                      Copied& copied) {
  auto source = dos::OpenFileAt(from_, hostName);
  if (!source.Ok()) return Outcome::Left;
  const uint16_t in = source.Value.Handle;
  if (source.Value.Size > kSmallFile) {
    dos::Close(in);
    return Outcome::Left;
  }
  copied.Size = source.Value.Size;
  copied.UploadSince = dos::UploadClock();
  auto target = dos::CreatePendingAt(staging, source.Value.Mode);
  if (!target.Ok()) {
    dos::Close(in);
    return Outcome::Left;
  }
  const uint16_t out = target.Value;
  uint64_t moved = 0;
  bool whole = false;
  for (;;) {
    // A step shorter than asked for: the source ended.
    const auto step = dos::CopyRange(in, out, kSmallFile + 1);
    moved += step.Value;
    if (step.Err != dos::Error::None || step.Value <= kSmallFile) {
      const auto now = dos::FileSize(in);
      whole = step.Err == dos::Error::None && moved >= copied.Size && now.Ok() && now.Value <= moved;
      break;
    }
  }
  // Named by a link from the staging directory: an entry of that name that appeared meanwhile
  // is never replaced here (the window asks about it).
  if (!whole || stopping_ || dos::CommitPendingAt(out, to_, hostName, false) != dos::Error::None) {
    dos::DiscardPending(out);
    dos::Close(in);
    return Outcome::Left;
  }
  dos::Close(in);
  if (dos::Close(out) != dos::Error::None) {
    // The server refused what was written: the name goes, and the window copies it again.
    dos::DeleteAt(to_, hostName);
    return Outcome::Left;
  }
  return Outcome::Copied;
}

}  // namespace fileops
