// rights.cpp - VERIFY, LOZINKA, the login, PRIO_NEW, PRIO_EX, MAS_PWD.
#include "zolt/core/rights.h"

#include "zolt/core/file_faults.h"
#include "zolt/core/install_settings.h"
#include "zolt/core/net.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"

namespace zolt::core {

namespace con = platform::console;
namespace tb = platform::tables;
using platform::Value;

namespace {

// Saves the screen, shows an image with the warning tone, waits for a key.
void refusal(std::string_view image) {
  con::Console& c = con::console();
  con::ScreenGuard guard(c);
  SM(image);
  ZVUK_UPOZ();
  c.keyboard().wait(std::nullopt);
}

// Level '1' passes every key, '2' passes keys needing '2' or '3', and '3' passes only '3'. Any
// other level is refused, including the ' ' given for an empty one. A required ' ' (an empty
// PRIORIT) passes only level '1'. For example, level '2' against required '1' gives false.
bool allowed(char level, char required) {
  if (level == '1') return true;
  if (level == '2') return required == '2' || required == '3';
  if (level == '3') return required == '3';
  return false;
}

}  // namespace

void PRIO_NEMA() { refusal("prio_n"); }
void LOW_PRIO() { refusal("l_prio"); }

bool VERIFY(std::string_view key) {
  const std::string level = varText("PRIORITY");
  // Level "1" is decided before the table is opened, so it passes even when no rights table can be
  // found.
  if (level == "1") return true;
  tb::WorkAreas& wa = tb::workAreas();
  // The caller's area is remembered here so that every return path below selects it again.
  const int area = wa.selected();
  (void)wa.select(0);
  // The fixed fallback is tried only when it is there, so a missing rights
  // table is told once (by the open), then the item is refused.
  constexpr const char* kFallback = "C:\\ZOLT.14\\DBF0\\priorit";
  if (!NET_USE(joinWin(varText("DBFVAR"), "priorit")) &&
      !(platform::os::fileExists(std::string(kFallback) + ".dbf") && NET_USE(kFallback))) {
    (void)wa.select(area);
    return false;
  }
  tb::WorkArea& p = wa.current();
  std::optional<char> required;
  tb::Status s = p.goTop();
  // The first row in table order whose FJA begins with the key wins, so key "FAK" also matches an
  // FJA of "FAKX".
  for (; s.isOk() && !p.eof(); s = p.skip()) {
    const std::string fja = p.get("FJA").text();
    if (fja.compare(0, key.size(), key) == 0) {
      std::string r = trim(p.get("PRIORIT").text());
      required = r.empty() ? ' ' : r[0];
      break;
    }
  }
  (void)wa.close(p.number());
  (void)wa.select(area);
  if (!checked(s)) return false;  // a damaged table is no missing key
  if (!required) {
    PRIO_NEMA();
    return false;
  }
  if (allowed(level.empty() ? ' ' : level[0], *required)) return true;
  LOW_PRIO();
  return false;
}

std::optional<std::string> LOZINKA(int row, int col) {
  con::Console& c = con::console();
  con::ColourGuard colours(c);
  NEVIDLJIVO();
  c.settings().confirm = false;
  c.screen().setCursorShape(con::CursorShape::None);
  // Ten spaces are filled position by position, so positions never typed stay blank; PRIJAVA
  // right-trims them away.
  std::string pw(10, ' ');
  auto finish = [&] {
    c.settings().confirm = true;
    c.screen().setCursorShape(con::CursorShape::Normal);
  };
  for (int n = 1; n <= 10; ++n) {
    c.screen().setCursor(row, col + n);
    int k = c.keyboard().wait(std::nullopt);
    if (k == con::keys::kEsc) {
      NORMAL();
      c.clear();
      finish();
      return std::nullopt;
    }
    if (k == con::keys::kEnter) break;
    if (k >= 33 && k <= 126) {
      pw[std::size_t(n - 1)] = char(k);
      c.say(row, col + n, "*", "W+/N");
    } else if ((k == con::keys::kBackspace || k == con::keys::kLeft) && n > 1) {
      pw[std::size_t(n - 2)] = ' ';
      c.say(row, col + n - 1, " ", "W+/N");
      n -= 2;
    }
    // The key after the tenth position is read and dropped, and the loop then ends because n
    // passes 10.
    if (n == 10) c.keyboard().wait(std::nullopt);  // one more key, discarded
  }
  finish();
  return pw;
}

// An empty string means there is no master login, because PRIJAVA checks the master hash only when
// it is not empty.
std::string MAS_PWD() { return install::setting("MAS_HASH").value_or(std::string()); }

void MAS_ULAZ() {
  con::Console& c = con::console();
  con::ScreenGuard guard(c);
  clearRow(24);
  c.say(24, 10, "Master login !");
  c.flush();
  c.tone(1250, 12);
  c.tone(2500, 14);
  c.tone(1250, 4);
}

bool PRIJAVA(const LoginLayout& L) {
  con::Console& c = con::console();
  tb::WorkArea& oper = tb::workAreas().current();
  setVar("MAS_P", Value::character(MAS_PWD()));
  for (;;) {
    Value code = Value::character("   ");
    platform::forms::FormResult r =
        platform::forms::editField(c, L.codeRow, L.codeCol, platform::forms::bindValue("M_SIF_OP", code), "@!",
                                   {"PRIJAVA", __LINE__, "M_SIF_OP"});
    if (r.exitKey == con::keys::kEsc) return false;
    std::string typed = upper(code.text());
    // The code is upper-cased and padded to three characters, so "ab" is sought as "AB ".
    typed.resize(3, ' ');
    setVarText("M_SIF_OP", typed);
    // A damaged index is reported, never taken for an unknown code.
    const std::optional<bool> known = findByKey(oper, typed, "SIF_OP");
    // A fault ends the login with false, the same result as Esc.
    if (!known) return false;
    if (!*known) {
      refusal("l_pog");
      continue;
    }
    std::optional<std::string> pw = LOZINKA(L.pwRow, L.pwCol);
    if (!pw) return false;
    const std::string name = oper.get("IME").text();
    const std::string level = trim(oper.get("PRIORITET").text());
    setVarText("M_IME", name);
    const std::string master = varText("MAS_P");
    setVarText("M_PW", std::string(10, ' '));  // the typed password is not kept
    // The master hash is tried first, against the typed password without its padding. A match sets
    // level "1" whatever the operator's own PRIORITET is.
    if (!master.empty() && password::verify(master, rtrim(*pw))) {
      MAS_ULAZ();
      setVarText("PRIORITY", "1");
      c.say(L.masterRow, L.masterCol, "KORVAN - Master login !");
      return true;
    }
    // Otherwise the operator row's CHK decides, together with the name, code, typed password and
    // level.
    if (SIF_PROVJERA(oper.get("CHK").text(), name, typed, *pw, level)) {
      setVarText("PRIORITY", level);
      c.say(L.nameRow, L.nameCol, trim(name));
      ZVUK();
      return true;
    }
    refusal("l_pog");
    // Eleven blanks cover the password starting at pwCol; the stars were written at pwCol+1 to
    // pwCol+10. The loop then asks for the code again.
    c.say(L.pwRow, L.pwCol, std::string(11, ' '));
  }
}

bool PRIO_NEW() {
  con::Console& c = con::console();
  c.screen().setCursorShape(con::CursorShape::Normal);
  ZVUK2();
  con::ScreenGuard guard(c);
  tb::WorkAreas& wa = tb::workAreas();
  const int area = wa.selected();
  (void)wa.select(0);
  bool loggedIn = false;
  // PRIJAVA needs OPER ordered by code, so the login runs only when both the table and its index
  // opened in area 0.
  if (NET_USE(joinWin(varText("DBFVAR"), "oper")) && openIndex(joinWin(varText("DBFVAR"), "oper"))) {
    SM("ul_pwd2");
    loggedIn = PRIJAVA(kRelogin);
    (void)wa.close(wa.selected());
  } else if (wa.current().isOpen()) {
    (void)wa.close(wa.selected());
  }
  c.screen().setCursorShape(con::CursorShape::None);
  (void)wa.select(area);
  return loggedIn;
}

void PRIO_EX() {
  con::Console& c = con::console();
  con::ScreenGuard guard(c);
  SM("prio_ex1");
  ZVUK();
  c.keyboard().wait(con::seconds(0.5));
  // The level drops to "3" without any question, after a key or half a second.
  setVarText("PRIORITY", "3");
}

std::string BAZA_PRIO() {
  tb::WorkArea& p = tb::workAreas().current();
  const int area = p.number();
  std::string out;
  tb::Status s = p.goTop();
  for (; s.isOk() && !p.eof(); s = p.skip()) {
    // Each row adds the trimmed length of FJA, its record number and the numeric PRIORIT,
    // truncated to a whole number. FJA "FAK" at record 2 with PRIORIT "3" adds "8". The numbers
    // are joined with no separator, and a PRIORIT that is not numeric counts as 0.
    double n = double(trim(p.get("FJA").text()).size()) + double(p.recno()) +
               std::atof(trim(p.get("PRIORIT").text()).c_str());
    out += std::to_string(long(n));
  }
  (void)checked(s);
  (void)tb::workAreas().select(area);
  return out;
}

}  // namespace zolt::core
