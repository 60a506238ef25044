// A host command's terminal, kept on the machine's text page: a libvterm screen of the page's
// size that starts as a copy of the page and cursor, takes the command's output, and folds every
// cell the output changes back into the page (characters through the code page, colours to the
// 16 PC colours) and its cursor into the BIOS data. Only this file touches libvterm.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "pc/machine.h"

struct VTerm;
struct VTermScreen;

namespace launcher {

// What the terminal answers the program (cursor reports, device attributes...).
using TerminalReply = std::function<void(const char* bytes, size_t n)>;

class VtermPage {
 public:
  VtermPage(pc::Machine& machine, TerminalReply reply);
  ~VtermPage();
  VtermPage(const VtermPage&) = delete;
  VtermPage& operator=(const VtermPage&) = delete;

  int Rows() const { return rows_; }
  int Columns() const { return columns_; }
  // Output of the command; call Fold after a batch.
  void Feed(const char* bytes, size_t n);
  // Writes the changed cells and, when the output moved it, the cursor into the machine.
  void Fold();
  // The mouse reports the command asked for (0 none, 1 clicks, 2 drags, 3 all motion).
  int MouseMode() const { return mouseMode_; }
  // A mouse report for the command, encoded as the command asked (nothing when it did not).
  void Mouse(int button, bool pressed, bool motion, int row, int column, int modifiers);
  // A cursor key, in the form the command's cursor-key mode asks for.
  void CursorKey(int key);  // launcher::CursorKey
  // The start or end of a paste, marked as the command asked (nothing when it did not).
  void Paste(bool start);
  // True when the command switched to the alternate screen and is still there.
  bool AltScreen() const { return altScreen_; }

  // Colour mapping (exposed for tests): a libvterm palette index 0..15 to a PC colour number.
  static uint8_t AnsiToPc(uint8_t index);
  // The nearest of the 16 PC colours (limit 8: the 8 background colours) to an RGB value.
  static uint8_t NearestPc(uint8_t r, uint8_t g, uint8_t b, int limit = 16);

 private:
  friend struct VtermCallbacks;
  void Replay();
  uint16_t CellOf(const void* cell) const;  // a VTermScreenCell
  uint8_t ColourOf(const void* colour, bool foreground) const;

  pc::Machine& machine_;
  TerminalReply reply_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int rows_ = 25, columns_ = 80;
  // Damage since the last fold: a rectangle, empty when top >= bottom.
  int dirtyTop_ = 0, dirtyBottom_ = 0, dirtyLeft_ = 0, dirtyRight_ = 0;
  int cursorRow_ = 0, cursorColumn_ = 0;
  bool cursorMoved_ = false;
  bool cursorVisible_ = true;
  bool cursorVisibilityChanged_ = false;
  bool replaying_ = false;
  int mouseMode_ = 0;
  bool altScreen_ = false;
  uint16_t startShape_ = 0x0607;
};

}  // namespace launcher
