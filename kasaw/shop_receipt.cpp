// shop_receipt.cpp - MAL_ULAZ and its item list F2_STV.
#include "kasaw/shop_receipt.h"

#include <algorithm>

#include "zolt/core/company_tables.h"
#include "zolt/core/live_rows.h"
#include "zolt/core/net.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/number_format.h"
#include "zolt/core/posting_steps.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/kit/counter.h"
#include "zolt/partners/lookups.h"
#include "zolt/retail/common.h"
#include "zolt/warehouse/card.h"
#include "zolt/warehouse/support.h"

namespace zolt::kasaw {

namespace tb = platform::tables;
namespace con = platform::console;
namespace fm = platform::forms;
namespace keys = con::keys;
namespace nf = platform::numfmt;
using core::t852;
using core::trim;
using platform::Value;

namespace {

// MAL_ULA is opened with no index of its own and with the same third argument as the station
// tables MALO and POREZ2 in start.cpp, so item order is never an index order and workItems sorts
// it.
const core::CompanyTable kWorkTable{"MAL_ULA", {}, "DBF2VAR"};

// Cuts or fills with blanks to exactly `n` characters for fixed-width fields and screen columns:
// pad("AB", 4) gives "AB  ", and pad("ABCDE", 4) gives "ABCD".
std::string pad(std::string_view s, std::size_t n) {
  std::string t(s);
  t.resize(n, ' ');
  return t;
}

// Null when MAL_ULA is not open. itemRow and writeItem dereference it unchecked, so they run only
// inside MAL_ULAZ after the table was opened; workItems and F2_STV check it.
tb::WorkArea* work() { return core::areaOf(kWorkTable.alias()); }

// The row of item `n` in the work table; 0 when none.
std::uint32_t itemRow(long n) {
  std::uint32_t row = 0;
  (void)core::forEachLive(*work(), [&](const core::RowView& r) {
    // The first live row with this item number wins, and returning false ends the walk there; the
    // stored number is truncated by long(), so 3.7 matches item 3.
    if (long(r.num("BR_STVK")) != n) return true;
    row = r.recno();
    return false;
  });
  return row;
}

// The item written whole into its row (appended when 0), or nothing of it
// with a message on row 24.
bool writeItem(long number, const receipts::OpenReceiptLine& l, std::uint32_t row) {
  tb::WorkArea& a = *work();
  const core::RowFields fields = {{"RBR_KALK", Value::number(double(number))}, {"BR_STVK", Value::number(double(l.item))},
                                  {"SIF_PRO1", Value::character(l.code)},       {"NAZIV1", Value::character(l.name)},
                                  {"POREZ", Value::number(l.vat)},              {"CIJENA", Value::number(l.price)}};
  // Field widths are checked before any row is touched, so an over-wide value leaves the table as
  // it was; an existing item's row is overwritten in place, a new one gets an appended blank row.
  bool ok = !core::tooLarge(a, fields) && (row ? a.goTo(row) : a.appendBlank()).isOk();
  if (ok && !core::putRow(a, fields)) {
    ok = false;
    // Only an appended row is blanked and removed when its fields could not all be written, so a
    // new item never stays half written.
    if (!row) {
      for (const auto& [field, v] : fields) (void)a.replace(field, Value());
      (void)a.remove();
    }
  }
  // The commit runs even after a failure so that the removal is committed too; the item counts as
  // written only when both the fields and the commit succeeded.
  ok = a.commit().isOk() && ok;
  if (!ok) {
    core::ZVUK_UPOZ();
    warehouse::message24(t852("Stavka nije upisana - tablica MAL_ULA nije primila zapis ! (tipka)"));
  }
  return ok;
}

// The card values of a code of the active warehouse, when it has one.
bool fromCard(receipts::OpenReceiptLine& l) {
  // The cards table is found by the upper-cased alias in SKL_AKT; a deleted card counts as none,
  // and on false `l` keeps the values it had.
  tb::WorkArea* cards = core::areaOf(core::upper(trim(core::varText("SKL_AKT"))));
  if (!cards || !warehouse::seekCode(*cards, l.code) || cards->isDeleted()) return false;
  l.name = trim(cards->get("NAZIV1").text());
  l.vat = cards->get("POREZ").num();
  l.price = cards->get("MALO_CIJ").num();
  return true;
}

// Step 4: one item typed; false on Esc (the item is left as it was).
bool editItem(receipts::OpenReceiptLine& l) {
  con::Console& c = con::console();
  // The code field is shown padded to its 15 characters; the product keys are bound only while
  // this one field is edited.
  core::setVarText("M_SIF_PRO1", pad(l.code, 15));
  partners::bindProductKeys();
  const int k =
      fm::editField(c, 7, 25, fm::bindVariable("M_SIF_PRO1"), "@!", {"MAL_ULAZ", __LINE__, "M_SIF_PRO1"}).exitKey;
  partners::unbindProductKeys();
  if (k == keys::kEsc) return false;
  const std::string code = trim(core::varText("M_SIF_PRO1"));
  // An emptied code ends the item like Esc, and nothing is written.
  if (code.empty()) return false;
  // Only a changed code reloads name, VAT and price from its card; a code without a card keeps the
  // values the item had, so the operator types them below.
  if (code != l.code) {
    l.code = code;
    (void)fromCard(l);
  }
  c.say(7, 25, pad(l.code, 15));
  Value name = Value::character(pad(l.name, 40)), vat = Value::number(l.vat, 5, 2), price = Value::number(l.price, 12, 2);
  fm::Form f(c);
  f.add(8, 25, fm::bindValue("M_NAZIV1", name), "@!");
  // A code without a card gets one from this item: its VAT as the card's POREZ keeps it.
  tb::WorkArea* cards = core::areaOf(core::upper(trim(core::varText("SKL_AKT"))));
  // True when the cards table is open but has no live card for the code. addMissingCards will
  // later make that card with this VAT in POREZ, so the VAT is checked against that field here;
  // with the table closed no check is made.
  const bool newCard = cards && !(warehouse::seekCode(*cards, l.code) && !cards->isDeleted());
  retail::tillDigits(f.add(9, 25, fm::bindValue("M_POREZ", vat), "99.99")).valid([&](const Value& v) {
    const std::string m = newCard ? retail::cardNumberRefusal(*cards, "POREZ", v.num(), "PDV") : std::string();
    if (m.empty()) return true;
    core::ZVUK();
    core::rowMessage(m);
    return false;
  });
  // A zero price cannot leave the field. The check on return still keeps a zero price from being
  // written when the form ends another way.
  retail::tillDigits(f.add(10, 25, fm::bindValue("M_CIJENA", price), "999999999.99")).valid([](const Value& v) {
    return v.num() != 0;
  });
  if (f.run({"MAL_ULAZ", __LINE__, ""}).exitKey == keys::kEsc) return false;
  l.name = trim(name.text());
  l.vat = vat.num();
  l.price = price.num();
  return price.num() != 0;
}

// Steps 3-4: the items until Esc.
void itemLoop(long number) {
  con::Console& c = con::console();
  long next = 1;
  for (;;) {
    // The proposed number starts at 1 and moves to one past the highest item written: after items
    // 1 and 5 it proposes 6. std::max keeps it from moving back when an earlier item is edited
    // again.
    Value item = Value::number(double(next), 8, 0);
    // F2 lists the items only while the item number is being typed.
    c.hotKeys().bind(keys::kF2, [](con::HotKeyCall&) { F2_STV(); });
    const int k = fm::editField(c, 6, 25, fm::bindValue("M_BR_STVK", item), "99999999", {"MAL_ULAZ", __LINE__, "M_BR_STVK"})
                      .exitKey;
    c.hotKeys().unbind(keys::kF2);
    if (k == keys::kEsc) return;
    const long n = long(item.num());
    // A zero or negative number is asked for again.
    if (n <= 0) continue;
    const std::uint32_t row = itemRow(n);
    // A new item starts empty with the VAT of variable POREZ; an existing item's row is loaded so
    // that its values are edited and that same row is overwritten.
    receipts::OpenReceiptLine l{n, "", "", core::var("POREZ").num(), 0};
    if (row) {
      tb::WorkArea& a = *work();
      (void)a.goTo(row);
      l = {n, trim(a.get("SIF_PRO1").text()), trim(a.get("NAZIV1").text()), a.get("POREZ").num(), a.get("CIJENA").num()};
    }
    if (editItem(l) && writeItem(number, l, row)) next = std::max(next, n + 1);
    // Rows 7-10 hold the item's fields; they are cleared before the next number is asked.
    c.clear(7, 25, 10, 78);
  }
}

}  // namespace

// Empty when MAL_ULA is not open. The stable sort keeps table order among rows that share an item
// number.
std::vector<receipts::OpenReceiptLine> workItems() {
  std::vector<receipts::OpenReceiptLine> out;
  if (!work()) return out;
  (void)core::forEachLive(*work(), [&](const core::RowView& r) {
    out.push_back({long(r.num("BR_STVK")), trim(r.text("SIF_PRO1")), trim(r.text("NAZIV1")), r.num("POREZ"),
                   r.num("CIJENA")});
    return true;
  });
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.item < b.item; });
  return out;
}

