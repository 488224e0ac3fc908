// entry.cpp - KAL_ULAZ, the header entry of a goods receipt and its line loop.
#include "zolt/receipts/entry.h"

#include <map>
#include <stdexcept>

#include "zolt/core/company_tables.h"
#include "zolt/core/live_rows.h"
#include "zolt/core/net.h"
#include "zolt/core/platform/console/alert.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/text/codepage.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/number_format.h"
#include "zolt/core/posting_steps.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/kit/counter.h"
#include "zolt/document_kinds/kind.h"
#include "zolt/partners/files.h"
#include "zolt/receipts/line_sheet.h"
#include "zolt/receipts/lookups.h"
#include "zolt/warehouse/support.h"

namespace zolt::receipts {

namespace con = platform::console;
namespace keys = con::keys;
namespace fm = platform::forms;
namespace tb = platform::tables;
namespace nf = platform::numfmt;
namespace dates = platform::dates;
using core::t852;
using core::trim;
using platform::Value;

namespace {

// Pads with spaces or cuts to exactly n characters.
std::string pad(std::string_view s, std::size_t n) {
  std::string t(s);
  t.resize(n, ' ');
  return t;
}

// Index files are named by the table in lower case.
std::string lower(std::string_view s) {
  // Lowers ASCII A-Z only; other bytes stay as they are.
  std::string t(s);
  for (char& ch : t)
    if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
  return t;
}

}  // namespace

namespace {

// A receipt kind's tables from its row (its posting journal names it).
KindTables tablesFromRow(ReceiptKind kind, std::string_view journalFile) {
  // The kind is found by its posting journal's file name; a missing one throws std::logic_error.
  const documents::DocumentKind* k = documents::findJournalKind(journalFile);
  if (!k) throw std::logic_error("no goods-receipt kind " + std::string(journalFile));
  return {kind,
          k,
          std::string(k->header.name),
          std::string(k->postedHeader.name),
          std::string(k->openLines.name),
          std::string(k->archive.name),
          std::string(k->counter.field),
          std::string(k->documentTitle)};
}

}  // namespace

const KindTables& tablesOf(ReceiptKind kind) {
  // Both statics are built on the first call of either kind, so a missing KAL1 or KAL2 kind throws
  // on any first call.
  static const KindTables import = tablesFromRow(ReceiptKind::Import, "KAL1");
  static const KindTables domestic = tablesFromRow(ReceiptKind::Domestic, "KAL2");
  return kind == ReceiptKind::Import ? import : domestic;
}

// RBR_KALK repeats across kinds, so BAZA_ZAP, which holds the kind's lines table name, tells them
// apart; 0 means the kind has no live row with that number.
std::uint32_t findRegisterRow(tb::WorkArea& reg, const KindTables& t, long number) {
  // The register holds the year's receipts of both kinds, each number once
  // for each kind: the first live row of the kind.
  std::uint32_t found = 0;
  (void)core::forEachLiveOfKey(reg, "RBR_KALK", Value::number(double(number)), [&](const core::RowView& row) {
    if (row.text("BAZA_ZAP") != t.lines) return true;
    found = row.recno();
    return false;
  });
  return found;
}

std::string supplierNotInPartnerFile(std::string_view code) {
  // The partner file name and the code are turned from code page 852 into UTF-8; callers convert
  // the message back with t852.
  const std::string file = platform::cp::cp852ToUtf8(partners::activePartnerFileName());
  return "Dobavljač " + platform::cp::cp852ToUtf8(trim(code)) + " nije u adresaru " + file +
         " ! (Adresar / Promjena adres.dat.)";
}

bool KLK_UN_SKL() {
  con::Console& c = con::console();
  std::string name = trim(core::varText("M_SKLAD"));
  // With no warehouse named, the user chooses one from SKL_ID; a name that is given is only
  // checked against the known warehouses.
  if (name.empty()) {
    core::ZVUK();
    std::vector<std::string> names;
    {
      warehouse::AreaGuard keep;
      // SKL_ID is opened under its own alias and closed again before the menu; AreaGuard restores
      // the areas.
      if (!core::openTable("DBFVAR", "SKL_ID", "KLK_SKLID", false, 5, {"skl_id"})) return false;
      (void)core::forEachLive(*core::areaOf("KLK_SKLID"), [&](const core::RowView& row) {
        names.push_back(trim(row.text("NAZIV")));
        return true;
      });
      core::closeTable("KLK_SKLID");
    }
    if (names.empty()) return false;
    con::ScreenGuard screen(c);
    // The menu shows at most the first 12 warehouses.
    const int rows = int(std::min<std::size_t>(names.size(), 12));
    c.box(5, 50, 6 + rows, 64, con::kFrameSingle, "W+/N");
    std::vector<con::MenuItem> items;
    for (int i = 0; i < rows; ++i) items.push_back({6 + i, 51, pad(names[std::size_t(i)], 12), ""});
    const int k = con::menuChoose(c, items, 1, {"KLK_UN_SKL", 0, "M_SKLAD"});
    // 0 from the menu is Esc: no warehouse is chosen and the result is false.
    if (k == 0) return false;
    name = names[std::size_t(k - 1)];
    // The chosen name is stored padded to 10, as the header form binds M_SKLAD.
    core::setVarText("M_SKLAD", pad(name, 10));
  }
  return warehouse::findWarehouse(name).has_value();
}

namespace {

using Values = std::map<std::string, Value>;

// The header as its fields, blank or loaded.
Values blankHeader(const tb::WorkArea& h, bool import) {
  // Numbers and dates start at 0, logicals false, and characters as blanks of the field's length.
  Values v;
  for (const tb::FieldDef& f : h.table().fields()) {
    switch (f.type) {
      case 'N': v[f.name] = Value::number(0); break;
      case 'D': v[f.name] = Value::date(0); break;
      case 'L': v[f.name] = Value::logical(false); break;
      default: v[f.name] = Value::character(std::string(f.length, ' '));
    }
  }
  // R1_R2 proposes 2 when PONAPLATI is set, 1 otherwise.
  v["R1_R2"] = Value::character(core::varFlag("PONAPLATI") ? "2" : "1");
  v["DATUM"] = Value::date(dates::today());
  if (import) v["DAT_PDV"] = Value::date(dates::today());
  return v;
}

Values loadHeader(const tb::WorkArea& h) {
  Values v;
  for (const tb::FieldDef& f : h.table().fields()) v[f.name] = h.get(f.name);
  return v;
}

// Names the area lacks are skipped; false when any replace failed.
bool storeFields(tb::WorkArea& a, const Values& v) {
  bool ok = true;
  for (const auto& [name, value] : v)
    if (a.fieldIndex(name) >= 0) ok = a.replace(name, value).isOk() && ok;
  return ok;
}

// The rate of the last row of TECAJ (0 when there is none).
double lastExchangeRate() {
  warehouse::AreaGuard keep;
  if (!core::openTable("DBFVAR", "TECAJ", "KLK_TECAJ", false, 5)) return 0;
  // Stays 0 when TECAJ has no live rows; each visited row overwrites it, so the last one wins.
  double rate = 0;
  (void)core::forEachLive(*core::areaOf("KLK_TECAJ"), [&](const core::RowView& row) {
    rate = row.num("TECAJ");
    return true;
  });
  core::closeTable("KLK_TECAJ");
  return rate;
}

class Entry {
 public:
  explicit Entry(const KindTables& t) : t_(t), import_(t.kind == ReceiptKind::Import) {}

