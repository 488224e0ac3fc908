// rates.cpp - the exchange rate and the repricing of the stock cards (SER_TEC).
#include <cmath>
#include <string>
#include <vector>

#include "zolt/core/money.h"
#include "zolt/core/net.h"
#include "zolt/core/platform/console/alert.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/variables.h"
#include "zolt/core/screens.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/core/util.h"
#include "zolt/service/common.h"
#include "zolt/service/reorg.h"

namespace zolt::service {

namespace con = platform::console;
namespace fm = platform::forms;
namespace td = core::tabledefs;
using platform::Value;

namespace {

// Gives 10^n for n ≥ 0 and 1 for n ≤ 0; past n = 18 the result overflows long long.
long long pow10(int n) {
  long long p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

// The price pairs: base-currency field, kuna field.
const char* const kPairs[][2] = {
    {"B_NAB", "N_NAB"}, {"B_ZAV", "N_ZAV"}, {"B_NAB2", "N_NAB2"}, {"B_VELE", "N_VELE"}, {"B_MALO", "N_MALO"},
};

// The number of cards read, repriced and written under one file lock.
constexpr std::uint32_t kChunk = 512;

// Field indexes and decimal counts for one base/kuna price pair of a card table.
struct Pair {
  int base, kuna;
  int baseDecimals, kunaDecimals;
};

}  // namespace

double kunaPrice(double base, int baseDecimals, double rate, int decimals) {
  // Exact in integers: base in units of its last decimal, rate in millionths.
  const money::Wide p = money::Wide(money::scaled(base, baseDecimals)) * money::scaled(rate, 6);
  // Example: base 12.34 (2 decimals) becomes 1234 and rate 7.5345 becomes 7534500; their product
  // is 9297573000. With 2 kuna decimals, shift = 2 + 6 - 2 = 6, so the product is divided and
  // rounded by 10^6, giving 9298, which returns 92.98. When the kuna side has more decimals than
  // the product, shift is negative and the product is multiplied instead.
  const int shift = baseDecimals + 6 - decimals;
  const money::Wide out = shift > 0 ? money::divRound(p, pow10(shift)) : p * pow10(-shift);
  return double(static_cast<long long>(out)) / double(pow10(decimals));
}

namespace {

// Reprices one warehouse's cards; the cards given up (Esc at a lock) are
// added to `skipped`. False when the table could not be opened.
bool repriceWarehouse(const std::string& number, double rate, std::vector<std::string>& skipped) {
  // The card table is named skl_ plus the register number. A missing definition or a failed open
  // returns false, and the caller then lists the warehouse as skipped.
  std::optional<td::TableDef> def = td::find("skl_" + number);
  if (!def) return false;
  tb::WorkAreas& wa = tb::workAreas();
  if (!core::openTable(serviceTable("DBFVAR", def->name, "S", 5))) return false;
  // The prices are no index keys: the cards are walked in record order
  // without the indexes, whose entries the repricing never changes.
  tb::WorkArea& a = wa.current();
  std::vector<Pair> pairs;
  const auto& fields = a.table().fields();
  // A pair is used only when the table has both of its fields; decimals come from the field
  // definitions.
  for (const auto& p : kPairs) {
    const int b = a.fieldIndex(p[0]), k = a.fieldIndex(p[1]);
    if (b >= 0 && k >= 0) pairs.push_back({b, k, fields[std::size_t(b)].decimals, fields[std::size_t(k)].decimals});
  }
  tb::DbfTable& table = a.table();
  // Reprices one record buffer; true when a price changed.
  auto repriceRecord = [&](std::string& rec) {
    bool changed = false;
    Value v, old;
    for (const Pair& p : pairs) {
      // A pair whose value cannot be read from the buffer is left unchanged.
      if (!table.getValue(rec, p.base, v).isOk() || !table.getValue(rec, p.kuna, old).isOk()) continue;
      const double n = kunaPrice(v.num(), p.baseDecimals, rate, p.kunaDecimals);
      // A price is written only when it differs, so cards whose prices are already right count as
      // unchanged.
      if (n != old.num() && table.putValue(rec, p.kuna, Value::number(n)).isOk()) changed = true;
    }
    return changed;
  };
  (void)a.commit();
  const std::uint32_t count = a.recordCount();
  const std::uint32_t recLen = table.recordLength();
  std::string block;
  // Example: 1100 cards give chunks starting at records 1, 513 and 1025, holding 512, 512 and 76
  // cards.
  for (std::uint32_t first = 1; first <= count; first += kChunk) {
    const std::uint32_t n = std::min<std::uint32_t>(kChunk, count - first + 1);
    // A short file lock over a chunk of cards: one read and one write. Where
    // another station holds a card, the chunk goes card by card under record
    // locks, waiting for the one in use.
    if (a.lockFile().isOk()) {
      // Record r starts headerLength + (r-1) * recLen bytes into the file.
      const std::uint64_t off = table.headerLength() + std::uint64_t(first - 1) * recLen;
      block.resize(std::size_t(n) * recLen);
      bool changed = false;
      if (table.file().readExact(block.data(), block.size(), off).isOk()) {
        for (std::uint32_t i = 0; i < n; ++i) {
          std::string rec = block.substr(std::size_t(i) * recLen, recLen);
          if (repriceRecord(rec)) {
            block.replace(std::size_t(i) * recLen, recLen, rec);
            changed = true;
          }
        }
        // The chunk is written back in one piece, and only when at least one card in it changed.
        if (changed) (void)table.file().write(block.data(), block.size(), off);
      }
      (void)a.unlock();
      continue;
    }
    // Reached when the file lock fails: each card is locked on its own.
    for (std::uint32_t r = first; r < first + n; ++r) {
      (void)a.goTo(r);
      if (!core::REC_LOCK()) {
        // A card that cannot be locked is recorded by its SIF_PRO1 code and table name, then
        // skipped.
        skipped.push_back(core::trim(fieldText(a, "SIF_PRO1")) + " (" + def->name + ")");
        continue;
      }
      std::string rec(recLen, ' ');
      if (table.readRecord(r, rec).isOk() && repriceRecord(rec)) (void)table.writeRecord(r, rec);
      (void)a.unlock();
    }
  }
  (void)a.unlock();
  (void)wa.close(a.number());
  return true;
}

}  // namespace

// Reads every undeleted row of the warehouse register (name, and IME_DBF as an integer string),
// closes the register, then reprices each warehouse in turn. When the register cannot be opened,
// an empty result is returned and nothing is repriced.
RepriceResult reprice(double rate) {
  RepriceResult out;
  tb::WorkArea* reg = core::openTable(serviceTable("DBFVAR", "skl_id", "S", 0));
  if (!reg) return out;
  struct W {
    std::string name, number;
  };
  std::vector<W> list;
  for (tb::Status s = reg->goTop(); s.isOk() && !reg->eof(); s = reg->skip())
    if (!reg->isDeleted())
      list.push_back({core::trim(fieldText(*reg, "NAZIV")),
                      std::to_string(static_cast<long long>(fieldNumber(*reg, "IME_DBF")))});
  (void)tb::workAreas().close(reg->number());
  for (const W& w : list)
    if (!repriceWarehouse(w.number, rate, out.skippedCards)) out.skippedWarehouses.push_back(w.name);
  return out;
}

// Asks for a currency code and rate, defaulting to the last history row (EUR and 0 when there is
// none). It reprices every warehouse, then appends the rate with today's date to the history and
// lists what could not be repriced.
void SER_TEC() {
  con::Console& c = con::console();
  tb::WorkArea* t = core::openTable(serviceTable("DBFVAR", "tecaj", "S", 0));
  if (!t) return;
  (void)t->goBottom();
  platform::Variables::PrivateScope privates(platform::variables());
  platform::Variables& vars = platform::variables();
  // On an empty table goBottom leaves eof set, which selects the defaults.
  std::string code = t->eof() ? std::string("EUR") : fieldText(*t, "OZN_VAL");
  code.resize(3, ' ');
  vars.declarePrivate("M_VALUTA", Value::character(code));
  vars.declarePrivate("M_TECAJ", Value::number(t->eof() ? 0 : fieldNumber(*t, "TECAJ"), 14, 6));
  // The area number is kept because reprice opens and closes other tables before the history row
  // is added.
  const int tecaj = t->number();
  core::SM("ser_tec1");
  fm::Form f(c);
  f.add(14, 62, fm::bindVariable("M_VALUTA"), "@!");
  f.add(15, 54, fm::bindVariable("M_TECAJ"), "9999999.999999").valid([&c](const Value& v) {
    if (v.num() > 0) return true;
    core::ZVUK_UPOZ();
    c.say(24, 2, cp(" Tečaj mora biti veći od nule! "));
    return false;
  });
  fm::FormResult r = f.run({"SER_TEC", __LINE__, ""});
  // The rate is checked again here, so a non-positive rate stops the run whatever happened to the
  // field's check; nothing is repriced or recorded.
  if (r.exitKey == con::keys::kEsc || core::var("M_TECAJ").num() <= 0) {
    closeAllTables();
    return;
  }
  const double rate = core::var("M_TECAJ").num();
  core::CEKAJ();
  const RepriceResult done = reprice(rate);
  const std::vector<std::string>& skipped = done.skippedCards;
  const std::vector<std::string>& warehouses = done.skippedWarehouses;
  // The rate goes into the history.
  (void)tb::workAreas().select(tecaj);
  // The rate is recorded even when some cards or warehouses were skipped.
  if (core::ADD_REC()) {
    tb::WorkArea& h = tb::workAreas().current();
    (void)h.replace("OZN_VAL", core::var("M_VALUTA"));
    (void)h.replace("TECAJ", Value::number(rate));
    (void)h.replace("DATUM", Value::date(platform::dates::today()));
    (void)h.commit();
    (void)h.unlock();
  }
  closeAllTables();
  if (!skipped.empty() || !warehouses.empty()) {
    std::string text = cp("Nisu preračunate cijene:");
    for (const auto& w : warehouses) text += cp(";skladište ") + w;
    std::size_t shown = 0;
    for (const auto& s : skipped) {
      // At most 10 cards are named. For example, with 12 skipped cards, cards 1 to 10 are listed
      // and the 11th adds "... (12 kartica)" instead.
      if (++shown > 10) {
        text += ";... (" + std::to_string(skipped.size()) + cp(" kartica)");
        break;
      }
      text += cp(";kartica ") + s;
    }
    con::alertBox(c, text);
  }
}

}  // namespace zolt::service
