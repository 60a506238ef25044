// KEYECHO: a PC program for testing the terminal frontend by hand and in tmux. It shows the code
// page chart and, for every key it receives, the BIOS code in hex with a running count; for the
// mouse, the cell and the buttons the driver reports. Three Ctrl-C in a row end it.
// Arguments select a way to end badly, for the terminal-restore tests: "segv", "throw" or
// "terminate" after the first key; "busy" polls for keys the same way but
// looking busy to the idle policy (a program that never idles, for the idle benchmark).
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

#include "pc/bios.h"
#include "pc/console.h"
#include "pc/machine.h"
#include "pc/memory_map.h"
#include "pc/mouse_driver.h"
#include "pc/term/standalone.h"

namespace {

namespace con = pc::console;

std::string Hex4(uint16_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", v);
  return buf;
}

void At(int column, int row, const std::string& text, uint8_t attr = 0x07) {
  con::SetTextAttr(attr);
  con::GotoXY(static_cast<uint8_t>(column), static_cast<uint8_t>(row));
  con::Write(text);
}

void DrawChart() {
  con::SetTextAttr(0x07);
  con::ClrScr();
  At(1, 1, "KEYECHO - kodova stranka a klavesy (3x Ctrl-C konci)", 0x1F);
  At(1, 2, "    0 1 2 3 4 5 6 7 8 9 A B C D E F", 0x0E);
  for (int high = 0; high < 16; ++high) {
    char label[8];
    std::snprintf(label, sizeof label, " %X_ ", high);
    At(1, 3 + high, label, 0x0E);
    for (int low = 0; low < 16; ++low) {
      // Glyphs go straight into the page: the console would act on 7, 8, 10 and 13.
      int column = 4 + low * 2, row = 2 + high;
      uint8_t* cell = pc::M().Page() + (row * 80 + column) * 2;
      cell[0] = static_cast<uint8_t>(high * 16 + low);
      cell[1] = 0x07;
    }
  }
  // The 16 colours, for the eye.
  for (int c = 0; c < 16; ++c) At(40 + c * 2, 3, "##", static_cast<uint8_t>(c));
  for (int c = 0; c < 8; ++c) At(40 + c * 2, 4, "  ", static_cast<uint8_t>(c << 4));
  At(40, 6, "PID " + std::to_string(getpid()));
}

[[noreturn]] void EndBadly(const std::string& how) {
  if (how == "segv") {
    std::raise(SIGSEGV);
  } else if (how == "throw") {
    throw std::runtime_error("KEYECHO ends with an exception");
  } else {
    std::terminate();
  }
  std::abort();
}

void KeyEchoMain(const pc::ProgramArgs& args) {
  std::string mode = args.empty() ? "" : args[0];
  bool busy = mode == "busy";
  con::TextMode(pc::kModeColor80);
  DrawChart();
  pc::MouseRegs reset{};
  pc::MouseInterrupt(reset);
  bool mouse = reset.ax == 0xFFFF;
  if (mouse) {
    pc::MouseRegs show{1};
    pc::MouseInterrupt(show);
  }
  At(40, 8, mouse ? "MOUSE present" : "MOUSE none");
  pc::SetCursorShape(0x20, 0);  // no cursor
  int count = 0;
  int ctrlC = 0;
  std::string history;
  uint16_t lastX = 0xFFFF, lastY = 0xFFFF, lastButtons = 0xFFFF;
  At(1, 21, "KEY #0000 ----");
  for (;;) {
    uint16_t key = 0;
    bool have = false;
    // Busy: every poll looks like the program did work since the previous one, so it never idles.
    if (busy) pc::NoteActivity();
    if (pc::PeekKey()) {
      key = pc::ReadKey();
      have = true;
    }
    if (have) {
      ++count;
      char line[40];
      std::snprintf(line, sizeof line, "KEY #%04d %s", count % 10000, Hex4(key).c_str());
      At(1, 21, line, 0x0F);
      history = Hex4(key) + " " + history;
      if (history.size() > 75) history.resize(75);
      At(1, 22, history + "   ");
      if (!mode.empty() && !busy) EndBadly(mode);
      ctrlC = key == 0x2E03 ? ctrlC + 1 : 0;
      if (ctrlC == 3) break;
    }
    if (mouse) {
      if (busy) pc::NoteActivity();
      pc::MouseRegs state{3};
      pc::MouseInterrupt(state);
      if (state.cx != lastX || state.dx != lastY || state.bx != lastButtons) {
        lastX = state.cx;
        lastY = state.dx;
        lastButtons = state.bx;
        char line[40];
        std::snprintf(line, sizeof line, "MOUSE %d,%d B%d   ", lastX / 8, lastY / 8, lastButtons);
        At(1, 23, line);
      }
    }
    pc::PublishPage();
  }
  con::SetTextAttr(0x07);
  con::ClrScr();
}

}  // namespace

int main(int argc, char** argv) { return pc::term::RunStandalone(argc, argv, KeyEchoMain); }