  // Reads the counter and proposes its next number; the user may type any other. Esc or a number
  // of 0 or less ends the entry.
  void run() {
    const documents::Counter counter{"KLK_RBR", t_.counterField};
    const std::optional<int> seen = documents::readCounter(counter);
    if (!seen) {
      core::ZVUK_UPOZ();
      core::rowMessage(t852("Brojač kalkulacija se ne može pročitati !"));
      return;
    }
    core::SM("kal_ul3");
    Value typed = Value::number(*seen + 1);
    if (fm::editField(c_, 3, 13, fm::bindValue("M_RBR_KLK", typed), "99999999", {"KAL_ULAZ", 0, "M_RBR_KLK"}).exitKey ==
        keys::kEsc)
      return;
    number_ = long(typed.num());
    if (number_ <= 0) return;
    if (!core::openTable("DBFVAR", "KLK_IMNK", "IMENIK", false, core::openWait(), {"klk_imnk"})) return;
    tb::WorkArea& reg = *core::areaOf("IMENIK");
    // A number the register already has is edited in place; otherwise a row is claimed for it.
    std::uint32_t row = findRegisterRow(reg, t_, number_);
    if (row == 0) {
      // The number's row is made under the counter's lock, after the
      // register said once more that the kind has no such number.
      const std::optional<warehouse::Warehouse> active = warehouse::activeWarehouse();
      const documents::ClaimResult claim = documents::claimNumber(counter, int(number_), *seen, [&] {
        (void)tb::workAreas().select(reg.number());
        if (findRegisterRow(reg, t_, number_) != 0 || !core::ADD_REC(core::openWait())) return false;
        (void)reg.replace("RBR_KALK", Value::number(double(number_)));
        (void)reg.replace("BAZA_ZAP", Value::character(t_.lines));
        (void)reg.replace("PREUZETA", Value::logical(false));
        (void)reg.replace("SKLAD", Value::character(active ? active->name : ""));
        (void)reg.unlock();
        (void)reg.commit();
        return true;
      });
      // A taken or failed number is reported; any other outcome goes on to look the row up.
      if (claim.claim == documents::Claim::Failed || claim.claim == documents::Claim::Refused) {
        core::ZVUK_UPOZ();
        core::rowMessage(t852("Broj kalkulacije je upravo zauzet, pokušajte ponovo !"));
        return;
      }
      // Looked up again after the claim; still no row means nothing was made, and the entry ends.
      row = findRegisterRow(reg, t_, number_);
      if (row == 0) return;
      madeRow_ = true;
    }
    (void)tb::workAreas().select(reg.number());
    (void)reg.goTo(row);
    // A taken-over receipt is not opened: a message, a signal and at most seven seconds' wait.
    if (reg.get("PREUZETA").flag()) {
      core::SM("kal_ul5");
      core::SIGNAL();
      (void)c_.keyboard().waitSeconds(7);
      return;
    }
    // The register row's lock is held while the receipt is open here, so no
    // other station takes it over or deletes it meanwhile.
    if (!core::REC_LOCK()) return;
    regRow_ = row;
    // Held until run returns, after the header and, only when the header was stored, the lines.
    const RegisterRowLock held(*this);
    const bool ok = header(reg) && lines();
    (void)ok;
  }

