// card.cpp - card variables, display, entry, storing and code allocation.
#include "zolt/partners/card.h"

#include <cctype>
#include <cstdio>
#include <map>

#include "zolt/core/net.h"
#include "zolt/core/platform/console/alert.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"

namespace zolt::partners {

namespace dates = platform::dates;
using core::t852;
using core::trim;

// Variable, field, row, column, picture, width, decimals. Form fields in the
// order of the card form; SIFRA1 first, the two fields off the form last.
const CardField kCardFields[] = {
    {"M_SIFRA1", "SIFRA1", 3, 14, "@K!", 8, 0},
    {"M_NASLOV", "NASLOV", 4, 14, "", 20, 0},
    {"M_PODUZ", "PODUZECE", 5, 14, "", 30, 0},
    {"M_MAT_BR2", "MAT_BR2", 3, 63, "999999999999999", 15, 0},
    {"M_MAT_BR", "MAT_BR", 4, 63, "99999999999", 12, 0},
    {"M_SIFRA", "SIFRA", 5, 63, "", 5, 0},
    {"M_SIFRA2", "SIFRA2", 6, 63, "", 10, 0},
    {"M_KONT1", "KONTAKT1", 7, 20, "", 30, 0},
    {"M_KONT2", "KONTAKT2", 8, 20, "", 30, 0},
    {"M_ULICA", "ULICA", 9, 20, "", 30, 0},
    {"M_DRZAVA", "DRZAVA", 10, 20, "", 3, 0},
    {"M_PBR", "PBR", 10, 24, "", 5, 0},
    {"M_MJESTO", "MJESTO", 10, 30, "", 30, 0},
    {"M_TELEF", "TELEFON", 7, 63, "", 15, 0},
    {"M_FAX", "FAX", 8, 63, "", 15, 0},
    {"M_ZR1", "ZIRO_RN1", 11, 13, "", 21, 0},
    {"M_ZR2", "ZIRO_RN2", 11, 35, "", 2, 0},
    {"M_ZR3", "ZIRO_RN3", 11, 39, "", 21, 0},
    {"M_E_MAIL", "E_MAIL", 12, 13, "", 30, 0},
    {"M_WWW", "WWW", 12, 51, "", 20, 0},
    {"M_SKTODN", "SKONTODN", 10, 72, "999", 3, 0},
    {"M_SKTOPP", "SKONTOPP", 11, 72, "99.99", 5, 2},
    {"M_RABAT", "RABAT", 13, 11, "99.99", 5, 2},
    {"M_RABAT2", "RABAT2", 14, 11, "99.99", 5, 2},
    {"M_NETTO", "NETTO", 15, 11, "999", 3, 0},
    {"M_DOBAV", "DOBAV", 14, 24, "9999999999.99", 18, 2},
    {"M_KUPAC", "KUPAC", 15, 24, "9999999999.99", 18, 2},
    {"M_DATUM1", "DATUM1", 13, 46, "@D", 8, 0},
    {"M_DATUM2", "DATUM2", 14, 46, "@D", 8, 0},
    {"M_DATUM3", "DATUM3", 15, 46, "@D", 8, 0},
    {"M_SELA", "SELA", 13, 58, "", 20, 0},
    {"M_SELB", "SELB", 14, 58, "", 20, 0},
    {"M_SELC", "SELC", 15, 58, "", 20, 0},
    {"M_SELE", "SELECT2", -1, 0, "", 1, 0},
    {"M_VR_DRZ", "VR_DRZ", -1, 0, "", 1, 0},
};
// Derived from the array's size, so adding a row to kCardFields needs no other change.
const std::size_t kCardFieldCount = sizeof kCardFields / sizeof kCardFields[0];

namespace {

// The card as loaded by ADR_REV; empty after ADR_INIT (a new card).
std::map<std::string, Value> g_loaded;

// A picture that starts with '9' marks a numeric field; "@K!" and "" are text pictures, and "@D"
// is a date.
bool isPicNumber(const CardField& f) { return f.picture[0] == '9'; }
bool isDate(const CardField& f) { return std::string_view(f.picture) == "@D"; }

// Gives the value a new card starts with. SELECT2 is false, DATUM1 is today and the other dates
// are 0. Numeric pictures give a zero of the field's width and decimals, except MAT_BR and
// MAT_BR2, which stay text of blanks. DRZAVA is "HR ", VR_DRZ is "1", and everything else is
// blanks of the field's width.
Value blankOf(const CardField& f) {
  const std::string_view field = f.field;
  if (field == "SELECT2") return Value::logical(false);
  if (isDate(f)) return Value::date(field == "DATUM1" ? dates::today() : 0);
  if (isPicNumber(f) && field != "MAT_BR" && field != "MAT_BR2") return Value::number(0, f.width, f.decimals);
  if (field == "DRZAVA") return Value::character("HR ");
  if (field == "VR_DRZ") return Value::character("1");
  return Value::character(std::string(std::size_t(f.width), ' '));
}

// ADR_POH uses this to skip unchanged fields. Text is compared without trailing blanks, so "AB  "
// equals "AB". Values of two different kinds never match; two values of a kind not listed above
// match on type alone.
bool sameValue(const Value& a, const Value& b) {
  if (a.isText() && b.isText()) return core::rtrim(a.text()) == core::rtrim(b.text());
  if (a.isNumber() && b.isNumber()) return a.num() == b.num();
  if (a.isDate() && b.isDate()) return a.day() == b.day();
  if (a.isLogical() && b.isLogical()) return a.flag() == b.flag();
  return a.type() == b.type();
}

// Numbers right-aligned in `width`; turnovers with blanks between thousands.
std::string numberShown(const CardField& f, double v) {
  char buf[64];
  const std::string_view field = f.field;
  if (field == "KUPAC" || field == "DOBAV") {
    std::snprintf(buf, sizeof buf, "%.2f", v);
    std::string s = buf;
    const bool neg = !s.empty() && s[0] == '-';
    if (neg) s.erase(0, 1);
    // "%.2f" always prints a point, so both find calls land on it.
    std::string whole = s.substr(0, s.find('.')), frac = s.substr(s.find('.'));
    std::string grouped;
    for (std::size_t i = 0; i < whole.size(); ++i) {
      if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ' ';
      grouped += whole[i];
    }
    s = (neg ? "-" : "") + grouped + frac;
    return s.size() < 13 ? std::string(13 - s.size(), ' ') + s : s;
  }
  // Other numbers use the field's width and decimals; for example, RABAT 7.5 becomes " 7.50".
  std::snprintf(buf, sizeof buf, "%*.*f", f.width, f.decimals, v);
  return buf;
}

// A '9'-picture field holding neither text nor a number is also shown through numberShown. MAT_BR,
// which blankOf keeps as text, falls through to padded text.
std::string shown(const CardField& f, const Value& v) {
  if (v.isNumber() || (isPicNumber(f) && !v.isText())) return numberShown(f, v.num());
  if (v.isDate()) return dates::dtoc(v.day());
  return padded(v.text(), std::size_t(f.width));
}

// The code prompt on row 3; false after Esc or an empty code.
bool askCode(tb::WorkArea& partners) {
  con::Console& c = con::console();
  c.clear(3, 22, 3, 79);
  for (;;) {
    // Padded to 8 so the field is edited at its full width.
    core::setVar("M_SIFRA1", Value::character(padded(textVar("M_SIFRA1"), 8)));
    fm::FormResult r = fm::editField(c, 3, 14, fm::bindVariable("M_SIFRA1"), "@K!", {"ADR_UPUN", __LINE__, "M_SIFRA1"});
    const std::string code = trim(textVar("M_SIFRA1"));
    if (r.exitKey == con::keys::kEsc || code.empty()) {
      core::setVar("M_SIFRA1", Value::character(std::string(8, ' ')));
      return false;
    }
    if (code == "?") {
      double counter = 0;
      {
        SelectGuard sel;
        bool opened = false;
        // openTable leaves the counter table current. It is closed again only if this call opened
        // it, so a table that was already open stays open.
        if (!core::openTable(tableAt(core::joinWin(textVar("DBFVAR"), "rbr_a_s"), "RBR_A_S", {}, false, &opened))) {
          core::setVar("M_SIFRA1", Value::character(std::string(8, ' ')));
          return false;
        }
        tb::WorkArea& cnt = tb::workAreas().current();
        (void)cnt.goTop();
        // An empty counter table counts as 0, so the proposal starts at 1.
        counter = cnt.eof() ? 0 : cnt.get("RBR_ADR").num();
        if (opened) core::closeTable("RBR_A_S");
      }
      core::setVar("M_SIFRA1", Value::character(padded(proposeCode(partners, counter), 8)));
      continue;
    }
    if (codeExists(partners, code)) {
      core::ZVUK();
      core::SREDINA(t852("Unešena šifra već postoji ! Ponovite unos !"), 23);
      c.keyboard().wait(std::nullopt);
      c.clear(23, 0, 23, 79);
      continue;
    }
    // The counter moves only after the code has been found free. If the counter cannot be opened
    // or locked, the entry is abandoned.
    if (!raiseCounter(code)) {
      core::setVar("M_SIFRA1", Value::character(std::string(8, ' ')));
      return false;
    }
    return true;
  }
}

// Scans every row and skips deleted ones. The first KRATICA that matches M_DRZAVA, ignoring case
// and blanks, gives M_VR_DRZ its VRSTA as one character. If nothing matches, M_VR_DRZ becomes "3"
// and a warning box is shown.
void lookUpCountry(tb::WorkArea& countries) {
  const std::string code = up(trim(textVar("M_DRZAVA")));
  for ((void)countries.goTop(); !countries.eof(); (void)countries.skip(1)) {
    if (countries.isDeleted()) continue;
    if (up(trim(countries.get("KRATICA").text())) == code) {
      core::setVar("M_VR_DRZ", Value::character(padded(trim(countries.get("VRSTA").text()), 1)));
      return;
    }
  }
  core::setVar("M_VR_DRZ", Value::character("3"));
  con::alertBox(con::console(),
                t852("PAŽNJA - NIJE PRONAĐENA OZNAKA OVE DRŽAVE;;Podesite šifre u prog. dijelu - Servis - Države"));
}

}  // namespace

std::string activeAlias() { return trim(textVar("ADR_AKT")); }

// Every variable gets its blank, including the two that are not on the form. The empty snapshot
// makes the next ADR_POH write every field.
void ADR_INIT() {
  for (const CardField& f : kCardFields) core::setVar(f.variable, blankOf(f));
  g_loaded.clear();
}

// Copies the current record into the variables and into g_loaded, the snapshot that ADR_POH
// compares against. A field missing from the table, an end-of-file position or a read error gives
// that field's blank.
void ADR_REV() {
  tb::WorkArea& a = tb::workAreas().current();
  g_loaded.clear();
  for (const CardField& f : kCardFields) {
    Value v = a.fieldIndex(f.field) >= 0 && !a.eof() ? a.get(f.field) : blankOf(f);
    if (v.isError()) v = blankOf(f);
    core::setVar(f.variable, v);
    g_loaded[f.variable] = v;
  }
}

// Draws the card from the variables. Only the deletion mark and the notes read the record, which
// is looked up by the ADR_AKT alias. Rows with a negative row number are not on the form and are
// skipped.
void ADR_PRIK() {
  con::Console& c = con::console();
  tb::WorkArea* a = tb::workAreas().find(activeAlias());
  const bool onRecord = a && !a->eof();
  c.say(1, 1, core::varFlag("M_SELE") ? "\x0F" : " ");
  if (onRecord && a->isDeleted())
    c.say(2, 68, "<obrisano>", "R+*/N");
  else
    c.say(2, 68, std::string(10, '\xC4'), "B/N");
  c.say(1, 64, padded(trim(textVar("ADR_NAZ")), 10));
  const std::string origin = trim(textVar("M_VR_DRZ"));
  // M_VR_DRZ picks the origin label and its colour; any other value blanks the label's 25 columns.
  if (origin == "1")
    c.say(3, 22, t852("- partner iz Hrvatske    "), "W+/R");
  else if (origin == "2")
    c.say(3, 22, t852("- partner iz EU          "), "GR+/B");
  else if (origin == "3")
    c.say(3, 22, t852("- partner iz treće zemlje"), "N/W");
  else
    c.say(3, 22, std::string(25, ' '));
  for (const CardField& f : kCardFields) {
    if (f.row < 0) continue;
    const std::string text = shown(f, core::var(f.variable));
    const std::string_view v = f.variable;
    if (v == "M_PODUZ" || v == "M_SIFRA1")
      c.say(f.row, f.col, text, "W+/N");
    else
      c.say(f.row, f.col, text);
  }
  // The notes, read-only.
  c.clear(17, 1, 21, 78);
  // Shows at most five lines of notes on rows 17 to 21. The text is split on '\n', a trailing '\r'
  // is dropped, and each line is cut to 78 columns; lines after the fifth are not shown.
  if (onRecord && a->fieldIndex("TEKST") >= 0) {
    const std::string notes = a->get("TEKST").text();
    std::size_t from = 0;
    for (int row = 17; row <= 21 && from < notes.size(); ++row) {
      std::size_t end = notes.find('\n', from);
      std::string line = notes.substr(from, end == std::string::npos ? std::string::npos : end - from);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      c.say(row, 1, line.substr(0, 78));
      from = end == std::string::npos ? notes.size() : end + 1;
    }
  }
}

// Stores the variables in the current record. At end of file, or when the record is neither locked
// already nor lockable by REC_LOCK, nothing is written and the result is false. When a snapshot
// exists, only fields whose variable differs from it are replaced, so the record keeps its other
// fields as they are.
bool ADR_POH() {
  tb::WorkArea& a = tb::workAreas().current();
  if (a.eof()) return false;
  if (!a.isRecordLocked(a.recno()) && !core::REC_LOCK()) return false;
  const bool fresh = g_loaded.empty();
  for (const CardField& f : kCardFields) {
    if (std::string_view(f.field) == "SELECT2") continue;
    const Value v = core::var(f.variable);
    if (!fresh) {
      auto it = g_loaded.find(f.variable);
      if (it != g_loaded.end() && sameValue(it->second, v)) continue;
    }
    if (a.fieldIndex(f.field) < 0) continue;
    (void)a.replace(f.field, v);
  }
  (void)a.replace("SELECT1", Value::logical(true));
  (void)a.replace("SELECT2", Value::logical(true));
  core::setVar("M_SELE", Value::logical(true));
  (void)a.commit();
  (void)a.unlock();
  // What is on the card now is what the record holds.
  g_loaded.clear();
  // After the store, the snapshot equals the variables, so a second store with no edits writes
  // only the two flags.
  for (const CardField& f : kCardFields) g_loaded[f.variable] = core::var(f.variable);
  return true;
}

// Runs the card form. ZEMLJE is opened for the country lookup and closed by `done` only if it was
// opened here. The counter table must also open, or the entry stops. A new card asks for a code;
// an existing card shows its code and does not let it be edited. The result of the form is
// ignored, so the function returns true even when the form is left with Esc.
bool ADR_UPUN(bool newCode) {
  SelectGuard sel;
  tb::WorkAreas& wa = tb::workAreas();
  tb::WorkArea& partners = wa.current();
  con::Console& c = con::console();
  const std::string dbf = textVar("DBFVAR");
  bool countriesOpened = false;
  if (!core::openTable(tableAt(core::joinWin(dbf, "ZEMLJE"), "ZEMLJE", {}, false, &countriesOpened))) {
    core::setVar("M_SIFRA1", Value::character(std::string(8, ' ')));
    return false;
  }
  tb::WorkArea& countries = wa.current();
  auto done = [&](bool result) {
    if (countriesOpened) core::closeTable("ZEMLJE");
    return result;
  };
  {
    // The counter must be there before a code is asked.
    bool opened = false;
    if (!core::openTable(tableAt(core::joinWin(dbf, "rbr_a_s"), "RBR_A_S", {}, false, &opened))) {
      core::setVar("M_SIFRA1", Value::character(std::string(8, ' ')));
      return done(false);
    }
    if (opened) core::closeTable("RBR_A_S");
  }
  (void)wa.select(partners.number());
  if (newCode) {
    if (!askCode(partners)) return done(false);
  } else {
    c.say(3, 14, padded(textVar("M_SIFRA1"), 8), "W+/N");
  }
  fm::Form form(c);
  for (const CardField& f : kCardFields) {
    if (f.row < 0 || std::string_view(f.field) == "SIFRA1") continue;
    form.add(f.row, f.col, fm::storedIn(fm::bindVariable(f.variable), partners.alias(), f.field), f.picture);
  }
  (void)form.run({"ADR_UPUN", __LINE__, ""});
  lookUpCountry(countries);
  (void)wa.select(partners.number());
  return done(true);
}

// Order 1 is used as the code order. The code is trimmed and padded to 8 like SIFRA1, so " 12" and
// "12" seek the same key.
bool codeExists(tb::WorkArea& area, std::string_view code) {
  PositionGuard keep(area);
  (void)area.setOrder(1);
  (void)area.seek(Value::character(padded(trim(code), 8)));
  return area.found();
}

// Counts up from the counter plus one, dropping any fraction. For example, with a counter of 41
// and codes 42 and 43 taken, the result is "44".
std::string proposeCode(tb::WorkArea& area, double counter) {
  long long n = static_cast<long long>(counter) + 1;
  while (codeExists(area, std::to_string(n))) ++n;
  return std::to_string(n);
}

// Only an all-digit code of at most 15 characters moves the counter; any other code returns true
// and leaves it as it is. The counter is never lowered: "150" raises an RBR_ADR of 120 to 150, but
// leaves 200 alone. An empty counter table gets a blank row first. The result is false if the
// table cannot be opened, the file cannot be locked or the write fails.
bool raiseCounter(std::string_view code) {
  const std::string t = trim(code);
  if (t.empty() || t.size() > 15) return true;
  for (char ch : t)
    if (!std::isdigit(static_cast<unsigned char>(ch))) return true;
  const double value = std::stod(t);
  SelectGuard sel;
  bool opened = false;
  if (!core::openTable(tableAt(core::joinWin(textVar("DBFVAR"), "rbr_a_s"), "RBR_A_S", {}, false, &opened)))
    return false;
  tb::WorkArea& cnt = tb::workAreas().current();
  bool ok = core::FIL_LOCK();
  if (ok) {
    (void)cnt.goTop();
    if (cnt.eof()) ok = cnt.appendBlank().isOk();
    if (ok && cnt.get("RBR_ADR").num() < value) ok = cnt.replace("RBR_ADR", Value::number(value)).isOk();
    (void)cnt.commit();
    (void)cnt.unlock();
  }
  if (opened) core::closeTable("RBR_A_S");
  return ok;
}

// Checks the code again under the file lock, because another station may have stored it since it
// was asked. On a clash, the lock is released and *clash is set; without askAgain the call returns
// false, and with it a new code is asked and the loop takes the lock again.
bool storeNewCard(bool askAgain, bool* clash) {
  tb::WorkArea& a = tb::workAreas().current();
  con::Console& c = con::console();
  if (clash) *clash = false;
  for (;;) {
    if (!core::FIL_LOCK()) return false;
    if (codeExists(a, textVar("M_SIFRA1"))) {
      (void)a.unlock();
      if (clash) *clash = true;
      if (!askAgain) return false;
      core::ZVUK();
      core::SREDINA(t852("Unešena šifra već postoji ! Ponovite unos !"), 23);
      c.keyboard().wait(std::nullopt);
      c.clear(23, 0, 23, 79);
      // askCode also raises the counter for the new code before the loop checks it again.
      if (!askCode(a)) return false;
      continue;
    }
    // The file lock is held through the append and the write: no other
    // station can check the same code in between. A new card writes every field.
    g_loaded.clear();
    if (!core::ADD_REC()) {
      (void)a.unlock();
      return false;
    }
    // The cleared snapshot makes ADR_POH write every field into the appended record.
    const bool ok = ADR_POH();
    (void)a.unlock();
    return ok;
  }
}

}  // namespace zolt::partners
