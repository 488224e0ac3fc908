// choice.cpp - DOK_TR_P, UNAD, choosePartner and ZAGG.
#include "zolt/partners/choice.h"

#include <algorithm>

#include "zolt/core/net.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/expr/variables_resolver.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/partners/card.h"
#include "zolt/partners/files.h"
#include "zolt/partners/lookups.h"

namespace zolt::partners {

namespace keys = con::keys;
using core::t852;
using core::trim;

namespace {

// The width of SIFR_NAZIV, the search prompt's variable.
constexpr std::size_t kSearchWidth = 30;

struct ContainsRow {
  // Copies of the seven searched fields, plus the record number, which orders rows with equal
  // names.
  std::string code, number, name, street, place, contact1, contact2;
  std::uint32_t recno;
};

std::vector<ContainsRow> containsRows(tb::WorkArea& p, std::string_view text) {
  const std::string part = up(trim(text));
  // The field indexes are looked up once, not for every row.
  const char* names[] = {"SIFRA1", "MAT_BR", "PODUZECE", "ULICA", "MJESTO", "KONTAKT1", "KONTAKT2"};
  int fields[7];
  for (int i = 0; i < 7; ++i) fields[i] = p.fieldIndex(names[i]);
  std::vector<ContainsRow> rows;
  Value v[7];
  core::forEachShown(p, [&](const core::RowView& row) {
    bool hit = false;
    for (int i = 0; i < 7; ++i) {
      // All seven values are read even after a hit, because all of them are copied into the row.
      v[i] = row.get(fields[i]);
      // A hit is the text found anywhere in a field, case-insensitively; trailing spaces are
      // trimmed from the text first.
      if (!hit && up(v[i].text()).find(part) != std::string::npos) hit = true;
    }
    if (hit)
      rows.push_back(
          {v[0].text(), v[1].text(), v[2].text(), v[3].text(), v[4].text(), v[5].text(), v[6].text(), row.recno()});
    return true;
  });
  // Rows are sorted by company name, and equal names by record number.
  std::stable_sort(rows.begin(), rows.end(), [](const ContainsRow& a, const ContainsRow& b) {
    return a.name != b.name ? a.name < b.name : a.recno < b.recno;
  });
  return rows;
}

// The prompt of the search; false after Esc.
bool askSearchText() {
  con::Console& c = con::console();
  KeySuspend previous{keys::kF2};
  // While the prompt is open, F2 runs ADR_DOK on SIFR_NAZIV; any earlier F2 binding is suspended
  // until the prompt closes.
  c.hotKeys().bind(keys::kF2, fieldHandler(+[](std::string_view v) { ADR_DOK(v); }, "SIFR_NAZIV"));
  bool ok = false;
  for (;;) {
    c.clear(23, 2, 23, 79);
    c.say(23, 3, t852("Šifra ili naziv partnera: "));
    core::setVar("SIFR_NAZIV", Value::character(padded(textVar("SIFR_NAZIV"), kSearchWidth)));
    fm::FormResult r = fm::editField(c, 23, 29, fm::bindVariable("SIFR_NAZIV"), "",
                                     {"DOK_TR_P", __LINE__, "SIFR_NAZIV"});
    if (r.exitKey == keys::kEsc) break;
    // A blank entry is asked again; only Esc leaves without text.
    if (!trim(textVar("SIFR_NAZIV")).empty()) {
      ok = true;
      break;
    }
  }
  c.hotKeys().unbind(keys::kF2);
  return ok;
}

void copyTerms(tb::WorkArea& p) {
  core::setVar("M_PODUZ", p.get("PODUZECE"));
  core::setVar("M_SIFRA1", p.get("SIFRA1"));
  core::setVar("M_RABB", p.get("RABAT"));
  core::setVar("M_NETTO", p.get("NETTO"));
  core::setVar("M_SKTODN", p.get("SKONTODN"));
  core::setVar("M_SKTOPP", p.get("SKONTOPP"));
  core::setVar("UK_RAB", p.get("RABAT2"));
  core::setVar("M_SELC", p.get("SELC"));
  // MRABPOR is set only when RABAT is not zero; it is never cleared here.
  if (p.get("RABAT").num() != 0) core::setVar("MRABPOR", Value::logical(true));
}

void showCurrent(tb::WorkArea& p) {
  (void)tb::workAreas().select(p.number());
  // Reloads the card variables from the partner's record and shows them.
  ADR_REV();
  ADR_PRIK();
}

}  // namespace

// Tries three lookups in turn. "123" is looked for as a code (up to 8 characters), then as a
// registration number (up to 12), then as the beginning of a name in order 2. Returns 0 when all
// three fail or the text is blank.
std::uint32_t findPartner(tb::WorkArea& p, std::string_view text) {
  const std::string t = trim(text);
  if (t.empty()) return 0;
  // Exact by code, then by registration number: the text padded to the
  // key's width, so a shorter code never finds a longer one.
  if (t.size() <= 8) {
    (void)p.setOrder(1);
    (void)p.seek(Value::character(padded(t, 8)));
    if (p.found()) return p.recno();
  }
  if (t.size() <= 12) {
    (void)p.setOrder(3);
    (void)p.seek(Value::character(padded(t, 12)));
    if (p.found()) {
      (void)p.setOrder(1);
      return p.recno();
    }
  }
  (void)p.setOrder(2);
  (void)p.seek(Value::character(t));
  const bool found = p.found();
  (void)p.setOrder(1);
  return found ? p.recno() : 0;
}

std::vector<std::string> containsMatches(tb::WorkArea& p, std::string_view text) {
  std::vector<std::string> codes;
  // Codes come back trimmed, in the name order that containsRows gives.
  for (const ContainsRow& r : containsRows(p, text)) codes.push_back(trim(r.code));
  return codes;
}

bool DOK_TR_P() {
  tb::WorkAreas& wa = tb::workAreas();
  if (!openActivePartners()) return false;
  tb::WorkArea& p = wa.current();
  const std::string dbf2 = textVar("DBF2VAR");
  for (;;) {
    if (!askSearchText()) return false;
    (void)wa.select(p.number());
    const std::string text = trim(textVar("SIFR_NAZIV"));
    // The position before the search is remembered so that `back` can return to it after a failed
    // round.
    const std::uint32_t remembered = p.recno();
    const bool wasEof = p.eof();
    const int order = p.order();
    if (findPartner(p, text) != 0) {
      showCurrent(p);
      return true;
    }
    std::vector<ContainsRow> rows = containsRows(p, text);
    // Returns to order 1 and to the remembered record. If the file was past its end, goBottom and
    // one more skip put it past the end again.
    auto back = [&] {
      (void)p.setOrder(1);
      if (wasEof) {
        (void)p.goBottom();
        if (!p.eof()) (void)p.skip(1);
      } else {
        (void)p.goTo(remembered);
      }
      (void)order;
    };
    if (rows.empty()) {
      // When nothing contains the text, a beep sounds and the prompt comes back.
      core::ZVUK();
      back();
      continue;
    }
    {
      SelectGuard sel;
      // The matches go into the station's table f2_ADR. If that table cannot be opened, the prompt
      // is asked again.
      if (!openStationTable("f2_ADR")) {
        back();
        continue;
      }
      tb::WorkArea& work = wa.current();
      for (const ContainsRow& r : rows) {
        if (!work.appendBlank().isOk()) break;
        (void)work.replace("SIFRA1", Value::character(r.code));
        (void)work.replace("MAT_BR", Value::character(r.number));
        (void)work.replace("PODUZECE", Value::character(r.name));
        (void)work.replace("ULICA", Value::character(r.street));
        (void)work.replace("MJESTO", Value::character(r.place));
        (void)work.replace("KONTAKT1", Value::character(r.contact1));
        (void)work.replace("KONTAKT2", Value::character(r.contact2));
      }
      (void)work.createIndex(core::indexFile(core::joinWin(dbf2, "F2_ADR")), "PODUZECE");
      (void)work.goTop();
      // The list is indexed by company name and shown in rows 5-21, columns 6-74.
      const bool chosen =
          pickList(work, 5, 6, 21, 74,
                   {fieldPick(work, "SIFRA1", t852("ŠIFRA")), fieldPick(work, "PODUZECE", t852("PODUZEĆE")),
                    fieldPick(work, "MAT_BR", "MAT. BROJ"), fieldPick(work, "ULICA", "ULICA"),
                    fieldPick(work, "MJESTO", "MJESTO"), fieldPick(work, "KONTAKT1", "KONTAKT1"),
                    fieldPick(work, "KONTAKT2", "KONTAKT2")});
      // The code goes back to the prompt: it finds exactly this partner.
      if (chosen) core::setVar("SIFR_NAZIV", Value::character(padded(trim(work.get("SIFRA1").text()), kSearchWidth)));
      // The next round shows the chosen code in the prompt. Confirming it finds that partner by
      // code.
      closeAlias("f2_ADR");
    }
    back();
  }
}

void UNAD() {
  con::Console& c = con::console();
  tb::WorkAreas& wa = tb::workAreas();
  if (!openActivePartners()) {
    core::setVar("NAST", Value::logical(false));
    return;
  }
  tb::WorkArea& p = wa.current();
  // The bar repeats until "Da" clears PRIH_PAR, or until "Prekid" or Esc leaves.
  while (core::varFlag("PRIH_PAR")) {
    c.clear(23, 1, 23, 79);
    const int k = con::menuChoose(
        c, con::rowMenu(23, {{19, "Da"}, {26, "Unos"}, {36, "-"}, {43, "+"}, {50, t852("Nađi")}, {60, "Prekid"}}), 1,
        {"UNAD", __LINE__, ""});
    (void)wa.select(p.number());
    switch (k) {
      case 1:
        // "Da" is refused with a beep when no partner is current.
        if (p.eof()) {
          core::ZVUK();
          break;
        }
        core::setVar("PRIH_PAR", Value::logical(false));
        core::ZVUK2();
        break;
      case 2: {
        ADR_INIT();
        ADR_PRIK();
        bool stored = ADR_UPUN(true) && !trim(textVar("M_SIFRA1")).empty() && storeNewCard(true);
        // When no new card was stored, the card of the current partner is loaded again.
        if (!stored && !p.eof()) ADR_REV();
        ADR_PRIK();
        break;
      }
      case 3:
      case 4: {
        const int dir = k == 3 ? -1 : 1;
        (void)p.skip(dir);
        // A step past either end beeps and stays on the first or last partner.
        if (p.bof() || p.eof()) {
          core::ZVUK();
          if (dir < 0) (void)p.goTop();
          else (void)p.goBottom();
        }
        showCurrent(p);
        break;
      }
      case 5:
        (void)DOK_TR_P();
        (void)wa.select(p.number());
        break;
      case 6:
        core::setVar("NAST", Value::logical(false));
        core::ZVUK();
        return;
      default:  // Esc
        core::setVar("NAST", Value::logical(false));
        // Esc sets NAST false and PRIH_PAR true, while "Prekid" leaves PRIH_PAR as it was.
        core::setVar("PRIH_PAR", Value::logical(true));
        core::ZVUK();
        return;
    }
  }
  c.clear(23, 1, 23, 79);  // the bar is done with: no later prompt shows it stale
  // The partner's terms are copied only after "Da" ends the loop.
  copyTerms(p);
}

PartnerChoice choosePartner(std::string_view text) {
  // The given text fills the prompt. Whether DOK_TR_P finds anything, UNAD then decides the
  // choice.
  core::setVar("SIFR_NAZIV", Value::character(padded(text, kSearchWidth)));
  (void)DOK_TR_P();
  core::setVar("PRIH_PAR", Value::logical(true));
  core::setVar("NAST", Value::logical(true));
  UNAD();
  PartnerChoice r;
  // NAST is false after "Prekid", Esc, or when the partner table cannot be opened; the result then
  // stays unchosen.
  if (!core::varFlag("NAST")) return r;
  r.chosen = true;
  r.code = trim(textVar("M_SIFRA1"));
  r.name = trim(textVar("M_PODUZ"));
  r.discount = numVar("M_RABB");
  r.documentDiscount = numVar("UK_RAB");
  r.cashDiscount = numVar("M_SKTOPP");
  r.cashDiscountDays = int(numVar("M_SKTODN"));
  r.paymentDays = int(numVar("M_NETTO"));
  r.selectionC = trim(textVar("M_SELC"));
  return r;
}

void ZAGG(std::string_view key) {
  con::Console& c = con::console();
  SelectGuard sel;
  bool opened = false;
  const std::string path = core::joinWin(textVar("DBFVAR"), "zagx");
  // The zagx table is opened through its only index; `opened` tells whether it is closed again at
  // the end.
  if (!core::openTable(tableAt(path, "ZAGX", {path}, false, &opened))) return;
  tb::WorkArea& z = tb::workAreas().current();
  (void)z.seek(Value::character(std::string(key)));
  if (z.found()) {
    const std::string text = trim(z.get("ZNAK").text());
    // ZNAK holds an expression over the program's variables. When it gives text, that text is
    // printed at row REDP, column L_MARGINA.
    const Value v = platform::expr::evaluate(text, platform::expr::variablesResolver());
    if (v.isText()) {
      c.say(int(numVar("REDP")), int(numVar("L_MARGINA")), v.text());
    } else {
      // Told on the screen only: the print goes on without the codes.
      core::ZVUK_UPOZ();
      const std::string msg = t852("Neispravan kod zaglavlja ") + std::string(key) + ": " + text;
      c.put(24, 0, padded(msg, 80), c.standardAttr());
    }
  }
  // A key missing from zagx prints nothing and gives no warning.
  if (opened) closeAlias("ZAGX");
}

}  // namespace zolt::partners