 private:
  const KindTables& t_;
  bool import_;
  con::Console& c_ = con::console();
  long number_ = 0;
  std::uint32_t regRow_ = 0;
  bool madeRow_ = false;      // the register row is this entry's own
  bool headerStored_ = false;
  // The header's values by field name; the forms edit them in place through f().
  Values h_;
  warehouse::Warehouse warehouse_;

  // The register row's lock, let go when the entry ends. A row this entry
  // made goes first when the entry ends before its header is stored (Esc,
  // a change of operator): the register never holds a receipt with a
  // number and a warehouse only. The number stays counted.
  struct RegisterRowLock {
    Entry& e;
    explicit RegisterRowLock(Entry& entry) : e(entry) {}
    RegisterRowLock(const RegisterRowLock&) = delete;
    RegisterRowLock& operator=(const RegisterRowLock&) = delete;
    ~RegisterRowLock() {
      tb::WorkArea* reg = core::areaOf("IMENIK");
      if (!reg) return;
      core::SelectGuard keep;
      (void)tb::workAreas().select(reg->number());
      if (e.madeRow_ && !e.headerStored_ && reg->goTo(e.regRow_).isOk() && !reg->get("PREUZETA").flag() &&
          reg->remove().isOk())
        (void)reg->commit();
      (void)reg->unlock();
    }
  };

  // std::map::operator[] inserts a default Value for a name the header lacks.
  Value& f(const char* name) { return h_[name]; }

