// Console output helpers shared by the drawing files.
#include "panels/text.h"

#include "pc/codepage.h"
#include "pc/console.h"

namespace panels {

std::string Cp(std::string_view utf8) { return pc::Utf8ToCodePage(utf8, '?').value_or(""); }

void PutText(int x, int y, uint8_t attr, std::string_view bytes) {
  namespace con = pc::console;
  con::GotoXY(static_cast<uint8_t>(x), static_cast<uint8_t>(y));
  con::SetTextAttr(attr);
  con::Write(bytes);
}

}  // namespace panels
