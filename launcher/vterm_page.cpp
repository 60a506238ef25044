// libvterm behind the page. Notes on libvterm 0.1.4 (Debian 12): the screen must be reset before
// the first write, UTF-8 must be switched on (else bytes 80h-9Fh act as C1 controls), the
// alternate screen is off unless enabled, and damage is only reported when flushed.
#include "launcher/vterm_page.h"

#include <vterm.h>

#include <algorithm>
#include <string>

#include "pc/bios.h"
#include "pc/codepage.h"
#include "pc/memory_map.h"

namespace launcher {
namespace {

// ANSI colour order (black red green yellow blue magenta cyan white) to the PC's (black blue
// green cyan red magenta brown light grey); the table is its own inverse.
constexpr uint8_t kAnsiPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Rgb {
  int R, G, B;
};
constexpr Rgb kPcPalette[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

constexpr char32_t kSubstitute = U'?';

}  // namespace

struct VtermCallbacks {
  static int Damage(VTermRect rect, void* user) {
    auto* self = static_cast<VtermPage*>(user);
    if (self->replaying_) return 1;
    if (self->dirtyTop_ >= self->dirtyBottom_) {
      self->dirtyTop_ = rect.start_row;
      self->dirtyBottom_ = rect.end_row;
      self->dirtyLeft_ = rect.start_col;
      self->dirtyRight_ = rect.end_col;
    } else {
      self->dirtyTop_ = std::min(self->dirtyTop_, rect.start_row);
      self->dirtyBottom_ = std::max(self->dirtyBottom_, rect.end_row);
      self->dirtyLeft_ = std::min(self->dirtyLeft_, rect.start_col);
      self->dirtyRight_ = std::max(self->dirtyRight_, rect.end_col);
    }
    return 1;
  }
  static int MoveCursor(VTermPos pos, VTermPos, int, void* user) {
    auto* self = static_cast<VtermPage*>(user);
    self->cursorRow_ = pos.row;
    self->cursorColumn_ = pos.col;
    if (!self->replaying_) self->cursorMoved_ = true;
    return 1;
  }
  static int TermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<VtermPage*>(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE:
        if (self->cursorVisible_ != static_cast<bool>(value->boolean)) {
          self->cursorVisible_ = value->boolean;
          self->cursorVisibilityChanged_ = true;
        }
        break;
      case VTERM_PROP_MOUSE:
        self->mouseMode_ = value->number;
        break;
      case VTERM_PROP_ALTSCREEN:
        self->altScreen_ = value->boolean;
        break;
      default:
        break;
    }
    return 1;
  }
  static void Output(const char* bytes, size_t n, void* user) {
    auto* self = static_cast<VtermPage*>(user);
    if (self->reply_ && !self->replaying_) self->reply_(bytes, n);
  }
};

namespace {
const VTermScreenCallbacks kScreenCallbacks = {
    VtermCallbacks::Damage,   nullptr, VtermCallbacks::MoveCursor, VtermCallbacks::TermProp,
    nullptr,                  nullptr, nullptr,                    nullptr,
};
}  // namespace

uint8_t VtermPage::AnsiToPc(uint8_t index) {
  return static_cast<uint8_t>(kAnsiPc[index & 7] | (index & 8));
}

uint8_t VtermPage::NearestPc(uint8_t r, uint8_t g, uint8_t b, int limit) {
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < limit && i < 16; ++i) {
    long dr = r - kPcPalette[i].R, dg = g - kPcPalette[i].G, db = b - kPcPalette[i].B;
    long distance = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return static_cast<uint8_t>(best);
}

VtermPage::VtermPage(pc::Machine& machine, TerminalReply reply)
    : machine_(machine), reply_(std::move(reply)) {
  columns_ = std::clamp<int>(machine_.BdaWord(pc::bda::kColumns), 1, 80);
  rows_ = std::clamp<int>(machine_.BdaByte(pc::bda::kRowsMinusOne) + 1, 1, 50);
  startShape_ = machine_.BdaWord(pc::bda::kCursorShape);
  vt_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, VtermCallbacks::Output, this);
  VTermState* state = vterm_obtain_state(vt_);
  vterm_state_set_bold_highbright(state, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  vterm_screen_set_damage_merge(screen_, VTERM_DAMAGE_SCREEN);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
  Replay();
}

VtermPage::~VtermPage() {
  if (vt_) vterm_free(vt_);
}

// Draws the page into the screen with explicit palette colours, then puts the cursor where the
// BIOS has it. Damage and replies of this drawing are not the command's and are dropped.
void VtermPage::Replay() {
  replaying_ = true;
  const uint8_t* page = machine_.Page();
  std::string out;
  out.reserve(static_cast<size_t>(rows_ * columns_) * 8);
  int lastAttr = -1;
  for (int row = 0; row < rows_; ++row) {
    out += "\x1b[" + std::to_string(row + 1) + ";1H";
    for (int column = 0; column < columns_; ++column) {
      const uint8_t* cell = page + 2 * (row * columns_ + column);
      uint8_t attr = cell[1];
      if (attr != lastAttr) {
        out += "\x1b[0;38;5;" + std::to_string(AnsiToPc(attr & 0x0F)) + ";48;5;" +
               std::to_string(AnsiToPc((attr >> 4) & 0x07));
        if (attr & 0x80) out += ";5";
        out += 'm';
        lastAttr = attr;
      }
      pc::AppendUtf8(out, pc::CodePageToUnicode(cell[0]));
    }
  }
  uint16_t cursor = machine_.BdaWord(pc::bda::kCursorPos);
  int cursorColumn = std::min<int>(cursor & 0xFF, columns_ - 1);
  int cursorRow = std::min<int>(cursor >> 8, rows_ - 1);
  out += "\x1b[0m\x1b[" + std::to_string(cursorRow + 1) + ";" + std::to_string(cursorColumn + 1) +
         "H";
  vterm_input_write(vt_, out.data(), out.size());
  vterm_screen_flush_damage(screen_);
  dirtyTop_ = dirtyBottom_ = dirtyLeft_ = dirtyRight_ = 0;
  cursorMoved_ = false;
  replaying_ = false;
}

void VtermPage::Mouse(int button, bool pressed, bool motion, int row, int column,
                      int modifiers) {
  if (mouseMode_ == 0) return;
  int mod = ((modifiers & 1) ? VTERM_MOD_SHIFT : 0) | ((modifiers & 2) ? VTERM_MOD_ALT : 0) |
            ((modifiers & 4) ? VTERM_MOD_CTRL : 0);
  VTermModifier vmod = static_cast<VTermModifier>(mod);
  vterm_mouse_move(vt_, std::clamp(row, 0, rows_ - 1), std::clamp(column, 0, columns_ - 1), vmod);
  if (!motion && button != 0) vterm_mouse_button(vt_, button, pressed, vmod);
}

void VtermPage::CursorKey(int key) {
  static constexpr VTermKey kKeys[] = {VTERM_KEY_UP,    VTERM_KEY_DOWN, VTERM_KEY_RIGHT,
                                       VTERM_KEY_LEFT,  VTERM_KEY_HOME, VTERM_KEY_END};
  if (key >= 0 && key < 6) vterm_keyboard_key(vt_, kKeys[key], VTERM_MOD_NONE);
}

void VtermPage::Paste(bool start) {
  if (start)
    vterm_keyboard_start_paste(vt_);
  else
    vterm_keyboard_end_paste(vt_);
}

void VtermPage::Feed(const char* bytes, size_t n) { vterm_input_write(vt_, bytes, n); }

uint8_t VtermPage::ColourOf(const void* colourPtr, bool foreground) const {
  VTermColor colour = *static_cast<const VTermColor*>(colourPtr);
  if (foreground && VTERM_COLOR_IS_DEFAULT_FG(&colour)) return 7;
  if (!foreground && VTERM_COLOR_IS_DEFAULT_BG(&colour)) return 0;
  if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) {
    uint8_t pcColour = AnsiToPc(colour.indexed.idx);
    return foreground ? pcColour : static_cast<uint8_t>(pcColour & 7);
  }
  vterm_screen_convert_color_to_rgb(screen_, &colour);
  return NearestPc(colour.rgb.red, colour.rgb.green, colour.rgb.blue, foreground ? 16 : 8);
}