  // Steps 5-12: the header read and written; false on Esc.
  bool header(tb::WorkArea& reg) {
    if (!core::openTable("DBFVAR", t_.header, "ZAGLAV", false, core::openWait(), {lower(t_.header)})) return false;
    tb::WorkArea& zag = *core::areaOf("ZAGLAV");
    (void)zag.seek(Value::number(double(number_)));
    const bool exists = zag.found() && !zag.isDeleted();
    const std::uint32_t headerRow = exists ? zag.recno() : 0;
    h_ = exists ? loadHeader(zag) : blankHeader(zag, import_);
    h_["RBR_KALK"] = Value::number(double(number_));
    // Date and warehouse.
    const std::string regWarehouse = trim(reg.get("SKLAD").text());
    core::setVarText("M_SKLAD", pad(regWarehouse, 10));
    Value sklad = Value::character(pad(regWarehouse, 10));
    {
      fm::Form form(c_);
      form.add(3, 32, fm::bindValue("M_DATUM", f("DATUM")), "@D");
      // An empty field opens the warehouse menu; the chosen name is written back into the field.
      form.add(3, 54, fm::bindValue("M_SKLAD", sklad), "@!").valid([&](const Value& v) {
        core::setVarText("M_SKLAD", v.text());
        const bool ok = KLK_UN_SKL();
        sklad = Value::character(pad(trim(core::varText("M_SKLAD")), 10));
        return ok;
      });
      if (form.run({"KAL_ULAZ", 0, ""}).exitKey == keys::kEsc) return false;
    }
    const std::optional<warehouse::Warehouse> w = warehouse::findWarehouse(trim(sklad.text()));
    if (!w) return false;
    warehouse_ = *w;
    warehouse::setActiveWarehouse(warehouse_);
    // A non-empty BR_PROD later marks the lines as a shop's.
    f("BR_PROD") = Value::character(warehouse_.kind == 'M' ? warehouse_.pos : "");
    if (warehouse_.kind == 'M') c_.say(3, 73, warehouse_.pos, "N/W");
    // Supplier: read until the partner table has the code (Esc ends). A
    // stored receipt's code left as it was keeps its stored name when the
    // active partner file lacks it; a code typed anew must be there.
    const std::string storedCode = exists ? trim(f("SIF_DOB").text()) : std::string();
    for (;;) {
      c_.say(5, 29, t852("<== F2=pretraživanje; F3=novi partner "));
      {
        // Bound to SIF_DOB only while the code is being edited.
        const SupplierKeys supplierKeys(f("SIF_DOB"));
        if (fm::editField(c_, 5, 20, fm::bindValue("M_SIF_DOB", f("SIF_DOB")), "XXXXXXXX", {"KAL_ULAZ", 0, "M_SIF_DOB"})
                .exitKey == keys::kEsc)
          return false;
      }
      // A found code brings its name and origin along and ends the loop.
      if (ADR_SIF()) break;
      const std::string code = trim(f("SIF_DOB").text());
      if (!storedCode.empty() && code == storedCode) break;
      core::ZVUK_UPOZ();
      core::rowMessage(t852(supplierNotInPartnerFile(code)));
    }
    core::clearRow(24);
    c_.say(5, 29, std::string(38, ' '));
    c_.say(5, 20, f("SIF_DOB").text());
    c_.say(5, 40, f("DOBAV").text());
    const std::string origin = trim(f("VR_DRZ").text());
    // Origin 1 is domestic, 2 the EU, anything else a third country; a mismatch with the kind only
    // warns.
    if (import_ && origin == "1")
      con::alertBox(c_, t852("PAŽNJA!;; Za izradu inozemne kalkulacija izabrali ste;domaćeg dobavljača!"));
    if (!import_ && !origin.empty() && origin != "1")
      con::alertBox(c_, t852("PAŽNJA!;; Za izradu domaće kalkulacija izabrali ste;inozemnog dobavljača!"));
    if (origin == "1") c_.say(5, 70, "<-HR dob.", "W+/R");
    else if (origin == "2") c_.say(5, 70, "<-EU dob.", "GR+/B");
    else c_.say(5, 70, "<-3. zem.", "W+/N");
    {
      fm::Form form(c_);
      form.add(5, 40, fm::bindValue("M_DOBAV", f("DOBAV")), "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXX");
      form.add(6, 20, fm::bindValue("M_RACUN", f("RACUN")), "XXXXXXXXXXXXXXX");
      // Only 1 or 2 is taken.
      form.add(6, 44, fm::bindValue("M_R1_R2", f("R1_R2")), "X").valid([](const Value& v) {
        return trim(v.text()) == "1" || trim(v.text()) == "2";
      });
      form.add(6, 71, fm::bindValue("M_DAT_RAC", f("DAT_RAC")), "@D");
      form.add(7, 71, fm::bindValue("M_VALUTA", f("VALUTA")), "@D");
      form.add(8, 71, fm::bindValue("M_DAT_PDV", f("DAT_PDV")), "@D");
      form.add(7, 20, fm::bindValue("M_DOSTAVN", f("DOSTAVN")), "XXXXXXXXXXXXXXX");
      form.add(7, 40, fm::bindValue("M_DAT_DOS", f("DAT_DOS")), "@D");
      form.add(8, 20, fm::bindValue("M_TRANSP", f("TRANSP")), "XXXXXXXXXXXXXXX");
      form.add(8, 40, fm::bindValue("M_DAT_TRA", f("DAT_TRA")), "@D");
      form.add(9, 20, fm::bindValue("M_DOPREMA", f("DOPREMA")), std::string(40, 'X'));
      if (form.run({"KAL_ULAZ", 0, ""}).exitKey == keys::kEsc) return false;
    }
    if (!costs()) return false;
    // Write the header and copy it into the register row.
    (void)tb::workAreas().select(zag.number());
    // A stored header is locked again; a new one is appended.
    if (headerRow) {
      (void)zag.goTo(headerRow);
      if (!core::REC_LOCK()) return false;
    } else if (!core::ADD_REC(core::openWait())) {
      return false;
    }
    (void)storeFields(zag, h_);
    headerStored_ = true;  // a header row stands: the register row stays with it
    (void)zag.unlock();
    (void)zag.commit();
    (void)tb::workAreas().select(reg.number());
    (void)reg.goTo(regRow_);
    (void)reg.replace("SKLAD", Value::character(warehouse_.name));
    (void)reg.replace("SIF_DOB", f("SIF_DOB"));
    (void)reg.replace("DOBAV", f("DOBAV"));
    (void)reg.replace("DAT_KALK", f("DATUM"));
    (void)reg.replace("BR_RAC", f("RACUN"));
    (void)reg.replace("DAT_RAC", f("DAT_RAC"));
    (void)reg.replace("R1_R2", f("R1_R2"));
    (void)reg.commit();
    return true;
  }

