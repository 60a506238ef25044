// The Alt-C command: loads and initialises the CD-audio module from the home directory on first
// use, then runs the panel "Panel CD prehrávača" (track field and five buttons) until Esc.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/dialog.h"

namespace cdplayer {

// homeDir ends in a backslash. The panel opens in dialog, a failure to load or start the module
// is told in errorDialog.
void CdPlayerCommand(const std::string& homeDir, toolkit::DialogVar& dialog,
                     toolkit::DialogVar& errorDialog);

// The track the panel's field asks for: when the text starts with 1..9, the whole text as a
// decimal number (0 when it is not one) modulo 256, and shown; otherwise track 1, not shown.
struct TrackChoice {
  uint8_t Track = 1;
  bool FromField = false;
};
TrackChoice TrackFromField(const std::string& field);

}  // namespace cdplayer
