// MAL_KONT - "Obračun utrška": the screens and tables around the settlement.
#include <string>
#include <vector>

#include "zolt/core/modules.h"
#include "zolt/core/net.h"
#include "zolt/core/platform/console/alert.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/partners/files.h"
#include "zolt/document_kinds/amounts.h"
#include "zolt/retail/mal_steps.h"
#include "zolt/retail/receipt.h"
#include "zolt/retail/settlement.h"
#include "zolt/retail/till.h"
#include "zolt/retail/vat.h"
#include "zolt/warehouse/support.h"

namespace zolt::retail {
namespace tables = platform::tables;
namespace con = platform::console;
namespace forms = platform::forms;
using platform::Value;
using partners::lines::toNumber;

namespace {

}  // namespace

// Opens the day-end's tables in a fixed order and stops at the first that fails, returning false;
// tables opened before the failure stay open for the caller to close. The partner alias is read
// from the current work area, so it must be taken right after openActivePartners and before
// anything else is opened. An empty SKL_AKT counts as a failure, as does a failed stock-card open.
bool openDayTables(std::string& cardsAlias, std::string& partnersAlias) {
  using core::openTable;
  if (!partners::openActivePartners()) return false;
  partnersAlias = tables::workAreas().current().alias();
  cardsAlias = core::varText("SKL_AKT");
  if (cardsAlias.empty() || !warehouse::openStockCards(cardsAlias)) return false;
  return openTable("DBFVAR", "POREZ", "POREZ", false, 0, {"porez", "porezx"}) &&
         openTable("DBFVAR", "STATIST", "STATIST", false, 0, {"statist", "statist2"}) &&
         openTable("DBFVAR", "MALOPROD", "MALOPROD", false, 0, {"malo_br", "malo_dat", "malo_sif", "malo_gr"}) &&
         openTable("DBFVAR", "MALO_P", "MALO_P", false, 0, {"malo_p"}) &&
         openTable("DBFVAR", "MALO_X", "MALO_X", false, 0, {"malo_x", "malo_x2"}) &&
         openTable("DBFVAR", "TRGOVAC", "TRGOVAC", false, 0, {"trgovac"}) &&
         openTable("DBFVAR", "KIR", "KIR", false, 0, {"kir", "kir2"}) &&
         openTable("DBFVAR", "KIR_UPL", "KIR_UPL", false, 0, {"KIR_UPL"}) &&
         openTable("DBFVAR", "NIVEL", "NIVEL", false, 0, {"niv_dat"}) &&
         openTable("DBF2VAR", "SETUP", "SETUP", false, 0, {}) &&
         openTable("DBF2VAR", "malo", "MALO", true, 0, {"malo"});
}

namespace {

// The receipt number from BR_MALO, trimmed and read with atol: " 125" gives 125, and text that is
// not a number gives 0.
long receiptValue(const tables::WorkArea& malo) {
  return std::atol(core::trim(malo.get("BR_MALO").text()).c_str());
}

// The fiscal check of the range: true to go on.
bool fiscalCheck(const TillSettings& settings, long first, long last) {
  // Runs three checks in turn. First, a receipt reopened with Alt+P that lies in the range stops
  // the run. Second, with no TALMO.EXE in the fiscal folder, the user is asked whether to settle
  // without fiscalization, and that answer is returned without checking any JIR. Third, every
  // receipt in the range must carry a JIR.
  auto& c = con::console();
  // A receipt reopened with Alt+P has lines its header does not count yet.
  if (const std::string reopened = reopenedReceipt(); !reopened.empty()) {
    const long n = std::atol(reopened.c_str());
    // With a range of 50..60, a reopened "57" stops the run; a reopened "61" does not.
    if (n >= first && n <= last) {
      con::alertBox(c, core::t852("PAŽNJA!;;Račun ") + reopened +
                           core::t852(" je ponovo otvoren (Alt+P).;Dovršite ga u unosu računa prije obračuna."));
      return false;
    }
  }
  std::string folder = core::trim(settings.fiscalFolder);
  if (!platform::os::fileExists(core::joinWin(folder, "TALMO.EXE"))) {
    con::ScreenGuard keep(c);
    c.clear(9, 18, 12, 58);
    c.box(9, 18, 12, 58, con::kFrameDouble, "W+/R");
    c.say(10, 20, core::t852("ŽELITE LI OBRAČUN BEZ FISKALIZACIJE?"), "W+/R");
    // The box's colours: the answers white on red, the highlighted one black on white.
    con::ColourGuard colours(c);
    (void)c.setColour("W+/R,N/W");
    // The proposed answer is NE; when no answer is given, value_or counts it as no.
    return con::askYesNo(c, {.row = 11, .yesCol = 35, .noCol = 39, .yesProposed = false, .yes = "DA", .no = "NE"},
                         {"MAL_KONT", __LINE__, ""})
        .value_or(false);
  }
  auto& malo = *tables::workAreas().find("MALO");
  for ((void)malo.goTop(); !malo.eof(); (void)malo.skip()) {
    if (malo.isDeleted()) continue;
    long n = receiptValue(malo);
    if (n < first || n > last) continue;
    // A JIR of any length but 36 after trimming, an empty one included, marks the receipt as not
    // fiscalized and stops the run at the first such receipt.
    if (core::trim(malo.get("JIR").text()).size() != 36) {
      con::alertBox(c, core::t852("PAŽNJA!;;Postoje računi koji nisu prošli fiskalizaciju.;Molim pokrenite "
                                  "'Naknadnu fiskalizaciju' iz izbornika"));
      return false;
    }
  }
  return true;
}

// Hands the takings to the ISP_UTR routine through named variables. The VAT breakdown is written
// first, and each payment amount is converted with toNumber before it is set.
void report(const SettlementSetup& s, const SettlementResult& r) {
  const auto& t = r.takings;
  writeReceiptPorez2(t.vat);
  core::setVarText("NASLOV", core::t852("DNEVNI UTRŽAK"));
  core::setVar("M_DAT", Value::date(s.date));
  core::setVarText("F_PRVI", t.firstFiscal);
  core::setVarText("F_ZADNJI", t.lastFiscal);
  core::setVar("TRG_CASH", Value::number(toNumber(t.cash)));
  core::setVar("TRG_CEK", Value::number(toNumber(t.cheque)));
  core::setVar("TRG_CARD", Value::number(toNumber(t.card)));
  core::setVar("TRG_TRANS", Value::number(toNumber(t.transfer)));
  core::setVar("TRG_OST", Value::number(toNumber(t.other)));
  core::setVar("UK_IZN_USL", Value::number(toNumber(t.vat.services)));
  core::runRoutine("ISP_UTR");
}

// Lets the user correct the till balance kept in the first SETUP record; Esc leaves the stored
// value as it was.
void cashBalance() {
  auto* setup = tables::workAreas().find("SETUP");
  if (!setup) return;
  (void)setup->goTop();
  Value saldo = Value::number(setup->get("SALDO").num(), 12, 2);
  core::SM("mal_sal1");
  auto res = forms::editField(con::console(), 22, 59, forms::bindValue("M_SALDO", saldo), "999999999.99");
  if (res.exitKey == con::keys::kEsc) return;
  core::setVar("M_SALDO", saldo);
  (void)tables::workAreas().select(setup->number());
  if (!core::REC_LOCK()) return;
  bool ok = setup->replace("SALDO", Value::number(saldo.num(), 12, 2)).isOk();
  (void)setup->unlock();
  // The commit is tried even when the replace failed; ok stays false if either step failed, and
  // then the message is shown.
  ok = setup->commit().isOk() && ok;
  if (!ok) warehouse::message24("Saldo blagajne nije upisan ! (tipka)");
}

}  // namespace

// The CloseAll guard closes every work area on each return path, early ones included. A settlement
// cut off earlier is finished from its saved setup; otherwise the date and receipt range are asked
// for and checked before settling. Alerts then cover a too-large run, a stopped run and receipts
// kept back. The report and the cash balance follow only after a completed run.
void MAL_KONT(const TillSettings& settings) {
  auto& areas = tables::workAreas();
  auto& c = con::console();
  struct CloseAll {
    ~CloseAll() { (void)tables::workAreas().closeAll(); }
  } closeAll;
  core::CEKAJ();
  SettlementSetup s;
  {
    // Opens are done inside this scope only, so waiting on locks applies to the table opens and
    // not to the settlement.
    core::RunOpens waiting;  // the day-end's tables are waited for as locks are
    if (!openDayTables(s.cards, s.partners)) return;
  }
  auto shop = warehouse::activeWarehouse();
  s.shop = shop ? shop->pos : "";
  s.warehouse = core::varText("SKL_NAZ");
  s.tillNumber = settings.tillNumber;
  s.premises = settings.premises;
  s.separator = settings.separator;
  s.paymentBasis = settings.paymentBasis;
  s.r1r2 = core::varText("R1_R2");

  // Settlement works on a copy, so s is replaced only when a pending run is found.
  SettlementSetup pending = s;
  const bool resumed = pendingSettlement(pending);
  if (resumed) {
    core::rowMessage(core::t852("Dovršava se prekinuti obračun utrška ..."));
    c.flush();
    s = pending;
  } else {
    auto& malo = *areas.find("MALO");
    long first = 0, last = 0;
    // The proposed range runs from the lowest to the highest non-deleted receipt: receipts 12, 15
    // and 13 give 12..15. An empty table gives 0..0, and 0 in first also stands for "not yet set".
    for ((void)malo.goTop(); !malo.eof(); (void)malo.skip())
      if (!malo.isDeleted()) {
        long n = receiptValue(malo);
        if (!first || n < first) first = n;
        if (n > last) last = n;
      }
    Value date = Value::date(platform::dates::today());
    Value from = Value::number(double(first), 7, 0), to = Value::number(double(last), 7, 0);
    core::SM("mal_kon1");
    forms::Form f(c);
    f.add(13, 51, forms::bindValue("M_DAT", date));
    f.add(14, 52, forms::bindValue("F_OD", from), "9999999");
    // The upper bound is checked against the F_OD value as the form currently holds it.
    f.add(14, 68, forms::bindValue("F_DO", to), "9999999").valid([&](const Value& v) { return v.num() >= from.num(); });
    if (f.run().exitKey == con::keys::kEsc) return;
    s.date = date.day();
    s.first = long(from.num());
    s.last = long(to.num());
    // The fiscal check runs for a new run only; a resumed run skips both the form and the check.
    if (!fiscalCheck(settings, s.first, s.last)) return;
  }
  core::CEKAJ();
  SettlementResult r = settleReceipts(s);
  if (!r.tooLarge.empty()) {
    con::alertBox(c, r.tooLarge);
    return;
  }
  if (!r.completed) {
    // The table that stopped it is named, so that the user can make room or free it.
    con::alertBox(c, documents::stoppedMessage(dayKind(), std::to_string(s.first) + "-" + std::to_string(s.last),
                                               core::trim(r.failedTable), r.written));
    return;
  }
  if (!r.kept.empty()) {
    std::string list;
    // Receipt numbers are joined with ", ", for example "14, 17".
    for (const auto& n : r.kept) list += (list.empty() ? "" : ", ") + n;
    con::alertBox(c, core::t852("Računi bez tablice stavki ostaju u blagajni:;") + list);
  }
  report(s, r);
  cashBalance();
  if (resumed) {
    // Said once the cut-off run is whole, so the user knows nothing is left to repeat.
    core::rowMessage(core::t852("Prekinuti obračun utrška je dovršen."));
    (void)c.keyboard().waitSeconds(0);
  }
}

}  // namespace zolt::retail