  // ADR_SIF: the supplier's name and origin from the partner card; false
  // (nothing taken) when the partner table has no such code.
  bool ADR_SIF() {
    // AreaGuard restores the selection; the partner table is closed only when this call opened it.
    warehouse::AreaGuard keep;
    bool opened = false;
    if (!partners::openActivePartners(&opened)) return false;
    tb::WorkArea& p = tb::workAreas().current();
    (void)p.setOrder(1);
    const std::string code = trim(f("SIF_DOB").text());
    (void)p.seek(Value::character(pad(code, 8)));
    const bool found = !code.empty() && p.found() && !p.isDeleted();
    if (found) {
      f("SIF_DOB") = Value::character(pad(trim(p.get("SIFRA1").text()), 8));
      // Name cut to 30 characters, origin to its first character.
      f("DOBAV") = Value::character(pad(p.get("PODUZECE").text(), 30).substr(0, 30));
      f("VR_DRZ") = Value::character(p.get("VR_DRZ").text().substr(0, 1));
    }
    if (opened) (void)tb::workAreas().close(p.number());
    return found;
  }

  // Step 11: the invoice amounts and costs; false on Esc.
  bool costs() {
    const char* amount = "999999999999999.99";
    fm::Form form(c_);
    if (import_) {
      core::SM("kal_ul7");
      form.add(13, 25, fm::bindValue("M_BR_UCD", f("BR_UCD")), "XXXXXXXXXXXX");
      // A rate still 0 is proposed from the last row of TECAJ.
      if (f("TECAJ").num() == 0) f("TECAJ") = Value::number(lastExchangeRate());
      form.add(13, 52, fm::bindValue("M_TECAJ", f("TECAJ")), "9999999.999999");
      // Leaving VR_BOD sets VR_KN to VR_BOD times the rate, rounded: 58.80 at 7.5 gives 441.00;
      // VR_KN can still be edited after.
      form.add(15, 32, fm::bindValue("M_VR_BOD", f("VR_BOD")), amount).valid([&](const Value& v) {
        f("VR_KN") = Value::number(money::round2(v.num() * f("TECAJ").num()));
        return true;
      });
      int row = 16;
      for (const char* field : {"VR_KN", "RABAT", "CS_SCO", "TR_CO", "TR_SPED", "TR_DEV", "TR_PREV", "TR_CAR"})
        form.add(row++, 32, fm::bindValue(std::string("M_") + field, h_[field]), amount);
    } else {
      core::SM("kal_ul9");
      int row = 16;
      // Domestic receipts ask for transport and other costs; imports ask for customs, forwarding,
      // currency, carriage and duty costs instead.
      for (const char* field : {"VR_KN", "RABAT", "CS_SCO", "TR_TRA", "TR_OST"})
        form.add(row++, 33, fm::bindValue(std::string("M_") + field, h_[field]), amount);
    }
    return form.run({"KAL_ULAZ", 0, ""}).exitKey != keys::kEsc;
  }

