// The command line's text and its place on row ScreenRows - 1 after the prompt. CmdScroll is the
// index of the first character shown; it moves by one per character typed or removed once the
// line is longer than the row, so the cursor always stays on the row.
#include "shell/command_line.h"

#include <string>

#include "panels/panel_modes.h"
#include "panels/program_state.h"
#include "panels/text.h"
#include "pc/codepage.h"
#include "pc/console.h"
#include "screen/screen.h"
#include "shell/shell_state.h"

namespace shell {

namespace {
constexpr uint8_t kMessageAttr = panels::Attr(4, 15);  // white on red, as the error windows
}  // namespace

void ShowCommandLineMessage(std::string_view codePageText) {
  Shell().CmdMessage = std::string(codePageText);
  RedrawCommandLine();
}

bool CommandLineOverflows() {
  const auto& sh = Shell();
  const int prompt = Panels().PromptWidth;
  int columns = screen::Sizes().ScreenColumns;
  // The cursor column after the last character must stay within the row's columns.
  return sh.CmdLen - sh.CmdScroll + prompt + 2 > columns;
}

void TypeCharacter(uint8_t ch) {
  auto& sh = Shell();
  // Every printable ASCII character can be typed: the line goes to the host shell, where the
  // vertical bar, the tilde and the braces are everyday syntax (pipes, home, lists). So can the
  // code page's letters above 127, which names are made of; DEL, the frame and block signs not.
  bool takes = (ch >= 32 && ch <= 126) || (ch >= 128 && pc::CodePageIsLetter(ch));
  if (!takes || sh.CmdLen >= 255) return;
  std::string text = sh.CmdLine.Str();
  text += static_cast<char>(ch);
  sh.CmdLine.Set(text);
  sh.CmdLen = sh.CmdLine.Len;
  if (CommandLineOverflows()) ++sh.CmdScroll;
}

void BackspaceKey() {
  auto& sh = Shell();
  if (sh.CmdLen == 0) return;
  std::string text = sh.CmdLine.Str();
  text.pop_back();
  sh.CmdLine.Set(text);
  sh.CmdLen = sh.CmdLine.Len;
  if (sh.CmdScroll > 1) --sh.CmdScroll;
}

void ClearCommandLine() {
  auto& sh = Shell();
  sh.CmdLine.Set("");
  sh.CmdLen = 0;
  sh.CmdScroll = 1;
}

void SetCommandLine(std::string_view text) {
  auto& sh = Shell();
  sh.CmdLine.Set(text);
  sh.CmdLen = sh.CmdLine.Len;
}

void EscKey() {
  if (Shell().CmdLen > 0) ClearCommandLine();
  else panels::TogglePanels(Panels(), Shell().UserScreen);
}

void RedrawCommandLine() {
  namespace con = pc::console;
  const auto& sh = Shell();
  const int prompt = Panels().PromptWidth;
  const auto& sz = screen::Sizes();
  int row = sz.ScreenRows - 1;
  int width = sz.ScreenColumns - prompt - 1;
  if (width <= 0) return;
  std::string cells;
  if (sh.CmdLen == 0 && !sh.CmdMessage.empty()) {
    // Nothing to run is hidden: the report stands only on an empty line.
    cells = sh.CmdMessage.substr(0, static_cast<size_t>(width));
    panels::PutText(prompt + 1, row, kMessageAttr, cells);
    std::string rest(static_cast<size_t>(width) - cells.size(), ' ');
    panels::PutText(prompt + 1 + static_cast<int>(cells.size()), row, panels::kPromptAttr, rest);
    con::GotoXY(static_cast<uint8_t>(prompt + 1), static_cast<uint8_t>(row));
    return;
  }
  std::string_view text = sh.CmdLine.View();
  size_t from = sh.CmdScroll >= 1 ? sh.CmdScroll - 1u : 0u;
  if (from < text.size()) cells = text.substr(from, static_cast<size_t>(width));
  cells.resize(static_cast<size_t>(width), ' ');
  panels::PutText(prompt + 1, row, panels::kPromptAttr, cells);
  int cursor = sh.CmdLen - sh.CmdScroll + prompt + 2;
  if (cursor < 1) cursor = 1;
  if (cursor > sz.ScreenColumns) cursor = sz.ScreenColumns;
  con::GotoXY(static_cast<uint8_t>(cursor), static_cast<uint8_t>(row));
}

}  // namespace shell
