// posted_lines.cpp - a document's lines as saving completes them.
#include "zolt/kit/posted_lines.h"

#include <algorithm>
#include <map>

#include "zolt/core/util.h"
#include "zolt/partners/common.h"
#include "zolt/lines/editor.h"
#include "zolt/warehouse/support.h"

namespace zolt::documents {

namespace tb = platform::tables;
using core::trim;
using platform::Value;

namespace {

// The records numbered in `recs` (keys; values filled, empty where unread),
// runs of near neighbours in one read each: skipping a page or less costs
// less than another call.
void readRecords(tb::DbfTable& t, std::map<std::uint32_t, std::string>& recs) {
  const std::uint32_t len = t.recordLength();
  // A zero record length would divide by zero below, so nothing is read.
  if (len == 0) return;
  // `gap` is the number of records in 4096 bytes and `most` the number in 1 MiB, each at least 1.
  // With 200-byte records, gap is 20 and most is 5242. A run grows while the next key lies within
  // `gap` of the last one taken and less than `most` from the first.
  const std::uint32_t gap = std::max<std::uint32_t>(1, 4096 / len), most = std::max<std::uint32_t>(1, (1u << 20) / len);
  std::string chunk;
  for (auto from = recs.begin(); from != recs.end();) {
    auto to = std::next(from);
    auto last = from;
    while (to != recs.end() && to->first - last->first <= gap && to->first - from->first < most) last = to++;
    // `n` covers everything from the first to the last key, including the unrequested records in
    // the gaps.
    const std::uint32_t first = from->first, n = last->first - first + 1;
    chunk.resize(std::size_t(n) * len);
    // Records are numbered from 1, so record `first` starts at headerLength + (first − 1) × len.
    // The single read is tried only when the last record is within recordCount.
    const bool read =
        last->first <= t.recordCount() &&
        t.file().readExact(chunk.data(), chunk.size(), t.headerLength() + std::uint64_t(first - 1) * len).isOk();
    // `to` is one past the run's last key. When the bulk read failed, each record is read on its
    // own, and a record that cannot be read is left empty.
    for (auto it = from; it != to; ++it)
      if (read) it->second.assign(chunk, std::size_t(it->first - first) * len, len);
      else if (!t.readRecord(it->first, it->second).isOk()) it->second.clear();
    from = to;
  }
}

}  // namespace

std::vector<PostLine> readPostLines(tb::WorkArea& t) {
  std::vector<PostLine> out;
  // Order 0 walks the table in record order. The earlier order comes back after the walk, and
  // deleted records are skipped.
  const int order = t.order();
  (void)t.setOrder(0);
  // code2 is filled only where the table has SIF_PRO2; otherwise it stays empty.
  const bool second = t.fieldIndex("SIF_PRO2") >= 0;
  for (tb::Status s = t.goTop(); s.isOk() && !t.eof(); s = t.skip(1)) {
    if (t.isDeleted()) continue;
    PostLine l;
    l.recno = t.recno();
    l.code = t.get("SIF_PRO1").text();
    if (second) l.code2 = t.get("SIF_PRO2").text();
    l.name = t.get("NAZIV1").text();
    l.qty = t.get("KOLICINA").num();
    l.price = money::cents(t.get("CIJENA").num());
    l.rabat = t.get("RABAT").num();
    l.porez = t.get("POREZ").num();
    l.amount = money::cents(t.get("IZNOS").num());
    l.packaging = money::cents(t.get("AMBALAZA").num());
    l.sklad = t.get("SKLAD").text();
    l.konto = t.get("KONTO").text();
    l.service = t.get("USLUGA").flag();
    out.push_back(std::move(l));
  }
  (void)t.setOrder(order);
  return out;
}

Cents netPrice(Cents price, double rabat, double docDiscount, double cashDiscount) {
  return money::afterDiscounts(price, rabat, docDiscount, cashDiscount);
}

std::optional<std::string> prepareCards(std::vector<PostLine>& ls, core::OpenedHere& opened) {
  std::map<std::string, std::string> aliasOfName;  // warehouse name -> card table alias
  for (PostLine& l : ls) {
    const std::string name = trim(l.sklad);
    // Lines with a blank warehouse or the outside-stock name keep the cardAlias they had.
    if (name.empty() || name == partners::lines::kOutsideStock) continue;
    auto it = aliasOfName.find(name);
    // Each warehouse is opened once, kept by its trimmed name. The first failure returns at once,
    // leaving later lines without an alias.
    if (it == aliasOfName.end()) {
      const std::optional<warehouse::Warehouse> w = warehouse::findWarehouse(name);
      if (!w) return "SKL_ID (" + name + ")";
      const partners::PartnerFileNames f = partners::warehouseNames(w->number);
      const core::CompanyTable tbl{f.table, {f.indexes[0], f.indexes[1], f.indexes[2], f.indexes[3]}};
      if (!opened.ensure(tbl, core::openWait())) return w->table();
      it = aliasOfName.emplace(name, tbl.alias()).first;
    }
    l.cardAlias = it->second;
  }
  return std::nullopt;
}

void lineValues(std::vector<PostLine>& ls, double docDiscount, double cashDiscount) {
  // The cards are looked up one after another under one read lock of each
  // card table's indexes, not one a seek.
  std::vector<tb::WorkArea*> held;
  // The destructor releases every held read on each way out of this function.
  struct Release {
    std::vector<tb::WorkArea*>& areas;
    ~Release() {
      for (tb::WorkArea* a : areas) a->releaseReading();
    }
  } release{held};
  for (const PostLine& l : ls)
    if (tb::WorkArea* cards = l.cardAlias.empty() ? nullptr : core::areaOf(l.cardAlias))
      if (std::find(held.begin(), held.end(), cards) == held.end() && cards->holdForReading().isOk())
        held.push_back(cards);
  // Each line's card found first; a shared card table's records then read
  // together, neighbours in one call, not one call a line.
  std::vector<std::uint32_t> cardOf(ls.size(), 0);
  std::map<tb::WorkArea*, std::map<std::uint32_t, std::string>> records;
  for (std::size_t i = 0; i < ls.size(); ++i) {
    PostLine& l = ls[i];
    l.velvr = netPrice(l.price, l.rabat, docDiscount, cashDiscount);
    // Every line is reset first, so a line with no card keeps NABVR = VELVR, a blank unit, a group
    // of 10 spaces and weight 0.
    l.nabvr = l.velvr;
    l.unit.clear();
    l.group = std::string(10, ' ');
    l.weight = 0;
    l.onCard = false;
    if (l.cardAlias.empty()) continue;
    tb::WorkArea* cards = core::areaOf(l.cardAlias);
    if (!cards || !warehouse::seekCode(*cards, trim(l.code))) continue;
    // For a shared table that is not batching, only the card's record number is noted here, and
    // its fields are read after the bulk read. Otherwise the current record is read at once.
    if (cards->table().shared() && !cards->table().batching()) {
      cardOf[i] = cards->recno();
      // This only creates an empty entry for the record, which readRecords fills.
      records[cards][cardOf[i]];
      continue;
    }
    // A deleted card leaves the line not on card, with the defaults above.
    if (cards->isDeleted()) continue;
    l.onCard = true;
    l.nabvr = money::cents(cards->get("NAB_CIJ2").num());
    l.unit = cards->get("MJ_JED").text();
    l.group = cards->get("GR_PR").text();
    if (cards->fieldIndex("SELEKT") >= 0) l.weight = warehouse::textValue(cards->get("SELEKT").text());
  }
  for (auto& [cards, recs] : records) readRecords(cards->table(), recs);
  for (std::size_t i = 0; i < ls.size(); ++i) {
    // Record numbers start at 1, so 0 marks a line with no deferred record.
    if (cardOf[i] == 0) continue;
    PostLine& l = ls[i];
    tb::WorkArea* cards = core::areaOf(l.cardAlias);
    const std::string& rec = records[cards][cardOf[i]];
    // An empty record means its read failed; the line keeps its defaults.
    if (rec.empty() || tb::DbfTable::isDeleted(rec)) continue;
    const tb::DbfTable& t = cards->table();
    const auto field = [&](std::string_view name) {
      Value v;
      // A field the table lacks reads as a default Value.
      const int f = t.fieldIndex(name);
      if (f >= 0) (void)t.getValue(rec, f, v);
      return v;
    };
    l.onCard = true;
    l.nabvr = money::cents(field("NAB_CIJ2").num());
    l.unit = field("MJ_JED").text();
    l.group = field("GR_PR").text();
    if (t.fieldIndex("SELEKT") >= 0) l.weight = warehouse::textValue(field("SELEKT").text());
  }
}

void writeOut(tb::WorkArea& a) {
  (void)a.unlock();
  (void)a.writeOut();
}

namespace {

core::RowFields valuesRow(const PostLine& l) {
  return {{"NABVR", Value::number(money::toNumber(l.nabvr))},
          {"VELVR", Value::number(money::toNumber(l.velvr))},
          {"MJ_JED", Value::character(l.unit)},
          {"TEZINA", Value::number(l.weight)}};
}

}  // namespace

core::AmountCheck lineValuesTooLarge(const tb::WorkArea& t, const std::vector<PostLine>& ls) {
  for (const PostLine& l : ls)
    if (core::AmountCheck c = core::tooLarge(t, valuesRow(l))) return c;
  return std::nullopt;
}

bool writeLineValues(tb::WorkArea& t, const std::vector<PostLine>& ls) {
  // Sizes are checked for all lines before any write, so an oversized value writes nothing at all.
  if (lineValuesTooLarge(t, ls)) return false;
  bool ok = true;
  for (const PostLine& l : ls) {
    // A line that cannot be reached or locked is skipped, the rest are still written, and the
    // result is false.
    if (!t.goTo(l.recno).isOk() || !t.lockRecord().isOk()) {
      ok = false;
      continue;
    }
    // fillRow comes before `&& ok`, so it runs even after an earlier failure.
    ok = core::fillRow(t, valuesRow(l)) && ok;
    (void)t.unlock();
  }
  // The table is written out even when some lines failed.
  writeOut(t);
  return ok;
}

}  // namespace zolt::documents
