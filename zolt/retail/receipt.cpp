// receipt.cpp - MAL_UNB1 (numbering and the receipt loop), MAL_UNB2 /
// MAL_UNB3 (one receipt) and the line table of a receipt.
#include "zolt/retail/receipt.h"

#include "zolt/core/posting_steps.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "zolt/core/modules.h"
#include "zolt/core/net.h"
#include "zolt/core/operator_change.h"
#include "zolt/core/output/pole.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/os/serial.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/screens.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/core/util.h"
#include "zolt/partners/choice.h"
#include "zolt/partners/files.h"
#include "zolt/lines/editor.h"
#include "zolt/retail/common.h"
#include "zolt/retail/entry.h"
#include "zolt/retail/payment.h"
#include "zolt/retail/print.h"
#include "zolt/retail/saving.h"
#include "zolt/retail/station_note.h"
#include "zolt/vat_rows/books.h"
#include "zolt/warehouse/support.h"

namespace zolt::retail {

namespace tb = platform::tables;
namespace con = platform::console;
using core::t852;
using core::trim;
using platform::Value;

std::string lineAlias(const std::string& number) { return "M" + number; }

namespace {

std::string sixDigits(long n) {
  std::string t = std::to_string(n);
  return t.size() < 6 ? std::string(6 - t.size(), '0') + t : t;
}

bool maloHolds(const std::string& number) {
  tb::WorkArea* m = area("MALO");
  if (!m) return false;
  (void)m->setOrder(m->indexCount() > 0 ? 1 : 0);
  if (m->indexCount() > 0) {
    return m->seek(Value::character(number)).isOk() && m->found();
  }
  for (tb::Status s = m->goTop(); s.isOk() && !m->eof(); s = m->skip())
    if (trim(m->get("BR_MALO").text()) == number) return true;
  return false;
}

}  // namespace

std::string reopenedReceipt() {
  const std::vector<std::string> l = readStationNote(kReopenNote);
  return l.empty() ? std::string() : trim(l[0]);
}

bool noteReopened(const std::string& number) { return writeStationNote(kReopenNote, {trim(number)}); }

void clearReopened() { removeStationNote(kReopenNote); }

namespace {

// The receipt a cut-off till left reopened, when it still can be continued:
// its header in MALO without codes and its line table there; else the note
// goes.
std::string reopenedToContinue(const TillSettings& s) {
  const std::string number = reopenedReceipt();
  if (number.empty()) return {};
  tb::WorkArea* m = area("MALO");
  bool ok = m && std::filesystem::exists(core::tableFile(core::joinWin(s.stationFolder, lineAlias(number))));
  if (ok) {
    (void)m->setOrder(m->indexCount() > 0 ? 1 : 0);
    ok = m->seek(Value::character(number)).isOk() && m->found() && !m->isDeleted() &&
         trim(m->get("JIR").text()).empty();
  }
  if (!ok) clearReopened();
  return ok ? number : std::string();
}

}  // namespace

std::string nextReceiptNumber(const TillSettings& s, std::string_view counter) {
  long n = std::atol(trim(counter).c_str()) + 1;
  std::string number = s.tillNumber + sixDigits(n);
  // A number MALO already holds belongs to a saved receipt: never again.
  while (number.size() == 7 && maloHolds(number)) number = s.tillNumber + sixDigits(++n);
  return number;
}

bool openLineTable(const TillSettings& s, const std::string& number, bool create) {
  namespace fs = std::filesystem;
  const std::string alias = lineAlias(number);
  const std::string win = core::joinWin(s.stationFolder, alias);
  const fs::path file = core::tableFile(win);
  core::SelectGuard keep;
  if (!fs::exists(file)) {
    if (!create) return false;
    std::optional<core::tabledefs::TableDef> def = core::tabledefs::find(alias);  // the template "m#"
    if (!def) return false;
    core::tabledefs::TableDef d = *def;
    for (auto& f : d.fields)
      if (f.name == "KOLICINA") f.decimals = s.threeDecimals ? 3 : 2;
    // Made and opened here in one go: no other station can hold a table
    // this open has just created.
    if (!tb::workAreas().find(alias)) {
      (void)tb::workAreas().select(0);
      return core::tabledefs::createOpen(d, file, tb::workAreas(), alias).isOk();
    }
    if (!core::tabledefs::create(d, file).isOk()) return false;
  }
  (void)tb::workAreas().select(0);
  return core::NET_USE2(win, "E", 5, alias);
}

ReceiptLine MPR_REV1(const tb::WorkArea& a) {
  ReceiptLine l;
  l.recno = a.recno();
  l.code = a.get("SIF_PRO1").text();
  l.name = a.get("NAZIV1").text();
  l.quantity = a.get("KOLICINA").num();
  l.price = a.get("CIJENA").num();
  l.packaging = a.get("AMBALAZA").num();
  l.discount = a.get("RABAT").num();
  l.vat = a.get("POREZ").num();
  l.amount = partners::lines::cents(a.get("IZNOS").num());
  l.time = a.get("VRIJEME").text();
  l.salesperson = a.get("BLAGAJNIK").text();
  l.marked = trim(a.get("X").text()) == "X";
  l.service = a.get("USLUGA").flag();
  l.noStock = trim(a.get("STATUS").text()) == "!";
  l.deleted = a.isDeleted();
  return l;
}

std::vector<ReceiptLine> readLines(tb::WorkArea& a) {
  std::vector<ReceiptLine> out;
  for (std::uint32_t n = 1; n <= a.recordCount(); ++n)
    if (a.goTo(n).isOk()) out.push_back(MPR_REV1(a));
  return out;
}

namespace {

core::RowFields lineRow(const ReceiptLine& l) {
  return {{"SIF_PRO1", Value::character(l.code)},
          {"NAZIV1", Value::character(l.name)},
          {"KOLICINA", Value::number(l.quantity)},
          {"CIJENA", Value::number(l.price)},
          {"AMBALAZA", Value::number(l.packaging)},
          {"RABAT", Value::number(l.discount)},
          {"POREZ", Value::number(l.vat)},
          {"IZNOS", Value::number(partners::lines::toNumber(l.amount))},
          {"VRIJEME", Value::character(l.time)},
          {"BLAGAJNIK", Value::character(l.salesperson)},
          {"X", Value::character(l.marked ? "X" : " ")},
          {"STATUS", Value::character(l.noStock ? "!" : " ")},
          {"USLUGA", Value::logical(l.service)}};
}

}  // namespace

std::string lineRefusal(const tb::WorkArea& a, const ReceiptLine& l) {
  const core::AmountCheck c = core::tooLarge(a, lineRow(l));
  if (!c) return {};
  if (c->field == "KOLICINA") return core::quantityTooLargeMessage("stavke", *c);
  if (c->field == "IZNOS") return core::tooLargeMessage("stavke", *c);
  const std::string& f = c->field;
  const std::string what = f == "CIJENA" ? "Cijena" : f == "AMBALAZA" ? "Ambalaža" : f == "RABAT" ? "Rabat"
                           : f == "POREZ" ? "PDV" : f;
  const bool masculine = f == "RABAT" || f == "POREZ";
  const std::string word = c->negative ? (masculine ? "premalen" : "premala") : (masculine ? "prevelik" : "prevelika");
  return t852(what + " stavke je " + word + " (" + (c->negative ? "najmanje -" : "najviše ") + core::largestShown(*c) +
              ") !");
}

bool writeLine(tb::WorkArea& a, ReceiptLine& l) {
  // Checked whole first: a value the table refuses leaves no half line.
  if (!lineRefusal(a, l).empty()) return false;
  const bool append = l.recno == 0;
  if (append) {
    if (!a.appendBlank().isOk()) return false;
  } else if (!a.goTo(l.recno).isOk()) {
    return false;
  }
  bool ok = core::putRow(a, lineRow(l));
  if (!ok && append) {
    // Nothing of a new line stays: blank, marked deleted, packed at payment.
    for (const auto& [name, v] : lineRow(l)) (void)a.replace(name, Value());
    (void)a.remove();
  }
  ok = a.commit().isOk() && ok;
  if (append && !ok) l.recno = 0;
  else if (append) l.recno = a.recno();
  return ok;
}

Cents lineSum(const std::vector<ReceiptLine>& lines) {
  Cents c = 0;
  for (const ReceiptLine& l : lines)
    if (!l.deleted) c += l.amount;
  return c;
}

std::string receiptTooLarge(Cents total) {
  const double v = money::toNumber(total);
  for (const auto& [table, field] : {std::pair<std::string_view, const char*>{"MALO", "IZN_CASH"},
                                     std::pair<std::string_view, const char*>{vat::issuedBook().name, "UK_IZNOS"}})
    if (const core::AmountCheck c = core::tooLarge(table, field, v)) return core::tooLargeMessage("računa", *c);
  return {};
}

double quantitySum(const std::vector<ReceiptLine>& lines) {
  double q = 0;
  for (const ReceiptLine& l : lines)
    if (!l.deleted) q += l.quantity;
  return q;
}

ReceiptVat receiptVatOf(const std::vector<ReceiptLine>& lines) {
  std::vector<VatLine> v;
  for (const ReceiptLine& l : lines) {
    if (l.deleted) continue;
    v.push_back({l.amount, l.quantity, partners::lines::cents(l.packaging), money::scaled(l.vat, 2), l.service});
  }
  return receiptVat(v);
}

namespace {

// Saving through the routine of the saving module; false when nothing was saved.
bool saveReceipt(TillSettings& s, Receipt& r) {
  return MAL_POH(s, r);
}

void drawBusinessLabel(const TillSettings& s, const Receipt& r, bool boxed) {
  con::Console& c = con::console();
  if (r.business) {
    c.say(3, 2, t852(s.paymentBasis ? "Gotovinski R2 račun" : "Gotovinski R1 račun"), "W+/N");
    if (boxed && !trim(r.partnerName).empty()) c.say(3, 22, " - " + r.partnerName, "W+/N");
  } else {
    c.say(3, 2, std::string(19, ' '));
  }
}

// The partner of a business-customer receipt (the document partner choice).
// No choice: a plain receipt. A partner table that cannot be opened: saved
// and printed as a plain receipt, with a message (the sale is paid already).
void choosePartner(Receipt& r) {
  con::Console& c = con::console();
  con::ScreenGuard guard(c);
  core::SelectGuard keep;
  bool opened = false;
  if (!partners::openActivePartners(&opened)) {
    r.business = false;
    core::ZVUK();
    core::rowMessage(t852("Adresar se ne može otvoriti - račun se sprema kao običan račun."));
    (void)c.keyboard().waitSeconds(3);
    return;
  }
  c.clear();
  core::SM("adresar");
  const partners::PartnerChoice p = partners::choosePartner(fit(r.partnerCode, 30));
  if (!p.chosen) {
    r.business = false;
    r.partnerCode.clear();
    r.partnerName = " ";
  } else {
    r.partnerCode = trim(p.code);
    r.partnerName = trim(p.name);
  }
  if (opened) zolt::core::closeTable(trim(core::varText("ADR_AKT")));
}

}  // namespace

Cents runReceipt(TillSettings& s, Receipt& r, const EntryHooks* hooks) {
  con::Console& c = con::console();
  r.lineAlias = lineAlias(r.number);
  r.amountDiscount = 0;
  r.customer = std::string(60, ' ');
  c.clear();
  // A line table of this number without a header is a receipt interrupted
  // before payment: it is continued, never overwritten.
  if (!openLineTable(s, r.number, true)) {
    core::rowMessage(t852("Tablica stavaka računa ") + r.lineAlias + t852(" se ne može otvoriti !"));
    (void)c.keyboard().wait(std::nullopt);
    return 0;
  }
  const bool boxed = s.entryForm == 2;
  core::SM(boxed ? "BLAG_UN2" : "BLAG_UN1");
  drawBusinessLabel(s, r, boxed);
  c.say(1, 2, t852("Blag.račun br. ") + r.number, "W+/N");
  c.say(24, 1, "Prodav.:");
  c.say(24, 10, r.salesperson, "W+/N");
  c.say(24, 40, "Prethodni iznos: ");
  c.say(24, 57, money(r.previousTotal, "99,999.99"), "W+/N");

  LineEntry entry(s, r, boxed, hooks);
  if (r.reopened) entry.reopen();
  entry.run();
  if (r.endLoop) {
    if (tb::WorkArea* lines = area(r.lineAlias); lines && lines->recordCount() == 0) {
      (void)tb::workAreas().close(lines->number());
      std::filesystem::remove(core::tableFile(core::joinWin(s.stationFolder, r.lineAlias)));
    }
    zolt::core::closeTable(r.lineAlias);
    return 0;
  }

  r.shown = {};
  r.paid = {};
  r.cardKind.clear();
  r.cardAmount = 0;
  r.chequeRows.clear();
  r.paymentKind = ' ';
  r.paperNumber = std::string(20, ' ');
  const PaymentOutcome paid = MAL_UNBX(s, r);
  auto& hot = c.hotKeys();
  hot.unbind(con::keys::kF6);
  tb::WorkArea* lines = area(r.lineAlias);
  if (r.reopened && (paid == PaymentOutcome::Empty || !lines || lines->recordCount() == 0)) {
    // Its header is still in MALO: the receipt stays as it was saved.
    zolt::core::closeTable(r.lineAlias);
    return 0;
  }
  if (paid == PaymentOutcome::Empty || !lines || lines->recordCount() == 0) {
    // Nothing sold: the table goes, the number stays free.
    if (lines) (void)tb::workAreas().close(lines->number());
    std::filesystem::remove(core::tableFile(core::joinWin(s.stationFolder, r.lineAlias)));
    return 0;
  }
  if (r.business) choosePartner(r);
  drawBusinessLabel(s, r, boxed);
  {
    // Saved, fiscalised and printed whole: a change of operator typed
    // meanwhile is taken after.
    core::OperatorChangeWaits sale;
    if (!saveReceipt(s, r)) {
      zolt::core::closeTable(r.lineAlias);  // kept on disk: the same number continues it
      return 0;
    }
    MAL_ISPP(s, r);
    zolt::core::closeTable(r.lineAlias);  // the saved receipt's lines stay on disk for the day-end
    if (s.display) core::DISP_ISK();
  }
  drawBusinessLabel(s, r, boxed);
  return r.total;
}

bool openReceiptLoopTables() {
  if (!core::openTable("DBF2VAR", "PAMTI", "PAMTI", true, 5, {"pamti"})) return false;
  if (!core::openTable("DBF2VAR", "MAL_RBR", "MAL_RBR", false, 5)) return false;
  if (!warehouse::openStockCards(core::varText("SKL_AKT"))) return false;
  if (!core::openTable("DBFVAR", "CEK", "CEK", false, 5, {"cek"})) return false;
  if (!core::openTable("DBF2VAR", "MALO", "MALO", true, 5, {"malo"})) return false;
  // Shared, as the stock cards are: other stations' day-ends append to it
  // meanwhile (the check reads the rows added since), and the loop already
  // keeps a pack or a reindex of the company's tables waiting.
  if (platform::os::fileExists(core::joinWin(core::varText("DBFVAR"), "MALO_P.dbf")))
    (void)core::ensureOpen(core::CompanyTable{"MALO_P", {}});
  return true;
}

void MAL_UNB1(TillSettings& s, const Salesperson& who, const ReceiptLoopForm& form) {
  con::Console& c = con::console();
  tb::WorkAreas& wa = tb::workAreas();
  auto giveUp = [&] {
    (void)wa.closeAll();
    (void)wa.select(1);
  };
  if (!openReceiptLoopTables()) return giveUp();

  std::unique_ptr<platform::os::SerialPort> port;
  if (s.display) {
    port = platform::os::makeSerialPort();
    if (!port->open("COM" + std::to_string(s.displayPort)) || !port->configure({9600, 'N', 8, 1})) {
      core::ZVUK();
      core::rowMessage(t852("Port pokaznika COM") + std::to_string(s.displayPort) + t852(" se ne može otvoriti."));
      port.reset();
    }
    core::setPoleDisplayPort(port.get());
  }

  Cents previous = 0;
  for (;;) {
    c.clear();
    tb::WorkArea& counter = *wa.find("MAL_RBR");
    (void)counter.goTop();
    Receipt r;
    r.number = nextReceiptNumber(s, counter.eof() ? "0" : counter.get("BR").text());
    // A receipt reopened with Alt+P when the till was cut off comes first.
    if (const std::string reopened = reopenedToContinue(s); !reopened.empty()) {
      r.number = reopened;
      r.reopened = true;
    }
    r.date = platform::dates::today();
    r.salesperson = who.name;
    r.salespersonOib = who.oib;
    r.salespersonCode = who.code;
    r.previousTotal = previous;
    r.fiscalPremises = s.premises;
    r.fiscalTill = s.tillNumber;
    if (form.confirmNumber && !r.reopened) {
      c.box(21, 1, 23, 79, con::kFrameDouble);
      c.say(22, 3, t852("Potvrdite Enterom broj blag.rač. ili pritisnite (Esc) za izlaz"));
      c.say(2, 1, t852("Broj blag.rač.: "));
      c.say(2, 20, r.number, "N/W");
      const int key = c.keyboard().read(std::nullopt, {"MAL_UNB1", __LINE__, ""}).key;
      if (key == con::keys::kEsc) break;
    }
    if (r.number.size() < 7) {
      c.say(22, 10, t852("Neispravan broj blag.računa ! Pokušajte ponovo!"));
      (void)c.keyboard().wait(std::nullopt);
      if (!form.confirmNumber) break;
      continue;
    }
    previous = runReceipt(s, r, form.hooks);
    if (r.endLoop) break;
    if (previous == 0) previous = r.previousTotal;
  }
  core::setPoleDisplayPort(nullptr);
  giveUp();
}

}  // namespace zolt::retail

namespace zolt::retail {

void registerReceiptRoutines() {
  core::registerRoutine("MAL_UNUL", [] { MAL_UNUL(currentTill()); });
}

}  // namespace zolt::retail
