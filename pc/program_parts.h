// The program running in this process, as one record: the machine it works on, the frontend's
// idle waiter, its BIOS and console state, the host functions hooked into its vectors, and a slot for what each layer above pc keeps for it
// (screen, toolkit, the shell with its panels, the CD module, the viewer) and DOS's tables. Program() reaches it;
// ResetProgram() gives a fresh program on the same machine and frontend, as a program start
// does (tests start many programs in one process).
#pragma once

#include <memory>

#include "pc/bios_state.h"
#include "pc/console.h"

namespace pc {

class Machine;
class IdleWaiter;

// What a layer above pc keeps for the running program; the layer defines the record it holds.
struct ProgramPart {
  virtual ~ProgramPart() = default;
};

// A layer's record held in a program slot; the record is value-initialised when the slot is
// first used after a reset.
template <class Record>
struct RecordPart : ProgramPart {
  Record Value{};
};

struct ProgramParts {
  Machine* CurrentMachine = nullptr;  // see SetCurrentMachine
  IdleWaiter* Waiter = nullptr;       // the frontend's (SetIdleWaiter); null: futex wait
  BiosState Bios;
  HostHandlers Handlers;
  console::ConsoleState Console;
  std::unique_ptr<ProgramPart> Screen;    // screen::ScreenState (with the clock and the saver)
  std::unique_ptr<ProgramPart> Toolkit;   // toolkit::ToolkitState
  std::unique_ptr<ProgramPart> Shell;     // the shell's state and the panels' it owns
  std::unique_ptr<ProgramPart> CdModule;  // the loaded CD module, closed with its part
  std::unique_ptr<ProgramPart> Viewer;    // viewer::ViewerState
  // pc::dos::DosParts: put in before main and kept for the whole process (the copy-ahead
  // workers use it from their threads); ResetProgram leaves it, ResetProcessState renews its tables.
  std::unique_ptr<ProgramPart> Dos;
};

// The one record; reach it through Program().
extern constinit ProgramParts TheProgram;
inline ProgramParts& Program() { return TheProgram; }

// The part in slot, made when the slot is empty.
template <class Part>
Part& PartIn(std::unique_ptr<ProgramPart>& slot) {
  if (!slot) slot = std::make_unique<Part>();
  return static_cast<Part&>(*slot);
}

// The record a RecordPart in slot holds, made when the slot is empty.
template <class Record>
Record& RecordIn(std::unique_ptr<ProgramPart>& slot) {
  return PartIn<RecordPart<Record>>(slot).Value;
}

// A fresh program on the current machine and frontend: a fresh BIOS state and console (window
// the whole screen), and every layer's part dropped, to be made afresh when next used. The host
// handlers are not touched: the vectors may still name them until the program ends.
void ResetProgram();

}  // namespace pc
