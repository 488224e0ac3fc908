// scanner.cpp - the terminal's counts, receipt lines and transfer lines.
#include "kasaw/scanner.h"

#include <algorithm>

#include "zolt/core/company_tables.h"
#include "zolt/core/live_rows.h"
#include "zolt/core/money.h"
#include "zolt/core/net.h"
#include "zolt/core/output/report.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/lines/editor.h"
#include "zolt/lines/money.h"
#include "zolt/retail/common.h"
#include "zolt/retail/till.h"
#include "zolt/warehouse_documents/stocktaking.h"
#include "zolt/warehouse/support.h"
#include "zolt/warehouse_documents/transfer.h"

namespace zolt::kasaw {

namespace tb = platform::tables;
namespace con = platform::console;
namespace keys = con::keys;
namespace pl = partners::lines;
using core::t852;
using core::trim;
using platform::Value;

namespace {

// Where a routine's texts stand: the transfer's are on other rows.
struct Layout {
  // Row and column of the running message and of the done message that transfer() writes; the
  // whole running row is cleared afterwards, whatever the column.
  int runningRow, runningCol, doneRow, doneCol;
};
constexpr Layout kScreenLayout{12, 10, 13, 10};
// The transfer-note screen keeps its own texts at column 1 on rows 2 to 7, so its messages go to
// column 1, rows 11 and 13.
constexpr Layout kTransferLayout{11, 1, 13, 1};

// A key within a tenth of a second: Esc ends the handshake or the transfer.
bool escPressed() { return con::console().keyboard().waitSeconds(0.1) == keys::kEsc; }

void waitKey() { (void)con::console().keyboard().wait(std::nullopt); }

// Port number of KNT_USL, opened and set; a message and false otherwise.
bool openLink(ScannerLink& link) {
  con::Console& c = con::console();
  const int port = terminalPort(core::varText("KNT_USL"));
  switch (link.open(port)) {
    case ScannerLink::Open::Ok:
      return true;
    case ScannerLink::Open::NoPort:
      c.say(12, 20, kNoPort);
      break;
    case ScannerLink::Open::NotSet:
      c.say(9, 2, kPortNotSet);
      break;
  }
  // Only the two failures reach here, each after its own message: a warning tone, then a wait for
  // any key.
  core::ZVUK_UPOZ();
  waitKey();
  return false;
}

// The handshake; false (the link closed) unless the terminal is ready.
bool hello(ScannerLink& link) {
  // The handshake polls escPressed, so Esc can end the wait for the terminal.
  const ScannerLink::Hello h = link.handshake(escPressed);
  if (h == ScannerLink::Hello::Ready) return true;
  if (h == ScannerLink::Hello::NotReady) {
    con::console().say(9, 2, kNotReady);
    core::ZVUK_UPOZ();
    waitKey();
  }
  // Every answer but Ready closes the link here, so callers just return; only NotReady gets a
  // message.
  link.close();
  return false;
}

// Printable characters of a cut-off record, for the report.
std::string shown(std::string_view raw) {
  // Keeps bytes from 0x20 up except DEL, so bytes above 0x7F stay; a record of STX, A, B and CR
  // shows as AB, cut to 40 characters.
  std::string out;
  for (char ch : raw)
    if (static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F) out += ch;
  return out.substr(0, 40);
}

// The transfer with its messages and, when records were listed, the report.
ScanResult transfer(ScannerLink& link, const Layout& at, bool byCode, const TakeRecord& take) {
  con::Console& c = con::console();
  c.say(at.runningRow, at.runningCol, t852("PRIJENOS U TIJEKU..."));
  c.flush();
  ScanResult r = transferRecords(link, take);
  link.close();
  c.clear(at.runningRow, 0, at.runningRow, 79);
  // With nothing listed only the done message shows, for two seconds; any listed record, a silent
  // device or a stop included, goes to the report.
  if (r.listed.empty()) {
    c.say(at.doneRow, at.doneCol, t852(kDone));
    (void)c.keyboard().waitSeconds(2);
    return r;
  }
  // When PRIPREMA returns false the result comes back without a report.
  if (!core::PRIPREMA()) return r;
  c.lineOut("PRILIKOM PRIJENOSA PODATAKA NEKI OD SKENIRANIH PROIZVODA");
  // byCode is true only for the transfer note, whose records are sought by stock code, not EAN.
  c.lineOut(byCode ? t852("NISU PO ŠIFRI PRONA\\ENI U SKLADIŠTU") : t852("NISU PO EAN KODU PRONA\\ENI U SKLADIŠTU!!!"));
  c.lineOut("");
  c.lineOut("");
  c.lineOut(t852("U SKLADIŠTU NEMA PROIZVODA S   OVOM  ŠIFROM  I  KOLIČINOM"));
  c.lineOut(std::string(57, '_'));
  // Each listed record prints under the heading: code from column 32, quantity after four spaces,
  // then its reason when it has one.
  for (const ScanResult::Listed& l : r.listed)
    c.lineOut(std::string(31, ' ') + l.code + std::string(4, ' ') + l.quantity + (l.why.empty() ? "" : "  " + l.why));
  core::POZOR();
  return r;
}

// "Pritisnite Enter za početak prijenosa..." - false on any other key.
bool enterToStart(int row) {
  con::Console& c = con::console();
  c.say(row, 10, t852("Pritisnite Enter za početak prijenosa..."));
  return c.keyboard().wait(std::nullopt) == keys::kEnter;
}

// The card of an EAN in `cards` (order 4); false when none.
bool seekEan(tb::WorkArea& cards, const std::string& ean) {
  // An empty code or one over 13 characters is never sought; a shorter one is padded, so 38512345
  // is sought followed by five spaces.
  if (ean.empty() || ean.size() > 13) return false;
  std::string key = ean;
  key.resize(13, ' ');
  (void)cards.setOrder(4);
  // Deleted cards count as not found, and order 1 is set back whether or not the seek found a
  // card.
  const bool found = cards.seek(Value::character(key)).isOk() && cards.found() && !cards.isDeleted();
  (void)cards.setOrder(1);
  return found;
}

}  // namespace

std::string quantityRefusal(const std::string& quantity, const tb::WorkArea& table, std::string_view field) {
  // A field the table lacks refuses nothing: the empty result means accepted.
  const int i = table.fieldIndex(field);
  if (i < 0) return {};
  const tb::Field& f = table.table().fields()[std::size_t(i)];
  const std::size_t dot = quantity.find('.');
  // Only digits with at most one dot pass: -1, 1e3, 1.2.3, an empty text and a lone dot all give
  // NEISPRAVNA KOLIČINA.
  const bool plain = !quantity.empty() && quantity != "." &&
                     quantity.find_first_not_of("0123456789.") == std::string::npos &&
                     (dot == std::string::npos || quantity.find('.', dot + 1) == std::string::npos);
  if (!plain) return t852("NEISPRAVNA KOLIČINA");
  // Decimals past the field's would be rounded away unseen.
  if (dot != std::string::npos) {
    // Trailing zeros are not counted: with two decimals 1.500 passes (one place up to the 5) while
    // 1.255 is refused; in 12. the last kept character is the dot, so it passes.
    const std::size_t last = quantity.find_last_not_of('0');
    if (last > dot && last - dot > std::size_t(f.decimals))
      return t852("KOLIČINA IMA VIŠE OD ") + std::to_string(f.decimals) + " DECIMALA";
  }
  if (const core::AmountCheck c = core::tooLarge(table, field, std::strtod(quantity.c_str(), nullptr)))
    return core::quantityTooLargeMessage("stavke", *c);
  return {};
}

// Reads records until one ends the run; the way it ends sets one flag of the result: silent,
// stopped, ended or cancelled.
ScanResult transferRecords(ScannerLink& link, const TakeRecord& take) {
  ScanResult r;
  for (;;) {
    const ScanRecord rec = link.next();
    // A silent device ends the run at once, with nothing acknowledged.
    if (rec.kind == ScanRecord::Kind::Silent) {
      r.silent = true;
      r.listed.push_back({"", "", t852("PRIJENOS PREKINUT - UREĐAJ NE ŠALJE PODATKE")});
      return r;
    }
    if (rec.kind == ScanRecord::Kind::CutOff) {
      // A cut-off record is listed with its printable characters and still acknowledged, so the
      // terminal goes on to the next one.
      r.listed.push_back({shown(rec.raw), "", "NEPOTPUN ZAPIS"});
    } else if (rec.kind == ScanRecord::Kind::Data) {
      // A record without a quantity counts nothing: listed, not taken.
      const Take t = rec.code.empty()       ? Take{}
                     : rec.quantity.empty() ? Take{false, t852("BEZ KOLIČINE")}
                                            : take(rec);
      // A record with no code never reaches take; only completed takes are counted, the rest are
      // listed with code, quantity and reason.
      if (t.done) ++r.taken;
      else r.listed.push_back({rec.code, rec.quantity, t.why});
      if (t.refused) {
        // Not acknowledged: the terminal keeps this record and the rest.
        r.listed.push_back({"", "", t852(kStopped)});
        r.stopped = true;
        return r;
      }
    }
    (void)link.ack();
    if (rec.kind == ScanRecord::Kind::End) {
      r.ended = true;
      return r;
    }
    // Esc is looked for only after an acknowledgement, so a cancel never leaves a taken record
    // unacknowledged.
    if (escPressed()) {
      r.cancelled = true;
      return r;
    }
  }
}

// ------------------------------------------------------------------ stocktaking

void INV_SCANPAL() {
  con::Console& c = con::console();
  con::ScreenGuard screen(c);
  warehouse::AreaGuard keep;
  const std::optional<warehouse::Warehouse> w = warehouse::activeWarehouse();
  if (!w) return;
  if (!warehouse::openCountTable(true, core::openWait())) return;
  const std::string cardsAlias = "SCAN_" + core::upper(w->table());
  // Close is built only once the count table has opened, and closes it and the card alias on every
  // later return, a failed card open included.
  struct Close {
    std::string cards;
    ~Close() {
      core::closeTable("INVENT");
      core::closeTable(cards);
    }
  } close{cardsAlias};
  if (!warehouse::openStockCards(w->table(), false, core::openWait(), cardsAlias)) return;
  tb::WorkArea& counts = *core::areaOf("INVENT");
  tb::WorkArea& cards = *core::areaOf(cardsAlias);
  bool empty = true;
  (void)core::forEachLive(counts, [&](const core::RowView&) { return empty = false; });
  if (!empty) {
    core::SM("skl_inv6");
    // Live counts exist: replacing them needs a yes; NE is proposed and no answer counts as no.
    if (!con::askYesNo(c, {.row = 23, .yesCol = 69, .noCol = 73, .yesProposed = false, .yes = "DA", .no = "NE"},
                       {"INV_SCANPAL", __LINE__, ""})
             .value_or(false))
      return;
  }
  c.clear();
  ScannerLink link;
  if (!openLink(link) || !hello(link)) return;
  // The old counts go only once the terminal is ready to send the new ones.
  (void)tb::workAreas().select(counts.number());
  if (!counts.zap().isOk()) {
    link.close();
    warehouse::message24(t852("Tablica INVENT se ne može isprazniti - ništa nije preneseno ! (tipka)"));
    return;
  }
  (void)SCANP_INVC(link, *w, counts, cards);
}

ScanResult SCANP_INVC(ScannerLink& link, const warehouse::Warehouse& w, tb::WorkArea& counts, tb::WorkArea& cards) {
  // An unknown EAN only lists the record; a bad quantity or a count recordCount will not store
  // goes through refusedTake, with INVENT ZAUZET when no reason came back.
  return transfer(link, kScreenLayout, false, [&](const ScanRecord& rec) {
    if (!seekEan(cards, rec.code)) return Take{};
    if (std::string why = quantityRefusal(rec.quantity, counts, "N_KOLIC"); !why.empty()) return refusedTake(why);
    std::string refused;
    if (!warehouse::recordCount(counts, w, cards, rec.value(), true, &refused))
      return refusedTake(refused.empty() ? "INVENT ZAUZET" : refused);
    return Take{true, ""};
  });
}

// -------------------------------------------------------------- receipt lines

Take takeReceiptLine(const retail::Receipt& r, tb::WorkArea& lines, const ScanRecord& rec, retail::Cents lineSum) {
  // The card is sought by EAN in the active warehouse; no warehouse or no card gives an empty
  // Take, not a refusal.
  tb::WorkArea* cards = pl::activeWarehouse();
  if (!cards || !seekEan(*cards, rec.code)) return {};
  if (std::string why = quantityRefusal(rec.quantity, lines, "KOLICINA"); !why.empty()) return refusedTake(why);
  retail::ReceiptLine l = retail::lineFromCard(*cards);
  l.quantity = rec.value();
  l.amount = pl::gross(l.quantity, l.price);
  l.time = retail::clockTime().substr(0, 5);
  l.salesperson = r.salesperson;
  // Everything the line will write is checked before its stock moves.
  if (std::string why = retail::lineRefusal(lines, l); !why.empty()) return refusedTake(why);
  // The receipt's total with this line, not the line alone, must pass.
  if (std::string why = retail::receiptTooLarge(lineSum + l.amount); !why.empty()) return refusedTake(why);
  if (l.movesStock() && l.quantity != 0) {
    // A sale takes the quantity off the card, so 3 scanned moves it by -3; a missing card only
    // lists the record, unlike the other outcomes.
    switch (pl::moveCard(l.code, -l.quantity)) {
      case pl::Move::Done:
        break;
      case pl::Move::TooLarge:
        return refusedTake(pl::cardTooLargeText(l.code, -l.quantity));
      case pl::Move::NoCard:
        return {};
      case pl::Move::GivenUp:
        return refusedTake(t852("KARTICA ZAUZETA"));
    }
  }
  // A failed write puts the quantity back; if that also fails, the message names the card's code.
  if (!retail::writeLine(lines, l)) {
    // The stock goes back: the line was not written.
    if (l.movesStock() && l.quantity != 0 && pl::moveCard(l.code, l.quantity) != pl::Move::Done)
      return refusedTake(t852("STAVKA NIJE UPISANA, A KOLIČINA NIJE VRAĆENA NA KARTICU ") + core::trim(l.code));
    return refusedTake(t852("STAVKA NIJE UPISANA"));
  }
  return {true, "", l.amount};
}

void SCANP_MAL(retail::LineEntry& entry) {
  con::Console& c = con::console();
  tb::WorkArea* lines = retail::area(entry.receipt().lineAlias);
  if (!lines) return;
  {
    // The guard's scope ends before linesAppended, so it runs on the restored screen; the returns
    // inside skip it.
    con::ScreenGuard screen(c);
    c.clear(5, 0, 20, 79);
    c.say(7, 10, t852("PREUZIMANJE MAL. RAČ. IZ SCANPAL URE\\AJA:"));
    c.say(8, 10, std::string(41, '='));
    if (!enterToStart(10)) return;
    ScannerLink link;
    if (!openLink(link) || !hello(link)) return;
    (void)SCANP_MALC(link, entry);
  }
  entry.linesAppended();
}

ScanResult SCANP_MALC(ScannerLink& link, retail::LineEntry& entry) {
  tb::WorkArea& lines = *retail::area(entry.receipt().lineAlias);
  // The sum starts from the receipt's lines, so each scanned line is checked against the whole
  // receipt; every take's amount is added, written or not.
  retail::Cents sum = retail::lineSum(entry.lines());
  return transfer(link, kScreenLayout, false, [&](const ScanRecord& rec) {
    const Take t = takeReceiptLine(entry.receipt(), lines, rec, sum);
    sum += t.amount;
    return t;
  });
}

bool scannerKey(int key, retail::LineEntry& entry) {
  // Only Alt+U is handled; outside add mode it gives a tone, and either way the key counts as
  // used.
  if (key != keys::kAltU) return false;
  if (entry.inAddMode()) SCANP_MAL(entry);
  else core::ZVUK();
  return true;
}

// ------------------------------------------------------------- transfer lines

namespace {

std::string lastTransferNumber() {
  // An unopenable header table gives the number built from 0, as does one with no live row; a
  // BR_MED that is not digits counts as 0.
  core::OpenedHere opened;
  if (!opened.ensure(warehouse::transferHeaderTable(), core::openWait())) return warehouse::transferNumber(0);
  long last = 0;
  (void)core::forEachLive(*core::areaOf(warehouse::transferHeaderTable().alias()), [&](const core::RowView& r) {
    last = std::max(last, std::atol(trim(r.text("BR_MED")).c_str()));
    return true;
  });
  return warehouse::transferNumber(last);
}

}  // namespace

void MSP_SCANPAL() {
  con::Console& c = con::console();
  con::ScreenGuard screen(c);
  warehouse::AreaGuard keep;
  const std::optional<warehouse::Warehouse> w = warehouse::activeWarehouse();
  if (!w) return;
  const std::string cardsAlias = "SCAN_" + core::upper(w->table());
  const core::CompanyTable& linesTable = warehouse::transferLinesTable();
  struct Close {
    std::string cards, lines;
    ~Close() {
      core::closeTable(lines);
      core::closeTable(cards);
    }
  } close{cardsAlias, linesTable.alias()};
  if (!warehouse::openStockCards(w->table(), false, core::openWait(), cardsAlias)) return;
  // The line table is created when missing; either failure shows a message and ends before any
  // link is opened.
  if (!core::createWhenMissing(linesTable.name) || !core::ensureOpen(linesTable, true, core::openWait())) {
    warehouse::message24(t852("Tablica MED_POM nije dostupna - ništa nije preneseno ! (tipka)"));
    return;
  }
  tb::WorkArea& cards = *core::areaOf(cardsAlias);
  tb::WorkArea& lines = *core::areaOf(linesTable.alias());
  c.clear();
  c.say(2, 1, t852("Broj međuskladišnice: "));
  c.say(2, 24, lastTransferNumber(), "W+/N");
  c.box(21, 27, 23, 52, con::kFrameSingle);
  c.say(22, 28, "Pritisnite (Esc) za kraj");
  // Esc at the first prompt ends; at the second only Esc cancels, so any other key, not only
  // Enter, starts the transfer.
  if (c.keyboard().wait(std::nullopt) == keys::kEsc) return;
  c.say(4, 1, t852("PREUZIMANJE ME\\USKL. IZ SCANPAL URE\\AJA:"));
  c.say(5, 1, std::string(40, '='));
  c.say(7, 1, t852("Pritisnite Enter za početak prijenosa..."));
  if (c.keyboard().wait(std::nullopt) == keys::kEsc) return;
  ScannerLink link;
  if (!openLink(link) || !hello(link)) return;
  (void)SCANP_MSPC(link, cards, lines);
}

ScanResult SCANP_MSPC(ScannerLink& link, tb::WorkArea& cards, tb::WorkArea& lines) {
  // The transfer's total so far: each line is checked with it, as the editor checks.
  double total = 0;
  for (const warehouse::TransferLine& l : warehouse::readTransferLines(lines)) total = money::round2(total + l.value);
  return transfer(link, kTransferLayout, true, [&](const ScanRecord& rec) {
    if (!warehouse::seekCode(cards, rec.code) || cards.isDeleted()) return Take{};
    if (std::string why = quantityRefusal(rec.quantity, lines, "KOLICINA"); !why.empty()) return refusedTake(why);
    warehouse::TransferLine l = warehouse::transferLineFromCard(cards);
    l.quantity = rec.value();
    // The value is at retail price, rounded to cents: 3 at 12.49 gives 37.47.
    l.value = money::round2(l.quantity * l.retail);
    // The margin the line's two prices imply, as the transfer editor shows it.
    l.margin = money::round2(warehouse::IZR_MAR(l.price, l.retail, l.vat));
    // The check sees the total with this line; the total grows only once the line is stored, so a
    // refused or unstored line adds nothing.
    if (std::string why = warehouse::transferLineRefusal(lines, l, total + l.value); !why.empty())
      return refusedTake(why);
    std::uint32_t recno = 0;
    if (!warehouse::storeTransferLine(lines, recno, l)) return refusedTake(t852("STAVKA NIJE UPISANA"));
    total = money::round2(total + l.value);
    return Take{true, ""};
  });
}

}  // namespace zolt::kasaw