uint16_t VtermPage::CellOf(const void* cellPtr) const {
  const VTermScreenCell& cell = *static_cast<const VTermScreenCell*>(cellPtr);
  uint8_t code = ' ';
  char32_t ch = cell.chars[0];
  if (ch == static_cast<uint32_t>(-1)) {
    code = ' ';  // right half of a wide character
  } else if (ch != 0) {
    std::optional<uint8_t> mapped =
        cell.width > 1 ? std::nullopt : pc::UnicodeToCodePage(ch);
    code = mapped ? *mapped : static_cast<uint8_t>(kSubstitute);
  }
  uint8_t fg = ColourOf(&cell.fg, true);
  uint8_t bg = ColourOf(&cell.bg, false);
  if (cell.attrs.bold && fg < 8) fg = static_cast<uint8_t>(fg | 8);
  if (cell.attrs.reverse) {
    uint8_t t = fg;
    fg = bg;
    bg = static_cast<uint8_t>(t & 7);
  }
  uint8_t attr = static_cast<uint8_t>((bg << 4) | fg | (cell.attrs.blink ? 0x80 : 0));
  return static_cast<uint16_t>(code | (attr << 8));
}

void VtermPage::Fold() {
  vterm_screen_flush_damage(screen_);
  uint8_t* page = machine_.Page();
  if (dirtyTop_ < dirtyBottom_) {
    for (int row = dirtyTop_; row < dirtyBottom_ && row < rows_; ++row) {
      for (int column = dirtyLeft_; column < dirtyRight_ && column < columns_; ++column) {
        VTermScreenCell cell{};
        if (!vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell)) continue;
        uint16_t value = CellOf(&cell);
        uint8_t* target = page + 2 * (row * columns_ + column);
        target[0] = static_cast<uint8_t>(value & 0xFF);
        target[1] = static_cast<uint8_t>(value >> 8);
      }
    }
    dirtyTop_ = dirtyBottom_ = dirtyLeft_ = dirtyRight_ = 0;
  }
  if (cursorMoved_) {
    machine_.SetBdaWord(pc::bda::kCursorPos,
                        static_cast<uint16_t>((cursorRow_ << 8) | (cursorColumn_ & 0xFF)));
    cursorMoved_ = false;
  }
  if (cursorVisibilityChanged_) {
    uint16_t shape = cursorVisible_ ? static_cast<uint16_t>(startShape_ & ~0x2000)
                                    : static_cast<uint16_t>(startShape_ | 0x2000);
    machine_.SetBdaWord(pc::bda::kCursorShape, shape);
    cursorVisibilityChanged_ = false;
  }
}

}  // namespace launcher