// The active warehouse's card table is opened with the four indexes named in SKL_AKI1 to SKL_AKI4,
// under guards on the selection and on the tables opened here.
bool addMissingCards(const std::vector<receipts::OpenReceiptLine>& items) {
  const std::optional<warehouse::Warehouse> w = warehouse::activeWarehouse();
  if (!w) return false;
  core::SelectGuard keep;
  core::OpenedHere opened;
  core::CompanyTable cards{w->table(), {}};
  for (int i = 1; i <= 4; ++i) cards.indexes.push_back(trim(core::varText("SKL_AKI" + std::to_string(i))));
  if (!opened.ensure(cards, core::openWait())) return false;
  tb::WorkArea& a = *core::areaOf(cards.alias());
  (void)tb::workAreas().select(a.number());
  for (const receipts::OpenReceiptLine& l : items) {
    // A code with a live card needs no lock and is skipped.
    if (warehouse::seekCode(a, l.code) && !a.isDeleted()) continue;
    // The code is sought again under the table's lock: two stations never add one card twice.
    if (!core::FIL_LOCK(core::openWait())) return false;
    if (warehouse::seekCode(a, l.code) && !a.isDeleted()) {
      (void)a.unlock();
      continue;
    }
    // The card is filled through SKL_INIT and the M_ variables it reads, with the retail price in
    // M_MALO, then appended and saved by SKL_POH; the lock is released before the commit.
    warehouse::SKL_INIT();
    core::setVar("M_SIF_PRO1", Value::character(pad(l.code, 15)));
    core::setVar("M_NAZIV1", Value::character(pad(l.name, 40)));
    core::setVar("M_POREZ", Value::number(l.vat, 12, 2));
    core::setVar("M_MALO", Value::number(l.price, 12, 2));
    bool ok = a.appendBlank().isOk() && warehouse::SKL_POH();
    (void)a.unlock();
    ok = a.commit().isOk() && ok;
    // The first failed card stops the loop, so later items get no card and MAL_ULAZ saves nothing.
    if (!ok) return false;
  }
  return true;
}