  // The header amounts the sheet's header-rate proposals divide over the lines.
  HeaderAmounts amounts() {
    HeaderAmounts a;
    auto n = [&](const char* name) { return h_[name].num(); };
    a.vrKn = n("VR_KN");
    a.rabat = n("RABAT");
    a.csSco = n("CS_SCO");
    a.trTra = n("TR_TRA");
    a.trOst = n("TR_OST");
    a.trCo = n("TR_CO");
    a.trSped = n("TR_SPED");
    a.trDev = n("TR_DEV");
    a.trPrev = n("TR_PREV");
    a.trCar = n("TR_CAR");
    return a;
  }

  // Steps 13-14: the line loop.
  bool lines() {
    std::string error;
    // Compiled once for the whole line loop.
    const std::optional<CompiledSheet> sheet = CompiledSheet::compile(sheetOf(t_.kind), error);
    if (!sheet) {
      core::ZVUK_UPOZ();
      core::rowMessage(t852(error));
      return false;
    }
    if (!core::openTable("DBFVAR", t_.lines, "ZAPIS", false, core::openWait(), {lower(t_.lines)})) return false;
    (void)core::openTable("DBFVAR", "GRPR", "GRPR", false, core::openWait(), {"grpr"});
    // The stock cards are opened under KLK_ and the warehouse's table name, which the line sheet
    // is told.
    const std::string cards = "KLK_" + core::upper(warehouse_.table());
    (void)warehouse::openStockCards(warehouse_.table(), false, core::openWait(), cards);
    // Shared by every line of this entry through LineSheet::carry.
    std::map<char, std::string> carry;
    const bool secondUnit = core::stationSettingValue("VOD_MJJED").flag();  // M_VOD_MJJED
    Value line = Value::number(1);
    for (;;) {
      core::SM(import_ ? "kal_ul11" : "kal_ul13");
      c_.say(1, 13, nf::str(double(number_), 8, 0));
      c_.say(1, 49, f("DOBAV").text());
      {
        const LineListKey lineList(t_, number_, line);  // F2: the receipt's lines (F2_STAVKE)
        if (fm::editField(c_, 1, 38, fm::bindValue("M_BR_STVK", line), "99999999", {"KAL_ULAZ", 0, "M_BR_STVK"})
                .exitKey == keys::kEsc)
          break;
      }
      // A line deleted in the list reopened the line table: the area is found again.
      if (!core::areaOf("ZAPIS")) return false;
      tb::WorkArea& zapis = *core::areaOf("ZAPIS");
      const int n = int(line.num());
      // A line number of 0 or less asks again.
      if (n <= 0) continue;
      LineSheet s;
      s.sheet = &*sheet;
      s.receipt = number_;
      s.line = n;
      s.header = amounts();
      s.carry = &carry;
      s.exchangeRate = f("TECAJ").num();
      s.cardsAlias = cards;
      s.autoPrices = core::varFlag("KLK_AUT_CJ");
      s.secondUnitEntry = secondUnit;
      s.shop = !trim(f("BR_PROD").text()).empty();
      (void)tb::workAreas().select(zapis.number());
      const std::string key = nf::str(double(number_), 8, 0) + nf::str(double(n), 8, 0);
      (void)zapis.seek(Value::character(key));
      s.exists = zapis.found() && !zapis.isDeleted();
      const std::uint32_t lineRow = s.exists ? zapis.recno() : 0;
      if (s.exists) {
        // One text per sheet row; rows without a field get an empty text.
        for (int r = 1; r <= sheet->rows(); ++r) {
          const SheetRow& sr = sheet->row(r);
          s.texts.push_back(sr.field.empty() ? std::string() : zapis.get(sr.field).text());
        }
        s.unitRatio = zapis.get("DIO_MJ_JED").num();
        s.secondUnit = zapis.get("MJ2").text();
      }
      if (editLineSheet(s) && storeLine(zapis, lineRow, n, s)) line = Value::number(n + 1);
    }
    // Every table closed (this station's own use would refuse the exclusive
    // open), the line table packed when no other station has it.
    (void)tb::workAreas().closeAll();
    (void)core::packTable({t_.lines, {lower(t_.lines)}}, 0);
    return true;
  }

