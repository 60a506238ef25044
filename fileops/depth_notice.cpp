// The notice for a directory deeper than a panel's path reaches.
#include "fileops/depth_notice.h"

#include "fileops/windows.h"
#include "pc/dos/dos.h"

namespace fileops {
namespace dos = pc::dos;

namespace {
constexpr size_t kMaxCurrentDirectory = 78;  // "C:\WORK\SUB": what a current directory holds
}  // namespace

bool NoticeTooDeep(toolkit::DialogVar& dialog, const std::string& dosPath,
                   const std::string& name) {
  auto dir = dos::OpenTreeDir(dosPath);  // it exists and is a directory
  if (!dir.Ok()) return false;
  const auto form = dos::CanonicalDosPath(dosPath);
  if (!form || form->size() <= kMaxCurrentDirectory) return false;
  MessageWindow w;
  w.X1 = 10, w.Y1 = 6, w.X2 = 70, w.Y2 = 15;
  w.Title = "Chyba";
  w.Message = "Cesta k adresáru by mala viac ako 78 znakov";
  w.MessageX = 18;
  w.NameLeft = 10, w.NameRight = 70;
  AskWindow(dialog, w, name, {{36, "Zrušiť"}});
  return true;
}

}  // namespace fileops
