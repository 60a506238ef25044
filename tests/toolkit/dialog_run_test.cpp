// The modal dialog loop run in a headless PC program: key sequences and mouse presses against
// representative dialogs, checking the returned number, Result, the focus shown, the field and
// the cursor.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/console.h"
#include "pc/host_input.h"
#include "pc/machine.h"
#include "pc/program_parts.h"
#include "pc/testing/headless.h"
#include "screen/mouse.h"
#include "screen/screen.h"
#include "toolkit/toolkit.h"
#include "tests/keys.h"

namespace {

using namespace toolkit;
using pc::testing::HeadlessPc;
using pc::testing::KeyFor;

using namespace testkeys;

enum class Kind {
  Question,  // three push buttons, no field
  Sort,      // the sort-order dialog: five push buttons
  Field,     // a field from column 10 to 70, push buttons OK and Zrusit
  Mask,      // the same field opening with "*.*"
  Search,    // an incremental field of six cells holding "ab", no buttons
  List,      // a push button and two list items
};

// Push buttons of the question dialog: "Ano" at (20, 9), "Nie" at (30, 9), "Zrusit" at (40, 9).
void Build(DialogVar& d, Kind kind) {
  switch (kind) {
    case Kind::Question:
      DlgOpen(d, kStyleNormal, 10, 5, 69, 12, "Otazka");
      DlgButton(d, kPushButton, 20, 9, "Ano");
      DlgButton(d, kPushButton, 30, 9, "Nie");
      DlgButton(d, kPushButton, 40, 9, "Zrusit");
      break;
    case Kind::Sort:
      DlgOpen(d, kStyleNormal, 2, 4, 35, 19, "Typ usporiadania");
      DlgText(d, 7, 6, 7, 0, "Usporiadat subory podla:");
      DlgButton(d, kPushButton, 10, 8, "Neusporiadane");
      DlgButton(d, kPushButton, 10, 10, "Dlzky");
      DlgButton(d, kPushButton, 10, 12, "Mena");
      DlgButton(d, kPushButton, 10, 14, "Pripony");
      DlgButton(d, kPushButton, 10, 16, "Casu a datumu");
      break;
    case Kind::Field:
    case Kind::Mask:
      DlgOpen(d, kStyleNormal, 5, 5, 75, 12, "Nazov");
      DlgInput(d, kInputNormal, 10, 8, 70, kind == Kind::Mask ? "*.*" : "");
      DlgButton(d, kPushButton, 20, 10, "OK");
      DlgButton(d, kPushButton, 30, 10, "Zrusit");
      break;
    case Kind::Search:
      DlgOpen(d, kStyleNormal, 5, 20, 30, 24, "Hladaj");
      DlgInput(d, kInputIncremental, 10, 22, 15, "ab");
      break;
    case Kind::List:
      DlgOpen(d, kStyleNormal, 10, 3, 50, 15, "Spustene");
      DlgButton(d, kPushButton, 20, 5, "Koniec");
      DlgButton(d, kListItem, 20, 7, "PROG.EXE");
      DlgButton(d, kListItem, 20, 8, "EDIT.COM");
      break;
  }
}

// What the program saw, read after it ended.
struct Outcome {
  int returned = -1;
  int again = -1;  // what a second DlgRun on the same dialog returned, when asked for
  std::string result;
  int fieldLength = -1;
  std::string fieldText;
};

// Runs one dialog in a fresh headless program; the test feeds input through `drive`.
struct RunFixture {
  HeadlessPc pc;
  Outcome out;

  // runAgain: DlgRun once more on the same open dialog afterwards, as the CD panel does.
  void Start(Kind kind, uint8_t focus, bool mouse = false, bool runAgain = false) {
    pc::SetMouseAvailable(mouse);
    pc.Start([this, kind, focus, mouse, runAgain](const pc::ProgramArgs&) {
      pc::ResetProgram();
      screen::ReadScreenSize();
      pc::console::SetTextAttr(0x1E);
      pc::console::ClrScr();
      if (mouse) screen::MouseDetect();
      DialogVar d;
      Build(d, kind);
      std::string result = "init";
      out.returned = DlgRun(d, focus, result);
      if (runAgain) out.again = DlgRun(d, focus, result);
      out.result = result;
      if (d->InputCount > 0) {
        out.fieldLength = d->Inputs[0].Length;
        out.fieldText = d->Inputs[0].Text.Str();
      }
    });
  }
  bool Finish() { return pc.WaitExit().has_value(); }