  bool storeLine(tb::WorkArea& zapis, std::uint32_t row, int n, const LineSheet& s) {
    (void)tb::workAreas().select(zapis.number());
    core::RowFields values = {{"RBR_KALK", Value::number(double(number_))}, {"BR_STVK", Value::number(n)}};
    const SheetDef& def = s.sheet->def();
    // The third sheet row's text starting with AMB decides whether the deposit row is stored.
    const bool packaging = core::upper(trim(s.texts[2])).rfind("AMB", 0) == 0;
    for (int r = 1; r <= s.sheet->rows(); ++r) {
      const SheetRow& sr = s.sheet->row(r);
      if (sr.field.empty() || (r == def.depositRow && !packaging)) continue;
      values.emplace_back(std::string(sr.field), Value::character(s.texts[std::size_t(r - 1)]));
    }
    values.emplace_back("DIO_MJ_JED", Value::number(s.unitRatio));
    values.emplace_back("MJ2", Value::character(s.secondUnit));
    // Every value against its field before the row is touched.
    if (const core::AmountCheck c = core::tooLarge(zapis, values)) {
      core::rowMessage(t852("Vrijednost za ") + c->field + t852(" je prevelika - stavka nije upisana !"));
      return false;
    }
    // The old values are kept for undoing; a new row's old values are default Values.
    core::RowFields before;
    if (row) {
      (void)zapis.goTo(row);
      if (!core::REC_LOCK()) return false;
      for (const auto& [name, v] : values) before.emplace_back(name, zapis.get(name));
    } else if (!core::ADD_REC(core::openWait())) {
      return false;
    } else {
      for (const auto& [name, v] : values) before.emplace_back(name, Value());
    }
    // A refused write leaves the row as it was (a new one blank and deleted).
    const bool ok = core::putRow(zapis, values);
    if (!ok) {
      (void)core::putRow(zapis, before);
      if (!row) (void)zapis.remove();
    }
    // Unlock and commit run in every case; the line counts as stored only when both work and the
    // write went through.
    const bool written = zapis.unlock().isOk() && zapis.commit().isOk() && ok;
    if (!written) core::rowMessage(t852("Stavka se ne može upisati !"));
    return written;
  }
};

}  // namespace

void KAL_ULAZ() {
  con::Console& c = con::console();
  con::ScreenGuard screen(c);
  (void)tb::workAreas().closeAll();
  core::SM("kal_ul1");
  // 1 is an import receipt, 2 a domestic one, 0 Esc.
  const std::vector<con::MenuItem> items = con::columnMenu(9, 49, {"Inozemna kalkulac.", t852("Domaća kalkulacija")});
  const int k = con::menuChoose(c, items, 2, {"KAL_ULAZ", 0, ""});
  if (k == 0) return;
  Entry(tablesOf(k == 1 ? ReceiptKind::Import : ReceiptKind::Domestic)).run();
  (void)tb::workAreas().closeAll();
}

}  // namespace zolt::receipts
