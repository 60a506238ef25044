// What DOS keeps for the program running in this process, as one record held by the program's
// (pc::Program().Dos): the handle table, the views of the alias registry and the listing store,
// the cache of directory listings, and what was learnt of each host file system. The record is
// made before main, ahead of any thread, and lives as long as the process; the copy-ahead
// workers use it from their own threads, so each table keeps its own lock. A program's start
// keeps it; ResetProcessState gives a fresh DOS for the process.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "pc/dos/directory_table.h"
#include "pc/dos/dos.h"
#include "pc/dos/rclone_control.h"

namespace pc {
class Machine;
}

namespace pc::dos {

class VolumeFile;

struct HandleSlot {
  bool Open = false;
  bool Owned = false;  // the descriptor is ours to close (not a standard stream)
  int Fd = -1;
  uint8_t Mode = kOpenRead;
  bool Reserved = false;  // taken by an open in progress
  std::shared_ptr<VolumeFile> File;  // a volume's file (no descriptor then)
};

// The handles (handles.cpp), made with only the standard streams open.
struct HandleTable {
  HandleTable();
  std::mutex Lock;
  std::array<HandleSlot, kMaxHandles> Slots{};
};

// This process's view of the current machine's alias registry (alias_registry.cpp).
struct RegistryMapping {
  std::mutex Lock;
  const Machine* Owner = nullptr;
  int Fd = -1;
  int64_t Boot = 0;
  uint8_t* Base = nullptr;
  bool Anonymous = false;
  std::atomic<uint64_t> Generation{1};
};

// This process's view of the current machine's listing store (listing_store.cpp).
struct ListingStoreMapping {
  std::mutex Lock;
  const Machine* Owner = nullptr;
  int Fd = -1;
  int64_t Boot = 0;
  uint8_t* Base = nullptr;
};

struct CachedTable {
  dev_t Dev = 0;
  ino_t Ino = 0;
  timespec Mtime{};
  timespec Ctime{};
  off_t Size = 0;
  bool Racy = false;  // listed so soon after a change that a further change may share its time
  std::shared_ptr<const DirectoryTable> Table;
};

// The listings read so far, by host directory (directory_table.cpp).
struct TableCache {
  std::mutex Lock;
  std::unordered_map<std::string, CachedTable> Tables;
};

// The file systems that refused a rename that replaces nothing (host_tree.cpp).
struct NoReplaceRefusals {
  std::mutex Lock;
  std::unordered_set<uint64_t> Devices;
};

// Whether a file system's times prove a directory unchanged, by device (host_volume.cpp).
struct TimeProofs {
  std::mutex Lock;
  std::unordered_map<dev_t, bool> Known;
};

// The remote control's last list of finished transfers, with the size its engine's log had just
// before it was asked: every line up to there is in it (rclone_control.cpp).
struct LastAnswer {
  std::mutex Lock;
  std::string Url;
  off_t LogSize = -1;
  JsonValue Answer;
};

struct DosParts {
  HandleTable Handles;
  RegistryMapping Registry;
  ListingStoreMapping ListingStore;
  TableCache Tables;
  NoReplaceRefusals Refusals;
  TimeProofs Proofs;
  LastAnswer RcloneAnswer;
};

// The running program's DOS record.
DosParts& Dos();

}  // namespace pc::dos
