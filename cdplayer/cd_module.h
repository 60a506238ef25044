// The CD-audio driver module of the panel program: loading "trakcd.com" from the home directory
// into a DOS memory block of the machine, binding its entry table, the calls at its fixed entry
// offsets, and releasing it. The module's state is the CD part of the program's record
// (pc/program_parts.h): a program start forgets it and closes the entry table (a hand-off ends the
// process; the next start loads it again).
#pragma once

#include <cstdint>
#include <string>

namespace cdplayer {

struct CdModuleState {
  bool Loaded = false;
  uint16_t CdModuleSeg = 0;  // block segment − 16: the block's first byte is at CdModuleSeg:0100
  uint8_t CdPlayMode = 0;    // passed with every play call; the program never changes it
  void* Library = nullptr;   // the bound entry table
  void* Entry = nullptr;
};
CdModuleState& Module();

// Opens homeDir + "trakcd.com", takes a block of size div 16 + 1 paragraphs, reads the file into
// it and binds the entry table. False (nothing kept) when any step fails.
bool CdLoadModule(const std::string& homeDir);
bool CdInit();
void CdPlay(uint8_t track, bool flagA, bool flagB);
void CdStop();
void CdPause();
void CdResume();
void CdSkip(int8_t step);
bool CdIsPlaying();
// Unbinds the module and gives its block back to DOS.
void CdRelease();

}  // namespace cdplayer
