// letter.cpp - "Obavijest o isprav. pretp.": the letter that tells a
// supplier that the input VAT of a taken-over receipt was reduced by its
// cash discount; the register row remembers that it was printed (OIPP).
#include "zolt/core/company_tables.h"
#include "zolt/core/live_rows.h"
#include "zolt/core/net.h"
#include "zolt/core/output/report.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/partners/common.h"
#include "zolt/kit/lists.h"
#include "zolt/partners/ledger_step.h"
#include "zolt/receipts/entry.h"
#include "zolt/receipts/payments.h"

namespace zolt::receipts {

namespace con = platform::console;
namespace tb = platform::tables;
namespace fm = platform::forms;
namespace keys = con::keys;
namespace dates = platform::dates;
using core::t852;
using core::trim;
using core::varText;

namespace {

// DBED_KOB puts this hint back on every way out.
const char* const kHint = "RETURN - Obav. o isprav., (Esc) - izlaz";
const char* const kRegister = "KLK_IMNK";

// Prints an amount without padding, for example 1234.56 as "1234.56".
std::string amountText(Cents v) {
  return trim(platform::expr::transform(Value::number(money::toNumber(v)), "999999999.99"));
}

struct Supplier {
  std::string name, registration, street, postalCode, place;
};

// The supplier's card in the active partner file; blank when not found.
Supplier supplierOf(std::string_view code) {
  // The partner table is the one named by ADR_AKT. The first live row whose SIFRA1 equals the
  // trimmed code wins; an empty code matches nothing and gives a blank supplier.
  Supplier s;
  core::TableUse partners(partners::partnerTable(trim(varText("ADR_AKT"))));
  if (!partners.ok()) return s;
  const std::string key = trim(code);
  (void)core::forEachLive(*partners, [&](const core::RowView& r) {
    if (key.empty() || r.text("SIFRA1") != key) return true;
    s = {r.text("PODUZECE"), r.text("MAT_BR"), r.text("ULICA"), r.text("PBR"), r.text("MJESTO")};
    return false;
  });
  return s;
}

}  // namespace

// The company header comes from the variables and the supplier's address from its partner card.
// The text names invoice BR_RAC and the two amounts, at fixed screen positions.
void writeLetter(tb::WorkArea& reg, Cents difference, Cents inputVat) {
  con::Console& c = con::console();
  const Supplier s = supplierOf(reg.get("SIF_DOB").text());
  c.out(c.controlString(varText("NORMAL")));
  c.say(2, 10, trim(varText("FIRMA")));
  c.say(3, 10, t852("Matični broj: "));
  c.say(3, 25, trim(varText("MBRP")));
  c.say(4, 10, trim(varText("MULICA")));
  c.say(5, 10, trim(varText("MPBR")));
  c.say(5, 20, trim(varText("MMJESTO")));
  c.say(7, 1, std::string(79, '-'));
  c.say(10, 13, s.name);
  c.say(11, 13, "Mat.br.: " + s.registration);
  c.say(12, 13, s.street);
  c.say(13, 13, s.postalCode);
  c.say(13, 20, s.place);
  c.say(15, 24, "OBAVIJEST O ISPRAVKU PRETPOREZA");
  c.say(17, 1, t852("Štovani,"));
  c.say(18, 5, t852("slobodni smo Vas obavijestiti da smo na temelju vašeg računa br. ") + trim(reg.get("BR_RAC").text()));
  c.say(19, 1, t852("umanjili našu ulaznu vrijednost u ukupnom iznosu od ") + amountText(difference) + " kn.");
  c.say(20, 1, "Samim time umanjili smo pretporez za ukupni iznos od " + amountText(inputVat) + " kn.");
  c.say(25, 50, t852("Sa štovanjem, "));
}

namespace {

// The figures of the letter being printed (DBED_KOB sets them for ISP_OIPP).
struct LetterFigures {
  Cents difference = 0, inputVat = 0;
};
// This state is shared: DBED_KOB stores the confirmed amounts and ISP_OIPP then prints them.
// Called on its own, ISP_OIPP prints the last stored figures, or zeros.
LetterFigures& figures() {
  static LetterFigures f;
  return f;
}

}  // namespace

// Prints only when the register area is open, on a row, and PRIPREMA succeeds.
void ISP_OIPP() {
  tb::WorkArea* reg = core::areaOf(kRegister);
  if (!reg || reg->eof() || !core::PRIPREMA()) return;
  writeLetter(*reg, figures().difference, figures().inputVat);
  core::POZOR3();
}

// This is the browse's action for the current register row. It leaves the browse when there is no
// row; every other path continues with the hint restored.
int DBED_KOB() {
  con::Console& c = con::console();
  tb::WorkArea* reg = core::areaOf(kRegister);
  if (!reg || reg->eof()) return fm::kBrowseLeave;
  const auto back = [] {
    documents::listHint(t852(kHint));
    return fm::kBrowseContinue;
  };
  if (!documents::askRow22(t852("Želite ispisati obavijest za ovu fakturu? "), 50, 55, true)) return back();
  // When a letter was already printed, only Esc stops; any other key goes on.
  if (reg->get("OIPP").flag()) {
    core::ZVUK();
    core::rowMessage(t852("Pažnja! Za ovaj račun već je ispisana obavijest.(ENTER=nastavak, ESC=prekid)"));
    const int k = c.keyboard().waitSeconds(0);
    core::clearRow(24);
    if (k == keys::kEsc) return back();
  }
  // The proposed difference is the row's SCTO, and its input VAT comes from inputVatIn at the rate
  // in POREZ.
  const Cents proposed = money::cents(reg->get("SCTO").num());
  Value difference = Value::number(money::toNumber(proposed), 12, 2);
  Value vat = Value::number(money::toNumber(inputVatIn(proposed, core::var("POREZ").num())), 12, 2);
  c.clear(22, 1, 22, 78);
  c.say(22, 4, "Iznos razlike: ");
  c.say(22, 35, "Iznos pretporeza: ");
  fm::Form f(c);
  // Leaving the difference field proposes the VAT again, which replaces any VAT typed earlier.
  f.add(22, 19, fm::bindValue("M_RAZLIKA", difference), "999999999.99").valid([&](const Value& v) {
    // A changed difference proposes its input VAT again.
    vat = Value::number(money::toNumber(inputVatIn(money::cents(v.num()), core::var("POREZ").num())), 12, 2);
    return true;
  });
  f.add(22, 55, fm::bindValue("M_PRETPOR", vat), "999999999.99");
  if (f.run({"DBED_KOB", __LINE__, ""}).exitKey == keys::kEsc) return back();
  // The figures are stored before printing, because ISP_OIPP reads them only through figures().
  figures() = {money::cents(difference.num()), money::cents(vat.num())};
  ISP_OIPP();
  // The register row remembers the letter.
  {
    core::SelectGuard keep;
    (void)tb::workAreas().select(reg->number());
    // OIPP is set only when the record lock is obtained; by then the letter has already been
    // printed.
    if (core::REC_LOCK()) {
      (void)reg->replace("OIPP", Value::logical(true));
      (void)reg->unlock();
      (void)reg->commit();
    }
  }
  return back();
}

void OBISPP() {
  con::Console& c = con::console();
  con::ScreenGuard screen(c);
  core::SM("kal_ul1");
  // The menu gives 0 on Esc, 1 for import and 2 for domestic.
  const int k = con::menuChoose(c, con::columnMenu(9, 49, {"Uvozna kalkulacija", t852("Domaća kalkulacija")}), 2,
                                {"OBISPP", __LINE__, ""});
  if (k == 0) return;
  const KindTables& t = tablesOf(k == 1 ? ReceiptKind::Import : ReceiptKind::Domestic);
  core::TableUse regUse({kRegister, {"klk_imnk"}});
  if (!regUse.ok()) return;
  tb::WorkArea* reg = regUse.area();
  // Rows qualify when they are live, taken over (PREUZETA) and belong to the chosen kind's lines
  // table.
  const auto match = [reg, lines = t.lines] {
    return !reg->isDeleted() && reg->get("PREUZETA").flag() && trim(reg->get("BAZA_ZAP").text()) == lines;
  };
  // When no row qualifies, it signals and no list opens.
  if (partners::MatchSource(*reg, match).empty()) return core::SIGNAL();
  // Builds a column getter that reads the named field from the current register row.
  const auto field = [reg](const char* name) { return [reg, name] { return reg->get(name); }; };
  // The supplier and invoice number are cut to 16 and 10 characters. Enter on a row runs DBED_KOB.
  documents::documentList(*reg, match,
                          {{"Br.kalk", field("RBR_KALK"), "99999999"},
                           {t852("Dat.kalk."), field("DAT_KALK"), ""},
                           {t852("Dobavljač"), [reg] { return Value::character(reg->get("DOBAV").text().substr(0, 16)); }, ""},
                           {"Br.UFA", [reg] { return Value::character(reg->get("BR_RAC").text().substr(0, 10)); }, ""},
                           {"Dat.UFA", field("DAT_RAC"), ""},
                           {t852("Iznos rač."), field("RAC_IZN"), "9999999.99"},
                           {"Dat.upl.", field("DAT_UPL"), ""},
                           {"Sconto", field("SCTO"), "99999.99"}},
                          t852(kHint), [](fm::Browser&) { return DBED_KOB(); });
}

}  // namespace zolt::receipts
