// till_output.cpp - the cash-register program's end menus and printer route.
#include "zolt/core/output/till_output.h"

#include <string>

#include "zolt/core/install_settings.h"
#include "zolt/core/output/letters.h"
#include "zolt/core/output/report.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/values/value.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"

namespace zolt::core::till {

namespace con = platform::console;
namespace os = platform::os;
using platform::Value;

namespace {

void failed(std::string_view utf8) {
  con::Console& c = con::console();
  const std::string saved = c.screen().save(23, 0, 24, con::kScreenCols - 1);
  rowMessage(t852(utf8));
  ZVUK_UPOZ();
  c.keyboard().wait(std::nullopt);
  c.screen().restore(23, 0, 24, con::kScreenCols - 1, saved);
}

// The print program of mode "W": the number of copies asked where the
// calling menu has room, then the program with the RTF twin.
void windowsPrint(const std::string& twin, bool fromDocument) {
  con::Console& c = con::console();
  con::ScreenGuard screen(c);
  const int col = fromDocument ? 43 : 41;
  const std::string prompt = fromDocument ? t852("Željeni broj kopija: ") : "  Br.kopija: ";
  c.screen().fill(22, col, 22, 71, ' ', c.standardAttr());
  c.put(22, col, prompt, c.enhancedAttr());
  Value copies = Value::number(1);
  const platform::forms::FormResult r = platform::forms::editField(
      c, 22, col + int(prompt.size()), platform::forms::bindValue("M_BR_KP", copies), "99", {"PISAC", 0, "M_BR_KP"});
  if (r.exitKey == con::keys::kEsc) return;
  const int n = int(copies.num());
  if (n < 1) return;  // no copies asked for: nothing to print
  setVarText("M_BR_KP", std::to_string(n));
  c.screen().fill(22, col, 22, 71, ' ', c.standardAttr());
  const std::string wait = fromDocument ? t852("  Pričekajte molim...   ") : t852("   Pričekajte...  ");
  c.put(22, col, wait, con::Attr(c.enhancedAttr() | 0x80));
  // The access code on standard input (empty when the installation sets none).
  const std::optional<std::string> code = install::setting(kWindowsPrintCodeSetting);
  (void)runOutputProgram({kWindowsPrintProgram, os::mapPathForOpen(twin), std::to_string(n), "ZOLT"},
                         code ? *code + "\n" : std::string());
}

// The end menu on screen `screenName` until Esc; `document` adds "Izmjene".
void endMenu(const char* screenName, bool document) {
  con::Console& c = con::console();
  con::ScreenGuard screen(c);
  ZVUK();
  SM(screenName);
  const std::vector<con::MenuItem> items = document
      ? con::rowMenu(22, {{43, "Prikaz"}, {52, "Ispis"}, {60, "Izmjene"}})
      : con::rowMenu(22, {{43, "Prikaz"}, {52, "Ispis"}});
  const std::string menuScreen = c.screen().saveAll();
  int choice = 1;
  for (;;) {
    c.screen().restoreAll(menuScreen);
    const int k = con::menuChoose(c, items, choice, {"POZOR", 0, ""});
    if (k == 0) return;
    choice = k;
    if (k == 1) EKRAN();
    else if (k == 2) PISAC(document);
    else IZMJENA();
  }
}

}  // namespace

void PISAC(bool fromDocument) {
  const std::string mode = upper(trim(varText("POZ_BR")));
  // The twin by the print mode: "W" RTF, "C" plain letters, blank the 7-bit
  // letters, any other mode an unchanged copy.
  if (!CONVERT_U_852()) {
    failed(" DATOTEKA " + varText("NAZIV852") + " SE NE MOŽE NAPISATI ");
    return;
  }
  const std::string twin = varText("NAZIV852");
  if (mode == "W" && !varFlag("MREZA")) {
    windowsPrint(twin, fromDocument);
    return;
  }
  con::ScreenGuard screen(con::console());
  (void)printRaw(twin);
}

void POZOR() {
  closeReport();
  endMenu("mas_lst0", false);
}

void POZOR2() {
  closeReport();
  endMenu("mas_lstO", false);
}

void POZOR3(bool fromReprint) {
  closeReport(!fromReprint);
  endMenu("mas_lstx", true);
}

}  // namespace zolt::core::till
