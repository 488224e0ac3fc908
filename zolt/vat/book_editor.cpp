// book_editor.cpp - "Ažuriranje": the record editor over the book of issued
// invoices, its entry form, the partner look-ups and the payment entry.
#include <map>

#include "zolt/core/net.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/invoices/entry.h"
#include "zolt/partners/choice.h"
#include "zolt/partners/common.h"
#include "zolt/partners/files.h"
#include "zolt/vat/book.h"

namespace zolt::vat {

namespace con = platform::console;
namespace keys = con::keys;
namespace tb = platform::tables;
namespace fm = platform::forms;
namespace dates = platform::dates;
using core::t852;
using core::trim;
using core::varText;
using platform::Value;

namespace {

constexpr const char* kAmountPicture = "999,999,999,999.99";

// The form's values: every field of the row but RBR, by name.
using Values = std::map<std::string, Value>;

std::string pic(double v, std::string_view picture) {
  return platform::expr::transform(Value::number(v), picture);
}

std::string padTo(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}

// ---------------------------------------------------------------- values

Values KIR_INITEU(tb::WorkArea& k) {
  Values v;
  for (int i = 0; i < k.fieldCount(); ++i) {
    const tb::FieldDef& f = k.table().fields()[std::size_t(i)];
    if (f.name == "RBR") continue;
    switch (f.type) {
      case 'N': v[f.name] = Value::number(0); break;
      case 'D': v[f.name] = Value::date(0); break;
      case 'L': v[f.name] = Value::logical(false); break;
      default: v[f.name] = Value::character(std::string(f.length, ' '));
    }
  }
  v["R1_R2"] = Value::character(core::varFlag("PONAPLATI") ? "2" : "1");
  v["VRST_DOK"] = Value::character("A ");
  v["PLACENO"] = Value::character("N");
  return v;
}

Values KIR_REVEU(tb::WorkArea& k) {
  Values v;
  for (int i = 0; i < k.fieldCount(); ++i) {
    const std::string name = k.table().fields()[std::size_t(i)].name;
    if (name != "RBR") v[name] = k.get(name);
  }
  v["PLACENO"] = Value::character(k.get("PLACENO").flag() ? "D" : "N");
  return v;
}

// Stores the values into the current row under a record lock.
bool KIR_POHEU(tb::WorkArea& k, const Values& v) {
  if (!core::REC_LOCK()) return false;
  for (const auto& [name, value] : v) {
    if (name == "PLACENO") {
      const std::string t = core::upper(trim(value.text()));
      if (t == "D" || t == "N") (void)k.replace("PLACENO", Value::logical(t == "D"));
      continue;
    }
    (void)k.replace(name, value);
  }
  (void)k.unlock();
  (void)k.commit();
  return true;
}

// ---------------------------------------------------------------- kind

// The help box of the book kinds (F2 in the editor's kind field): the box
// of the invoice header's book-kind field.
void F2_VR_IRAEU() { invoices::F3_VR_IRA(); }

bool KIR_VR3(const Value& v) {
  const int k = kindNumber(v.text());
  if (k == 0 || (k >= 7 && k <= 16)) return true;
  core::ZVUK_UPOZ();
  F2_VR_IRAEU();
  return false;
}


// ---------------------------------------------------------------- partner

// Takes the partner of the current row of `p` into the values.
void takePartner(tb::WorkArea& p, Values& v, std::size_t customerWidth) {
  v["SIF_KUP"] = p.get("SIFRA1");
  v["KUPAC"] = Value::character(
      padTo(padTo(trim(p.get("PODUZECE").text()) + ", " + trim(p.get("MJESTO").text()), customerWidth), 40));
  v["MB_KUPAC"] = Value::character(padTo(p.get("MAT_BR").text(), 15));
  v["PDV_BROJ"] = Value::character(padTo(trim(p.get("DRZAVA").text()) + trim(p.get("MAT_BR2").text()), 15));
  v["ADR"] = Value::character(varText("ADR_AKT"));
}

// Looks the typed code up in the active partner file; always valid. False
// when the partner file cannot be opened (the entry then ends in order).
bool PROV_A_KIR(Values& v) {
  con::Console& c = con::console();
  partners::SelectGuard keep;
  bool opened = false;
  if (!partners::openActivePartners(&opened)) return false;
  tb::WorkArea& p = tb::workAreas().current();
  (void)p.setOrder(1);
  (void)p.seek(Value::character(partners::padded(trim(v["SIF_KUP"].text()), 8)));
  if (p.found()) {
    takePartner(p, v, 45);
    c.say(6, 29, v["SIF_KUP"].text(), "N/W");
    c.say(7, 29, v["KUPAC"].text(), "N/W");
    c.say(8, 29, v["MB_KUPAC"].text(), "N/W");
  }
  if (opened) (void)tb::workAreas().close(p.number());
  return true;
}

// The partner pick list (F2 in the code field).
bool F2_ADR_KIR(Values& v) {
  partners::SelectGuard keep;
  bool opened = false;
  if (!partners::openActivePartners(&opened)) return false;
  tb::WorkArea& p = tb::workAreas().current();
  const std::string typed = core::upper(trim(v["SIF_KUP"].text()));
  std::vector<std::uint32_t> rows;
  (void)p.setOrder(2);
  for (tb::Status s = p.goTop(); s.isOk() && !p.eof(); s = p.skip(1)) {
    if (p.isDeleted()) continue;
    if (typed.empty() || core::upper(trim(p.get("PODUZECE").text())).rfind(typed, 0) == 0 ||
        core::upper(trim(p.get("SIFRA1").text())).rfind(typed, 0) == 0)
      rows.push_back(p.recno());
  }
  if (rows.empty())
    for (tb::Status s = p.goTop(); s.isOk() && !p.eof(); s = p.skip(1))
      if (!p.isDeleted()) rows.push_back(p.recno());
  con::Console& c = con::console();
  std::vector<con::MenuItem> items;
  {
    con::ScreenGuard screen(c);
    c.screen().fill(5, 6, 21, 74, ' ', c.standardAttr());
    c.box(5, 6, 21, 74, con::kFrameSingle, "W+/N");
    c.say(6, 8, t852("ŠIFRA     PODUZEĆE"), "W+/N");
    const std::size_t shown = std::min<std::size_t>(rows.size(), 14);
    for (std::size_t i = 0; i < shown; ++i) {
      (void)p.goTo(rows[i]);
      items.push_back({int(7 + i), 8, padTo(p.get("SIFRA1").text(), 10) + padTo(p.get("PODUZECE").text(), 54), ""});
    }
    const int k = items.empty() ? 0 : con::menuChoose(c, items, 1, {"F2_ADR_KIR", 0, "SIF_KUP"});
    if (k > 0) {
      (void)p.goTo(rows[std::size_t(k - 1)]);
      takePartner(p, v, 40);
    }
  }
  if (opened) (void)tb::workAreas().close(p.number());
  return true;
}

// F3 in the code field: the partner choice on the card screen; the chosen
// card's code is taken and looked up again.
bool F3_ADR_KIR(Values& v) {
  con::Console& c = con::console();
  con::ScreenGuard screen(c);
  partners::KeySuspend off({keys::kF2, keys::kF3});
  core::setVarText("M_SIFRA", trim(v["SIF_KUP"].text()));
  const partners::PartnerChoice chosen = partners::choosePartner(padTo(trim(v["SIF_KUP"].text()), 30));
  if (!chosen.chosen) return true;
  v["SIF_KUP"] = Value::character(padTo(chosen.code, 8));
  return PROV_A_KIR(v);
}

// ---------------------------------------------------------------- display

void KIR_PRIKEU(tb::WorkArea& k, const Values& v) {
  con::Console& c = con::console();
  auto at = [&](const std::string& f) { return v.count(f) ? v.at(f) : Value::character(""); };
  auto amount = [&](const std::string& f) { return pic(at(f).num(), kAmountPicture); };
  if (k.isDeleted()) c.say(1, 68, "<obrisano>", "R+*/N");
  else c.say(1, 68, std::string(10, ' '));
  const int kind = kindNumber(at("NEOP_VR").text());
  c.say(3, 29, padTo(at("NEOP_VR").text(), 2));
  c.say(3, 32, padTo(kindText(kind), 36), "N/W");
  c.say(4, 29, at("BR_IFA").text());
  c.say(4, 59, at("R1_R2").text());
  c.say(5, 29, dates::dtoc(at("DATUM").day()));
  c.say(5, 55, dates::dtoc(at("VALUTA").day()));
  c.say(6, 29, at("SIF_KUP").text());
  c.say(7, 29, at("KUPAC").text());
  c.say(8, 29, at("MB_KUPAC").text());
  c.say(8, 44, "/ " + at("PDV_BROJ").text());
  c.say(9, 29, amount("UK_IZNOS"));
  c.say(11, 29, amount("NEOPOREZIV"));
  c.screen().fill(12, 9, 12, 78, ' ', c.standardAttr());
  if (at("NEOPOREZIV").num() != 0) {
    c.say(12, 9, "Rubrika Knjige IRA: ", "N/W");
    if (kind >= 7) c.say(12, 29, std::to_string(kind) + " - " + kindText(kind));
  }
  c.screen().fill(13, 9, 13, 50, ' ', c.standardAttr());
  if (at("NPOR_UK").num() != 0) {
    c.say(13, 10, t852("Ambalažna naknada: "));
    c.say(13, 29, amount("NPOR_UK"));
  }
  const char* taxable[] = {"O_5_OSN", "O_5_POR", "O_10_OSN", "O_10_POR", "O_25_OSN", "O_25_POR"};
  for (int i = 0; i < 6; ++i) c.say(16 + i, 29, amount(taxable[i]));
  const double total = at("UK_IZNOS").num(), paid = at("PLAC_IZN").num();
  c.say(14, 57, pic(paid, "9999999999.99"));
  c.say(16, 57, pic(total - paid, "9999999999.99"));
  c.say(19, 68, padTo(at("PLACENO").text(), 1));
  c.say(20, 68, dates::dtoc(at("DAT_PLAC").day()));
}

// ---------------------------------------------------------------- form

// The entry form; false on Esc or when the entry had to end.
bool KIR_GETEU(Values& v) {
  con::Console& c = con::console();
  c.screen().fill(12, 9, 12, 78, ' ', c.standardAttr());
  c.screen().fill(3, 32, 3, 78, ' ', c.standardAttr());
  con::HotKeys& hot = c.hotKeys();
  const auto oldF2 = hot.handler(keys::kF2), oldF3 = hot.handler(keys::kF3);
  bool partnerFailed = false;
  struct Restore {
    con::HotKeys& h;
    con::HotKeyHandler f2, f3;
    ~Restore() {
      if (f2) h.bind(keys::kF2, f2); else h.unbind(keys::kF2);
      if (f3) h.bind(keys::kF3, f3); else h.unbind(keys::kF3);
    }
  } restore{hot, oldF2, oldF3};

  fm::Form f(c);
  f.add(3, 29, fm::bindValue("NEOP_VR", v["NEOP_VR"]), "!!").valid([&](const Value& x) {
    if (!KIR_VR3(x)) return false;
    c.say(3, 32, padTo(kindText(kindNumber(x.text())), 36));
    return true;
  });
  f.add(4, 29, fm::bindValue("BR_IFA", v["BR_IFA"]), std::string(15, 'X'));
  f.add(4, 59, fm::bindValue("R1_R2", v["R1_R2"]), "X").valid([](const Value& x) {
    return trim(x.text()) == "1" || trim(x.text()) == "2";
  });
  f.add(5, 29, fm::bindValue("DATUM", v["DATUM"]), "@D");
  f.add(5, 55, fm::bindValue("VALUTA", v["VALUTA"]), "@D");
  f.add(6, 29, fm::bindValue("SIF_KUP", v["SIF_KUP"]), "XXXXXXXX").valid([&](const Value&) {
    if (!PROV_A_KIR(v)) {
      partnerFailed = true;
      return true;
    }
    return true;
  });
  f.add(7, 29, fm::bindValue("KUPAC", v["KUPAC"]), std::string(40, 'X'));
  f.add(8, 29, fm::bindValue("MB_KUPAC", v["MB_KUPAC"]), std::string(15, 'X'));
  f.add(8, 46, fm::bindValue("PDV_BROJ", v["PDV_BROJ"]), std::string(15, 'X'));
  f.add(9, 29, fm::bindValue("UK_IZNOS", v["UK_IZNOS"]), kAmountPicture);
  f.add(11, 29, fm::bindValue("NEOPOREZIV", v["NEOPOREZIV"]), kAmountPicture);
  c.say(13, 10, t852("Ambalažna naknada: "));
  f.add(13, 29, fm::bindValue("NPOR_UK", v["NPOR_UK"]), kAmountPicture);
  const char* taxable[] = {"O_5_OSN", "O_5_POR", "O_10_OSN", "O_10_POR", "O_25_OSN", "O_25_POR"};
  for (int i = 0; i < 6; ++i) f.add(16 + i, 29, fm::bindValue(taxable[i], v[taxable[i]]), kAmountPicture);

  // F2 is the kind help in the kind field and the partner list in the code
  // field; F3 the new partner there.
  hot.bind(keys::kF2, [&](con::HotKeyCall& call) {
    if (call.site.variable == "NEOP_VR") F2_VR_IRAEU();
    else if (call.site.variable == "SIF_KUP" && !F2_ADR_KIR(v)) partnerFailed = call.endForm = true;
  });
  hot.bind(keys::kF3, [&](con::HotKeyCall& call) {
    if (call.site.variable == "SIF_KUP" && !F3_ADR_KIR(v)) partnerFailed = call.endForm = true;
  });
  const std::string hint = c.screen().save(6, 37, 6, 79);
  c.say(6, 37, t852("<== F2=pretraživanje; F3=novi partner "));
  const fm::FormResult r = f.run({"KIR_GETEU", 0, ""});
  c.screen().restore(6, 37, 6, 79, hint);
  if (partnerFailed) return false;
  return r.exitKey != keys::kEsc;
}

// ---------------------------------------------------------------- payment

// "Uplata": the amount (at most the open amount) and the date; KIR_UPL is
// opened first, so nothing changes when it cannot be had.
void payment(tb::WorkArea& k) {
  con::Console& c = con::console();
  con::ScreenGuard screen(c);
  const double total = k.get("UK_IZNOS").num(), paid = k.get("PLAC_IZN").num();
  const double open = total - paid;
  core::SM("KAL_UPL4");
  Value amount = Value::number(open), date = Value::date(dates::today());
  fm::Form f(c);
  f.add(14, 67, fm::bindValue("M_UPL", amount), "9999999.99").valid([open](const Value& x) {
    return x.num() <= open + 0.004;
  });
  f.add(15, 67, fm::bindValue("M_DAT_UPL", date), "@D");
  if (f.run({"KIR_AZEU", 0, ""}).exitKey == keys::kEsc) return;
  partners::SelectGuard keep;
  tb::WorkAreas& wa = tb::workAreas();
  tb::WorkArea* payments = nullptr;
  if (amount.num() != 0) {
    (void)wa.select(0);
    const std::string path = core::joinWin(varText("DBFVAR"), "KIR_UPL");
    if (!core::NET_USE(path, "E", 5) || !core::openIndex(path)) {
      if (tb::WorkArea* p = wa.find("KIR_UPL")) (void)wa.close(p->number());
      core::ZVUK_UPOZ();
      partners::rowMessage(t852("Tablica uplata KIR_UPL nije dostupna - uplata nije upisana !"));
      return;
    }
    payments = &wa.current();
  }
  (void)wa.select(k.number());
  if (!core::REC_LOCK()) {
    if (payments) (void)wa.close(payments->number());
    return;
  }
  const double now = paid + amount.num();
  (void)k.replace("PLAC_IZN", Value::number(now));
  const bool full = paidInFull(now, total);
  (void)k.replace("DAT_PLAC", Value::date(full ? date.day() : 0));
  (void)k.replace("PLACENO", Value::logical(full));
  (void)k.unlock();
  (void)k.commit();
  if (!payments) return;
  (void)wa.select(payments->number());
  if (core::ADD_REC()) {
    (void)payments->replace("BR_IFA", k.get("BR_IFA"));
    (void)payments->replace("SIF_KUP", k.get("SIF_KUP"));
    (void)payments->replace("KUPAC", k.get("KUPAC"));
    (void)payments->replace("DAT_RAC", k.get("DATUM"));
    (void)payments->replace("UPL_IZN", amount);
    (void)payments->replace("DAT_UPL", date);
    (void)payments->unlock();
  }
  (void)wa.close(payments->number());
}

// ---------------------------------------------------------------- walking

void CTR_PRVEU(tb::WorkArea& k) { (void)k.goTop(); }
void CTR_ZADEU(tb::WorkArea& k) { (void)k.goBottom(); }

// "Nađi": the first row (in the current order and filter) whose number is the typed text.
void KIR_NADEU(tb::WorkArea& k) {
  con::Console& c = con::console();
  con::ScreenGuard screen(c);
  c.screen().fill(23, 3, 23, 77, ' ', c.standardAttr());
  c.say(23, 10, t852("Unesite broj izlaznog računa: "));
  Value typed = Value::character(std::string(20, ' '));
  if (fm::editField(c, 23, 42, fm::bindValue("M_BR", typed), std::string(20, 'X'), {"KIR_NADEU", 0, "M_BR"}).exitKey ==
      keys::kEsc)
    return;
  const std::uint32_t at = k.recno();
  const std::string want = core::rtrim(typed.text());
  for (tb::Status s = k.goTop(); s.isOk() && !k.eof(); s = k.skip(1))
    if (core::rtrim(k.get("BR_IFA").text()) == want) return;
  (void)k.goTo(at);
}

// Appends a row with the next RBR of the editor's order and stores the values.
bool appendRow(tb::WorkArea& k, const Values& v) {
  (void)k.goBottom();
  const double rbr = k.eof() ? 1 : k.get("RBR").num() + 1;
  if (!core::ADD_REC()) return false;
  (void)k.replace("RBR", Value::number(rbr));
  (void)k.unlock();
  return KIR_POHEU(k, v);
}

// Leaving the editor: the rows marked deleted are removed for good when the
// table can be had exclusively; else they stay marked.
void packOnLeave() {
  tb::WorkAreas& wa = tb::workAreas();
  (void)wa.closeAll();
  (void)wa.select(0);
  const std::string path = core::joinWin(varText("DBFVAR"), "kir");
  if (core::NET_USE(path, "E", 2) && core::openIndex(path)) {
    tb::WorkArea& k = wa.current();
    if (core::FIL_LOCK(2)) {
      (void)k.pack();
      (void)k.unlock();
    }
  }
  (void)wa.closeAll();
}

}  // namespace

void KIR_PORBEU() {}
void KIR_PORPEU() {}
void F1_VR_IRA() {}

void KIR_AZEU() {
  con::Console& c = con::console();
  con::ScreenGuard screen(c);
  tb::WorkArea* area = tb::workAreas().find("KIR");
  if (!area) return;
  tb::WorkArea& k = *area;
  core::SM("kIr_azEU");
  con::HotKeys& hot = c.hotKeys();
  hot.bind(keys::kCtrlHome, [&](con::HotKeyCall&) { CTR_PRVEU(k); });
  hot.bind(keys::kCtrlEnd, [&](con::HotKeyCall&) { CTR_ZADEU(k); });
  const std::vector<con::MenuItem> bar =
      con::rowMenu(23, {{3, "-"}, {8, "+"}, {14, t852("Nađi")}, {23, "Promj."}, {34, "Unos"}, {43, t852("Udvostuči")},
                        {57, t852("Briši")}, {67, "Uplata"}});
  int choice = 2;
  for (;;) {
    const std::uint32_t before = k.recno();
    KIR_PRIKEU(k, k.eof() ? KIR_INITEU(k) : KIR_REVEU(k));
    const int item = con::menuChoose(c, bar, choice, {"KIR_AZEU", 0, ""});
    if (item == 0) break;
    choice = item;
    if (k.recno() != before) continue;  // Ctrl+Home / Ctrl+End moved
    switch (item) {
      case 1:
      case 2: {
        if (k.eof()) {
          core::ZVUK();
          break;
        }
        (void)k.skip(item == 1 ? -1 : 1);
        if (k.eof() || k.bof()) {
          core::ZVUK();
          (void)k.goTo(before);
        }
        break;
      }
      case 3: KIR_NADEU(k); break;
      case 4: {
        if (k.eof()) break;
        Values v = KIR_REVEU(k);
        if (KIR_GETEU(v)) (void)KIR_POHEU(k, v);
        break;
      }
      case 5:
      case 6: {
        Values v = item == 5 || k.eof() ? KIR_INITEU(k) : KIR_REVEU(k);
        if (!KIR_GETEU(v)) break;
        if (item == 6) {
          v["PLACENO"] = Value::character("N");
          v["DAT_PLAC"] = Value::date(0);
          v["PLAC_IZN"] = Value::number(0);
        }
        (void)appendRow(k, v);
        break;
      }
      case 7:
        if (!k.eof() && core::REC_LOCK()) {
          (void)(k.isDeleted() ? k.recall() : k.remove());
          (void)k.unlock();
        }
        break;
      case 8:
        if (!k.eof()) payment(k);
        break;
    }
  }
  hot.unbind(keys::kCtrlHome);
  hot.unbind(keys::kCtrlEnd);
  packOnLeave();
}

}  // namespace zolt::vat