void F2_STV() {
  con::Console& c = con::console();
  if (!work()) return;
  con::ScreenGuard screen(c);
  const std::vector<receipts::OpenReceiptLine> items = workItems();
  c.clear(14, 1, 23, 78);
  c.box(14, 0, 23, 79, con::kFrameSingle);
  c.say(15, 1, t852(" Stavka  Šifra           Naziv                     Porez    Količina       Cijena"));
  // Only the last eight items fit rows 16-23: with 11 items, `first` is 3 and indexes 3 to 10 are
  // shown. The quantity column always shows 0.00.
  const std::size_t first = items.size() > 8 ? items.size() - 8 : 0;
  int row = 16;
  for (std::size_t i = first; i < items.size(); ++i, ++row) {
    const receipts::OpenReceiptLine& l = items[i];
    c.say(row, 1, nf::str(double(l.item), 7, 0) + " " + pad(l.code, 15) + " " + pad(l.name, 25) + " " +
                      nf::str(l.vat, 6, 2) + " " + nf::str(0, 11, 2) + " " + nf::str(l.price, 12, 2));
  }
  (void)c.keyboard().wait(std::nullopt);
}

void MAL_ULAZ() {
  con::Console& c = con::console();
  con::ScreenGuard screen(c);
  warehouse::AreaGuard keep;
  const std::optional<warehouse::Warehouse> w = warehouse::activeWarehouse();
  if (!w) return;
  // MAL_ULA is created when missing, then opened with `true` as the second argument.
  if (!core::createWhenMissing(kWorkTable.name) || !core::ensureOpen(kWorkTable, true, core::openWait())) {
    warehouse::message24(t852("Tablica MAL_ULA nije dostupna ! (tipka)"));
    return;
  }
  // The shop's cards give a known code its values (and the pick-lists their rows).
  const std::string cards = core::upper(w->table());
  // A cards table that was already open is left open at the end; only one opened here is closed.
  const bool cardsOpen = core::areaOf(cards) != nullptr;
  if (!cardsOpen && !warehouse::openStockCards(w->table(), false, core::openWait())) {
    core::closeTable(kWorkTable.alias());
    return;
  }
  // Its destructor closes MAL_ULA, and the cards opened here, on every return below.
  struct Close {
    std::string cards;
    ~Close() {
      core::closeTable(kWorkTable.alias());
      if (!cards.empty()) core::closeTable(cards);
    }
  } close{cardsOpen ? std::string() : cards};
  (void)tb::workAreas().select(work()->number());
  // Items of an earlier receipt never join this one.
  if (!work()->zap().isOk()) {
    warehouse::message24(t852("Tablica MAL_ULA se ne može isprazniti ! (tipka)"));
    return;
  }
  // The domestic receipts' counter is read once: one past it is the proposed number, and the same
  // reading goes to saveOpenReceipt.
  const documents::Counter counter{std::string(receipts::domesticReceiptKind().counter.table),
                                   std::string(receipts::domesticReceiptKind().counter.field)};
  const std::optional<int> seen = documents::readCounter(counter);
  if (!seen) {
    warehouse::message24(t852("Brojač kalkulacija se ne može pročitati ! (tipka)"));
    return;
  }
  // Step 2: the number, on a cleared screen (the till's menu is not left beside the form).
  c.clear();
  core::SM("malo_ul0");
  Value typed = Value::number(double(*seen + 1), 8, 0);
  if (fm::editField(c, 2, 20, fm::bindValue("M_RBR_KLK", typed), "99999999", {"MAL_ULAZ", __LINE__, "M_RBR_KLK"})
          .exitKey == keys::kEsc)
    return;
  const long number = long(typed.num());
  // A number of zero leaves without a receipt.
  if (number <= 0) return;
  receipts::OpenReceipt r;
  r.number = number;
  // A receipt the back office has taken over is not opened again, an open one is loaded with its
  // lines copied into MAL_ULA, and a new number starts empty.
  switch (receipts::openReceiptState(number)) {
    case receipts::OpenState::TakenOver:
      core::SIGNAL();
      c.say(24, 24, t852(kTakenOver));
      (void)c.keyboard().wait(std::nullopt);
      return;
    case receipts::OpenState::Unavailable:
      warehouse::message24(t852("Registar kalkulacija se ne može otvoriti ! (tipka)"));
      return;
    case receipts::OpenState::Open: {
      const std::optional<receipts::OpenReceipt> loaded = receipts::loadOpenReceipt(number);
      if (!loaded) return;
      r = *loaded;
      for (const receipts::OpenReceiptLine& l : r.lines)
        if (!writeItem(number, l, 0)) return;
      break;
    }
    case receipts::OpenState::New:
      break;
  }
  // Step 3: the supplier, then the items.
  Value supplier = Value::character(pad(r.supplier, 40));
  if (fm::editField(c, 3, 20, fm::bindValue("M_DOBAV", supplier), "", {"MAL_ULAZ", __LINE__, "M_DOBAV"}).exitKey ==
      keys::kEsc)
    return;
  r.supplier = trim(supplier.text());
  // The date is set to today, for a reloaded receipt too.
  r.date = platform::dates::today();
  core::SM("malo_ul1");
  c.say(2, 13, nf::str(double(number), 8, 0));
  c.say(2, 35, r.supplier);
  c.say(2, 70, platform::dates::dtoc(r.date));
  itemLoop(number);
  // Step 5: saved on "DA".
  core::SM("malo_ul3");
  // Esc or "NE" leaves without saving; the typed items stay in MAL_ULA until its next start
  // empties it.
  if (!con::askYesNo(c, {.row = 23, .yesCol = 52, .noCol = 59, .yesProposed = true, .yes = "DA", .no = "NE"},
                     {"MAL_ULAZ", __LINE__, ""})
           .value_or(false))
    return;
  r.lines = workItems();
  r.warehouse = w->name;
  // A warehouse without a point of sale is saved as shop "1".
  r.shop = w->pos.empty() ? "1" : w->pos;
  // The missing cards are made before the receipt, so a receipt is saved only when all its codes
  // have cards.
  if (!addMissingCards(r.lines)) {
    warehouse::message24(t852("Kartica nije upisana: skladište je zauzeto - kalkulacija nije spremljena ! (tipka)"));
    return;
  }
  const receipts::OpenSave saved = receipts::saveOpenReceipt(r, *seen);
  switch (saved.result) {
    case receipts::OpenSave::Result::Saved:
      // When another station took the number in the meantime, the receipt is saved under another
      // number, which is shown.
      if (saved.number != number)
        warehouse::message24(t852("Broj je u međuvremenu zauzet: kalkulacija je spremljena pod brojem ") +
                             std::to_string(saved.number) + " ! (tipka)");
      break;
    case receipts::OpenSave::Result::TakenOver:
      core::SIGNAL();
      c.say(24, 24, t852(kTakenOver));
      (void)c.keyboard().wait(std::nullopt);
      break;
    case receipts::OpenSave::Result::Failed:
      warehouse::message24(t852("Kalkulacija nije spremljena: tablice su zauzete ! (tipka)"));
      break;
  }
}

}  // namespace zolt::kasaw
