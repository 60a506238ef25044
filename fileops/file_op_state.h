// The working state the file commands share (copy, rename, create, delete, directory sizes): the
// name and the two directories being worked on, the key read while a command runs, the open
// handles, and the copy's progress figures. One object per program, with a reset.
#pragma once

#include <cstdint>
#include <string>

#include "pc/dos/dos.h"

namespace fileops {

inline constexpr uint8_t kEsc = 27;
inline constexpr uint16_t kBlockBytes = 65535;  // the most one block of the copy may hold
// The block the copy moves: the largest whole number of 4 KiB pages within kBlockBytes, so every
// block starts and ends on a page of the file (a block of 65,535 bytes straddles pages and makes
// the kernel's copy half as fast again).
inline constexpr uint16_t kCopyBlock = kBlockBytes / 4096 * 4096;
inline constexpr int kBarCells = 30;            // progress positions 0..30, 31 cells

struct FileOpState {
  // Paths and names are code-page bytes. A directory that has a name appended ends in "\".
  std::string NameBuf;
  std::string SourcePath;
  std::string TargetPath;
  uint8_t BreakKey = 0;    // Esc stops the command after its current item (or block)
  uint16_t ItemScan = 0;   // 1-based entry of ActivePanel being worked on
  uint16_t ItemCount = 0;  // entries the command works on
  uint16_t SourceFile = 0;
  uint16_t TargetFile = 0;
  uint8_t FileAttr = 0;
  uint64_t CopiedBytes = 0;  // bytes of the current file copied, plus one
  uint64_t SizePlusOne = 0;
  int BarPos = 0;
  int BarDrawn = 0;
  bool OverwriteAll = false;
  // The open source file's identity: an existing target that is the same file is never replaced.
  uint64_t SourceDevice = 0, SourceInode = 0;
  // The top-level directory being copied: no directory of its copy may lie inside it.
  uint64_t SourceRootDevice = 0, SourceRootInode = 0;
  uint64_t ScanTotal = 0;  // the directory size scan's running total
};

FileOpState& FileOps();
void ResetFileOps();

// Reads a waiting key into BreakKey (an extended key's second byte is read too and dropped).
void PollBreakKey();
// True once Esc was read or a dialog asked the command to stop.
bool Stopped();

// The last component taken off a path that ends in "\" ("C:\A\B\" -> "C:\A\"); a path without
// an inner backslash is returned as it is.
std::string StripLastComponent(const std::string& pathWithSlash);
// The directory a path names, in the form ChangeDirectory takes ("C:\A\" -> "C:\A", "C:\" stays).
std::string DirectoryForm(const std::string& path);

}  // namespace fileops
