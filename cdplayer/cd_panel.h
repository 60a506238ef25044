// The Alt-C command: loads and initialises the CD-audio module on first use, then runs the panel
// "Panel CD prehrávača" (track field and five buttons) until Esc.
#pragma once

namespace cdplayer {

void CdPlayerCommand();
// A new program start: whatever module a previous run in this process had bound is forgotten
// (its memory went with that run, as DOS frees an ended program's blocks).
void ForgetModule();

}  // namespace cdplayer
