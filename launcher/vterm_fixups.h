// Two things terminals do that libvterm 0.1.4 leaves out, made up for by watching the output
// stream beside it: CSI s and CSI u save and restore the cursor (libvterm takes CSI s for its
// margins), restoring the cursor (DECRC, CSI u, leaving mode 1048/1049) restores the
// character sets saved with it (G0..G3 and which of them is in use), and switching between 80 and
// 132 columns (DECCOLM) clears the screen and homes the cursor, a soft reset (DECSTR) puts
// ASCII back in every set, and text behind a UTF-8 character keeps the set in use (libvterm
// decodes a run of text by its first byte). It also keeps from libvterm what would make it write
// past its own memory or loop for ever: a control sequence of more than 16 parameters (libvterm
// keeps 16 and does not check) is cancelled and its rest dropped, and so is a repeat of the last
// character (REP) while no character that takes a cell was written last (libvterm repeats a
// character of no width without end). The page stays 80 columns wide.
// The watcher follows the escape syntax (strings and CSI parameters included) only as far as it
// must to find these sequences, and gives the bytes libvterm should get after them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace launcher {

class VtermFixups {
 public:
  // Looks at output from the start of `bytes`, up to `n` bytes; returns how many to hand to
  // libvterm in one write, then `inject` goes to it (often empty: a write that must end there),
  // then `drop` bytes are left out. Always moves on: the three together are never all empty.
  size_t Scan(const char* bytes, size_t n, std::string& inject, size_t& drop);
  // Told by the page of every character libvterm writes, with its width in cells: a repeat of
  // the last character has one to repeat only while the last one took a cell (libvterm steps
  // its repeat by that width, so a width of 0 repeats without end).
  void NotePrinted(int width) { printed_ = width > 0; }

 private:
  enum class Mode : uint8_t { Ground, Escape, Csi, String, StringEscape, DropCsi };
  // The character sets: the final byte (with any intermediate) designated into G0..G3 and the
  // set shifted into use.
  struct Charsets {
    char Designation[4][2] = {{'B', 0}, {'B', 0}, {'B', 0}, {'B', 0}};
    uint8_t Shifted = 0;
  };

  // Acts on a finished escape or CSI sequence; true when it wrote something into inject.
  bool EscapeDone(uint8_t final, std::string& inject);
  bool CsiDone(uint8_t final, std::string& inject);
  // Makes the sets in use those of target, adding to inject what tells libvterm so.
  void ShiftTo(const Charsets& target, std::string& inject);
  // Scan's steps. What a step says: go on with the next byte, or end the scan with Result.
  struct ScanStep {
    bool End = false;
    size_t Result = 0;
  };
  // The rest of a cancelled CSI dropped; true when any byte was (the scan gives 0 then).
  bool DropRestOfCancelled(const uint8_t* b, size_t n, size_t& drop);
  // Text and controls from i on, up to a shift (taken) or an escape (started).
  ScanStep GroundRun(const uint8_t* b, size_t n, size_t& i);
  // A byte inside an escape or CSI sequence: controls, then the escape's or the CSI's own.
  ScanStep SequenceByte(uint8_t c, size_t i, std::string& inject, size_t& drop);
  ScanStep EscapeByte(uint8_t c, size_t i, std::string& inject);
  ScanStep CsiByte(uint8_t c, size_t i, std::string& inject, size_t& drop);
  // A byte of an OSC or DCS string, or of an Esc inside one (i steps back for a new sequence).
  void StringByte(uint8_t c, size_t& i);
  void StartEscape();
  void Collect(uint8_t c);


  Mode mode_ = Mode::Ground;
  bool stringEndsAtBell_ = false;
  // The sequence collected so far: intermediates of an escape, or a CSI's parameters.
  char collected_[32] = {};
  size_t collectedLength_ = 0;
  bool collectedOverflow_ = false;
  int separators_ = 0;  // of the CSI's parameters so far
  enum class CsiPart : uint8_t { Leader, Parameters, Intermediates };
  CsiPart csiPart_ = CsiPart::Leader;  // where the CSI has come to
  bool CsiTakes(uint8_t c);
  bool printed_ = false;  // the last character libvterm wrote takes a cell
  Charsets current_, saved_;
};

}  // namespace launcher