  // Waits until the program's mouse driver has taken the latest report (it polled after it).
  bool WaitMouseSeen() {
    auto& host = pc.Machine().Host();
    for (int i = 0; i < 10000; ++i) {
      if (std::atomic_ref<uint32_t>(host.MouseSeenSeq).load() == host.MouseSeq.load()) return true;
      if (!pc.Running()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
};

struct KeyCase {
  const char* name;
  Kind kind;
  uint8_t focus;
  std::vector<uint16_t> keys;  // a 0 stands for "text" typed at that point
  std::string text;
  int returned;
  std::string result;
};

std::string Repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

const KeyCase kKeyCases[] = {
    {"FocusAboveCountFocusesFirst", Kind::Question, 7, {kEnter}, "", 1, "init"},
    {"FocusArgumentKept", Kind::Question, 2, {kEnter}, "", 2, "init"},
    {"TabWrapsAfterLast", Kind::Question, 1, {kTab, kTab, kTab, kEnter}, "", 1, "init"},
    {"RightMovesOn", Kind::Question, 1, {kRight, kRight, kEnter}, "", 3, "init"},
    {"GreyRightMovesOn", Kind::Question, 1, {kGreyRight, kEnter}, "", 2, "init"},
    {"LeftWrapsBelowFirst", Kind::Question, 1, {kLeft, kEnter}, "", 3, "init"},
    {"LeftThenRight", Kind::Question, 3, {kLeft, kLeft, kRight, kEnter}, "", 2, "init"},
    {"OtherExtendedKeyDoesNothing", Kind::Question, 2, {kF1, kEnter}, "", 2, "init"},
    {"EscReturnsZero", Kind::Question, 2, {kTab, kEsc}, "", 0, "init"},
    {"FirstLetterLowerCase", Kind::Sort, 1, {0}, "m", 3, "init"},
    {"FirstLetterUpperCase", Kind::Sort, 5, {0}, "P", 4, "init"},
    {"FirstLetterWithBlank", Kind::Question, 1, {0}, "z", 3, "init"},
    {"NoCaptionStartsWithIt", Kind::Sort, 2, {0, kEnter}, "qx1", 2, "init"},
    {"ListItemGivesItsCaption", Kind::List, 1, {kTab, kEnter}, "", 2, "PROG.EXE"},
    {"ListItemByFirstLetter", Kind::List, 1, {0}, "e", 3, "EDIT.COM"},
    {"PushButtonInListKeepsResult", Kind::List, 3, {kTab, kEnter}, "", 1, "init"},
    {"FieldTakesLettersNotChoices", Kind::Field, 1, {0, kEnter}, "zru", 1, "zru"},
    {"TabInFieldDialogMovesFocus", Kind::Field, 1, {0, kTab, kEnter}, "abc", 2, "abc"},
    // A key the field refuses leaves it incomplete: Enter on any button is refused until
    // Backspace takes the refused key back; Esc still closes the window.
    {"FieldRefusesThe61st", Kind::Field, 1, {0, kEnter, kBackspace, kEnter}, Repeat('x', 60) + "y", 1, Repeat('x', 60)},
    {"NotInCodePageThenTyping", Kind::Field, 1, {0, pc::kKeyNotInCodePage, 0x1579, kEnter, kEsc}, "x", 0, "init"},
    {"NotInCodePageTakenBack", Kind::Field, 1, {0, pc::kKeyNotInCodePage, 0x1579, kBackspace, kBackspace, kEnter}, "x", 1, "x"},
    {"IncompleteFieldOtherButton", Kind::Field, 1, {0, pc::kKeyPasteTooLong, kTab, kEnter, kEsc}, "x", 0, "init"},
    // A field opening with text: the first character replaces it, an editing key keeps it.
    {"TypingReplacesMarkedText", Kind::Mask, 1, {0, kEnter}, "*.txt", 1, "*.txt"},
    {"BackspaceKeepsMarkedText", Kind::Mask, 1, {kBackspace, 0, kEnter}, "txt", 1, "*.txt"},
    {"EndKeepsMarkedText", Kind::Mask, 1, {kEnd, 0, kEnter}, "x", 1, "*.*x"},
    {"HomeAndDeleteKeepMarkedText", Kind::Mask, 1, {kHome, 0x5300, 0, kEnter}, "x", 1, "*.*x"},
    {"EnterTakesMarkedText", Kind::Mask, 1, {kEnter}, "", 1, "*.*"},
    {"BackspaceDropsLast", Kind::Field, 1, {0, kBackspace, kEnter}, "abc", 1, "ab"},
    {"BackspaceOnEmptyField", Kind::Field, 1, {kBackspace, 0, kEnter}, "q", 1, "q"},
    // Printable ASCII and the code page's letters (160 á, 130 é); not 127 ⌂ (no text), nor
    // 179 │ and 177 ▒, which are refused until Backspace takes them back.
    {"FieldTakesAsciiAndLetters", Kind::Field, 1,
     {0, 0x00A0, 0x0082, 0x007F, 0x00B3, 0x00B1, kEnter, kBackspace, kEnter}, "a{|}~", 1, "a{|}~\xA0\x82"},
    {"EscInFieldLeavesResult", Kind::Field, 1, {0, kEsc}, "xyz", 0, "init"},
    {"IncrementalReturnsAfterTyping", Kind::Search, 1, {0}, "c", 255, "abc"},
    {"IncrementalReturnsAfterBackspace", Kind::Search, 1, {kBackspace}, "", 255, "a"},
    {"IncrementalRefusedCharIsNoChange", Kind::Search, 1, {0x00B3, kEnter}, "", 1, "ab"},
    {"IncrementalTakesTilde", Kind::Search, 1, {0}, "~", 255, "ab~"},
    {"EnterWithoutButtonsReturnsOne", Kind::Search, 9, {kEnter}, "", 1, "ab"},
};

TEST(DialogRun, KeySequences) {
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.name);
    RunFixture f;
    f.Start(c.kind, c.focus);
    for (uint16_t key : c.keys) {
      if (key == 0) {
        for (char ch : c.text) f.pc.Key(KeyFor(ch));
      } else {
        f.pc.Key(key);
      }
    }
    ASSERT_TRUE(f.Finish());
    EXPECT_EQ(f.out.returned, c.returned);
    EXPECT_EQ(f.out.result, c.result);
  }
}

TEST(DialogRun, ShowsWindowAndFocusAndMovesIt) {
  RunFixture f;
  f.Start(Kind::Question, 2);
  ASSERT_TRUE(f.pc.WaitIdle());
  EXPECT_EQ(f.pc.RowRange(9, 20, 5), " Ano ");
  EXPECT_EQ(f.pc.Attr(20, 9), 0x20);
  EXPECT_EQ(f.pc.Attr(30, 9), 0x2E) << "button 2 focused";
  EXPECT_EQ(f.pc.Attr(40, 9), 0x20);
  EXPECT_EQ(f.pc.Attr(71, 6), 0x07) << "shadow shown";
  EXPECT_EQ(f.pc.Attr(72, 6), 0x1E);
  f.pc.Key(kTab);
  ASSERT_TRUE(f.pc.WaitIdle());
  EXPECT_EQ(f.pc.Attr(30, 9), 0x20);
  EXPECT_EQ(f.pc.Attr(40, 9), 0x2E);
  EXPECT_TRUE(pc::CursorHidden()) << "no field: cursor hidden";
  f.pc.Key(kEsc);
  ASSERT_TRUE(f.Finish());
  EXPECT_EQ(f.out.returned, 0);
}

TEST(DialogRun, FullFieldRefusesTheNextKeyVisibly) {
  RunFixture f;
  f.Start(Kind::Field, 1);
  f.pc.Type(Repeat('k', 61));
  ASSERT_TRUE(f.pc.WaitIdle());
  // The refused key's notice stands in the field, white on red, until the next key.
  EXPECT_EQ(f.pc.RowRange(8, 10, 20), "Znak sa nedá zapísať");
  EXPECT_EQ(f.pc.Attr(10, 8), 0x4F);
  EXPECT_EQ(f.pc.CursorColumn(), 70);
  EXPECT_EQ(f.pc.CursorRow(), 8);
  EXPECT_FALSE(pc::CursorHidden());
  f.pc.Key(kBackspace);  // takes the refused key back: the text is whole again
  ASSERT_TRUE(f.pc.WaitIdle());
  EXPECT_EQ(f.pc.RowRange(8, 10, 61), Repeat('k', 60) + " ");
  EXPECT_EQ(f.pc.Attr(10, 8), 0x30);
  f.pc.Key(kBackspace);
  ASSERT_TRUE(f.pc.WaitIdle());
  EXPECT_EQ(f.pc.CursorColumn(), 69);
  EXPECT_EQ(f.pc.RowRange(8, 68, 2), "k ");
  f.pc.Key(kEnter);
  ASSERT_TRUE(f.Finish());
  EXPECT_EQ(f.out.fieldLength, 59);
  EXPECT_EQ(f.out.result, Repeat('k', 59));
}

TEST(DialogRun, MarkedTextShowsMarkedUntilAKey) {
  RunFixture f;
  f.Start(Kind::Mask, 1);
  ASSERT_TRUE(f.pc.WaitIdle());
  EXPECT_EQ(f.pc.RowRange(8, 10, 4), "*.* ");
  EXPECT_EQ(f.pc.Attr(10, 8), 0x1F);
  EXPECT_EQ(f.pc.Attr(13, 8), 0x30);
  f.pc.Key(KeyFor('a'));
  ASSERT_TRUE(f.pc.WaitIdle());
  EXPECT_EQ(f.pc.RowRange(8, 10, 4), "a   ");
  EXPECT_EQ(f.pc.Attr(10, 8), 0x30);
  f.pc.Key(kEsc);
  ASSERT_TRUE(f.Finish());
}

TEST(DialogRun, IncrementalFieldShowsTwelveCellsAndCursorAfterText) {
  RunFixture f;
  f.Start(Kind::Search, 1);
  ASSERT_TRUE(f.pc.WaitIdle());
  EXPECT_EQ(f.pc.RowRange(22, 10, 13), "ab          █");
  EXPECT_EQ(f.pc.Attr(21, 22), 0x30) << "twelve cells, wider than the field";
  EXPECT_EQ(f.pc.Attr(22, 22), 0x07);
  EXPECT_EQ(f.pc.CursorColumn(), 12);
  EXPECT_EQ(f.pc.CursorRow(), 22);
  f.pc.Key(KeyFor('Q'));
  ASSERT_TRUE(f.Finish());
  EXPECT_EQ(f.out.returned, 255);
  EXPECT_EQ(f.out.result, "abQ");
  EXPECT_EQ(f.out.fieldLength, 3);
  EXPECT_EQ(f.out.fieldText, "abQ");
}

struct ClickCase {
  const char* name;
  Kind kind;
  uint16_t column, row;
  int returned;  // 0: nothing chosen (the test then releases and presses Esc)
  std::string result;
};

// "Ano" at (20, 9): face 20..24, its "▄" at 25, the shadow row 10 from 21 to 25.
const ClickCase kClickCases[] = {
    {"LeftBlankOfFace", Kind::Question, 20, 9, 1, "init"},
    {"RightBlankOfFace", Kind::Question, 24, 9, 1, "init"},
    {"SecondButton", Kind::Question, 32, 9, 2, "init"},
    {"LastButtonLastCell", Kind::Question, 47, 9, 3, "init"},
    {"HalfBlockOfShadow", Kind::Question, 25, 9, 0, "init"},
    {"BlankRightOfShadow", Kind::Question, 26, 9, 0, "init"},
    {"ShadowRow", Kind::Question, 22, 10, 0, "init"},
    {"ListItemGivesCaption", Kind::List, 29, 8, 3, "EDIT.COM"},
    {"BesideTheWindow", Kind::List, 70, 20, 0, "init"},
};

TEST(DialogRun, MouseClicks) {
  for (const ClickCase& c : kClickCases) {
    SCOPED_TRACE(c.name);
    RunFixture f;
    pc::SetClock(pc::LocalTime{2024, 5, 1, 12, 0, 0, 0, 3}, true);
    f.Start(c.kind, 1, true);
    ASSERT_TRUE(f.pc.WaitIdle());
    const int64_t before = pc::ClockMs();
    f.pc.Mouse(c.column, c.row, 1);
    if (c.returned == 0) {
      ASSERT_TRUE(f.WaitMouseSeen());
      ASSERT_TRUE(f.pc.Running());
      f.pc.Mouse(c.column, c.row, 0);
      f.pc.Key(kEsc);
    }
    ASSERT_TRUE(f.Finish());
    EXPECT_EQ(f.out.returned, c.returned);
    EXPECT_EQ(f.out.result, c.result);
    if (c.returned != 0) {
      EXPECT_GE(pc::ClockMs() - before, 500) << "the choice is shown 500 ms";
    }
    EXPECT_FALSE(pc::MousePointerVisible());
    pc::ResetClock();
  }
}

// A tap: press and release both reach the machine before the program looks (one terminal
// report batch, as a touchpad sends them).
TEST(DialogRun, QuickTapsChooseTheButtonTapped) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint16_t, uint16_t>> before;  // taps that choose nothing first
    uint16_t column, row;
    int returned;
  };
  const Case cases[] = {
      {"FirstTap", {}, 42, 9, 3},
      {"AfterATapBesideTheButtons", {{5, 2}}, 32, 9, 2},
      {"AfterTwoTapsOnTheShadow", {{25, 9}, {22, 10}}, 20, 9, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunFixture f;
    pc::SetClock(pc::LocalTime{2024, 5, 1, 12, 0, 0, 0, 3}, true);
    f.Start(Kind::Question, 1, true);
    ASSERT_TRUE(f.pc.WaitIdle());
    for (const auto& [column, row] : c.before) {
      f.pc.Mouse(column, row, 1);
      f.pc.Mouse(column, row, 0);
      ASSERT_TRUE(f.WaitMouseSeen());
      ASSERT_TRUE(f.pc.WaitIdle());
    }
    f.pc.Mouse(c.column, c.row, 1);
    f.pc.Mouse(c.column, c.row, 0);
    ASSERT_TRUE(f.Finish());
    EXPECT_EQ(f.out.returned, c.returned);
    pc::ResetClock();
  }
}

// The CD panel runs its dialog again after each choice: a button still held must not choose
// again, and a new press afterwards does.
TEST(DialogRun, PressHeldAfterAChoiceChoosesNothingMore) {
  RunFixture f;
  pc::SetClock(pc::LocalTime{2024, 5, 1, 12, 0, 0, 0, 3}, true);
  f.Start(Kind::Question, 1, true, true);
  ASSERT_TRUE(f.pc.WaitIdle());
  f.pc.Mouse(32, 9, 1);
  ASSERT_TRUE(f.WaitMouseSeen());
  ASSERT_TRUE(f.pc.WaitIdle());
  f.pc.Mouse(33, 9, 1);  // still held, moved on the same button
  ASSERT_TRUE(f.WaitMouseSeen());
  ASSERT_TRUE(f.pc.WaitIdle());
  EXPECT_TRUE(f.pc.Running()) << "the held press chose again";
  f.pc.Mouse(33, 9, 0);
  ASSERT_TRUE(f.WaitMouseSeen());
  f.pc.Mouse(42, 9, 1);
  ASSERT_TRUE(f.Finish());
  EXPECT_EQ(f.out.returned, 2);
  EXPECT_EQ(f.out.again, 3);
  pc::ResetClock();
}

TEST(DialogRun, MouseChoiceShowsChosenButtonFocused) {
  RunFixture f;
  pc::SetClock(pc::LocalTime{2024, 5, 1, 12, 0, 0, 0, 3}, true);
  f.Start(Kind::Question, 1, true);
  ASSERT_TRUE(f.pc.WaitIdle());
  EXPECT_TRUE(pc::MousePointerVisible());
  f.pc.Mouse(42, 9, 1);
  ASSERT_TRUE(f.Finish());
  EXPECT_EQ(f.out.returned, 3);
  EXPECT_EQ(f.pc.Attr(40, 9), 0x2E);
  EXPECT_EQ(f.pc.Attr(20, 9), 0x20);
  pc::ResetClock();
}

TEST(DialogRun, HeldMouseOutsideButtonsKeepsKeysWaiting) {
  RunFixture f;
  f.Start(Kind::Question, 2, true);
  ASSERT_TRUE(f.pc.WaitIdle());
  // The press is seen before the key comes: a key and a press that arrive together may be
  // taken in either order.
  f.pc.Mouse(5, 2, 1);
  ASSERT_TRUE(f.WaitMouseSeen());
  f.pc.Key(kEnter);
  f.pc.Mouse(5, 2, 1);  // a second report: the program must poll again, still running
  ASSERT_TRUE(f.WaitMouseSeen());
  EXPECT_TRUE(f.pc.Running());
  EXPECT_EQ(pc::KeyboardPending(), 1);
  f.pc.Mouse(5, 2, 0);
  ASSERT_TRUE(f.Finish());
  EXPECT_EQ(f.out.returned, 2);
}

TEST(DialogRun, MousePressWithoutButtonsWaitsForAKey) {
  RunFixture f;
  f.Start(Kind::Search, 1, true);
  ASSERT_TRUE(f.pc.WaitIdle());
  f.pc.Mouse(12, 22, 1);
  ASSERT_TRUE(f.WaitMouseSeen());
  ASSERT_TRUE(f.pc.WaitIdle());
  EXPECT_TRUE(f.pc.Running());
  f.pc.Mouse(12, 22, 0);
  f.pc.Key(KeyFor('z'));
  ASSERT_TRUE(f.Finish());
  EXPECT_EQ(f.out.returned, 255);
  EXPECT_EQ(f.out.result, "abz");
}

}  // namespace
