// purchase.cpp - the purchase-price reconciliation (SKL_USK_NAB): the journal
// rebuilt (storno pairs out, receipt prices from the posted receipt lines,
// till sales as temporary "XXX" rows, rows reordered), the weighted average
// purchase price walked through every product's history, and the prices
// written back into the cards, the transfer archive, the invoices, delivery
// notes, issue slips and the retail archive.
//
// The journal's rows are walked in memory once they are in their final
// order; each phase writes what it changed before the next one starts, so a
// run ended between phases leaves consistent tables. Every end after the
// "XXX" rows were added removes them again and rebuilds the journal's indexes.
#include "zolt/warehouse/journal.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <tuple>
#include <unordered_map>

#include "zolt/core/company_tables.h"
#include "zolt/core/live_rows.h"
#include "zolt/core/net.h"
#include "zolt/document_kinds/kind.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/number_format.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/receipt_calc/vr_klk.h"
#include "zolt/warehouse/movements.h"
#include "zolt/warehouse/support.h"

namespace zolt::warehouse {

namespace tb = platform::tables;
namespace con = platform::console;
namespace fs = std::filesystem;
using core::joinWin;
using core::t852;
using core::trim;
using platform::DayNumber;
using platform::Value;

namespace {

// Called after every phase except the last with the phase number; returning false stops the run as
// Esc would. Inside phase 4 it is also called once with kBeforeRename, and that return value is
// ignored.
std::function<bool(int)> g_phaseHook;
constexpr int kBeforeRename = 40;  // the hook's call inside phase 4, the new file written
const char* const kJ = "STAT_NAB";  // the journal's alias during the run

tb::WorkArea* areaOf(std::string_view alias) { return tb::workAreas().find(alias); }

// Writes a number with no decimals and trims it, so 123 becomes "123"; a line table's name is its
// prefix followed by this text.
std::string numText(double n) { return trim(platform::numfmt::str(n, 10, 0)); }

// One journal row as the walks need it.
struct JRow {
  // rec is the row's record number in the journal after reordering; flush uses it to write the row
  // back.
  std::uint32_t rec;
  std::string code, dok, sklad;
  DayNumber date;
  long number;
  double in, out, nab;
  // Set by setNab only when the rounded price really differs; flush writes just these rows and
  // clears the flag.
  bool changed = false;
};

using Key = std::tuple<std::string, std::string, DayNumber, long, std::string>;  // dok, warehouse, date, number, code

// The journal's fields the walks read, looked up once: the walks look at
// every row, and most rows are passed over on their kind alone.
struct JournalFields {
  // Field positions are resolved once here so the walks can read each row by position instead of
  // looking up field names row by row.
  explicit JournalFields(const tb::WorkArea& j)
      : code(j.fieldIndex("SIF_PRO1")),
        dok(j.fieldIndex("DOK")),
        sklad(j.fieldIndex("SKLAD")),
        date(j.fieldIndex("DATUM")),
        number(j.fieldIndex("BR_DOK")),
        in(j.fieldIndex("ULAZ")),
        out(j.fieldIndex("IZLAZ")),
        nab(j.fieldIndex("NAB_CIJ")) {}
  int code, dok, sklad, date, number, in, out, nab;
};

// Runs one run in numbered phases. Phase 4 loads the reordered journal into rows_ and index_, and
// phases 5 to 11 read and change those rows in memory. phase_ and xxxAdded_ tell finish how much
// has to be undone.
class Reconciliation {
 public:
  // Each phase shows its name and then runs. A failed step ends through finish(false). Between
  // phases Esc or the hook can stop the run, but after the last phase nothing is checked and
  // finish(true) follows.
  bool run() {
    con::Console& c = con::console();
    const int last = lastPhase();
    for (phase_ = 1; phase_ <= last; ++phase_) {
      showPhase();
      if (!step()) return finish(false);
      if (phase_ < last && stopRequested(c)) {
        finish(false);
        con::ColourGuard g(c);
        core::BLINK();
        c.say(16, 52, "Prekinuto...........");
        c.keyboard().waitSeconds(2);
        return false;
      }
    }
    return finish(true);
  }

 private:
  // Phases 1-7, one per document kind the reconciliation treats, the retail
  // archive and the end.
  static constexpr int kFirstDocumentPhase = 8;
  // With three reconciled kinds this gives 8 + 3 + 1 = 12: phases 8 to 10 are the kinds, 11 is the
  // retail archive and 12 is the end.
  static int lastPhase() { return kFirstDocumentPhase + int(zolt::documents::reconciledKinds().size()) + 1; }

  void showPhase() {
    static const char* names[] = {"",
                                  "Storno parovi       ",
                                  "Cijene kalkulacija  ",
                                  "Maloprodaja u dnev. ",
                                  "Slaganje dnevnika   ",
                                  "Prosječne cijene    ",
                                  "Međuskladišnice     ",
                                  "Prosječne cijene 2  "};
    const auto kinds = zolt::documents::reconciledKinds();
    const int k = phase_ - kFirstDocumentPhase;
    // Phases past the kinds take the retail title when they are second to last and the end title
    // otherwise.
    std::string name = phase_ < kFirstDocumentPhase     ? names[phase_]
                       : k < int(kinds.size())          ? std::string(kinds[std::size_t(k)]->title)
                       : phase_ == lastPhase() - 1      ? "Maloprodaja"
                                                        : "Završetak";
    // Padding or cutting to 20 characters overwrites the previous phase's longer name on the
    // screen.
    name.resize(20, ' ');
    con::Console& c = con::console();
    con::ColourGuard g(c);
    core::BLINK();
    c.say(16, 52, t852(name));
  }
  bool stopRequested(con::Console& c) {
    if (g_phaseHook && !g_phaseHook(phase_)) return true;
    return c.keyboard().poll() == con::keys::kEsc;
  }

  bool step() {
    switch (phase_) {
      case 1: return openJournal() && stornoPairs();
      case 2: return receiptPrices();
      case 3: return tillRows();
      // Reordering closes and reopens the journal, so the rows are loaded only after it; phases 5
      // to 11 depend on that load.
      case 4: return reorder() && load();
      // Each averaging and transfer phase flushes its changed prices before the next phase starts.
      case 5: return averages() && flush();
      case 6: return transfers() && flush();
      // The second pass over the averages runs after phase 6 has given the transfer targets' "MSP"
      // rows their source prices, so those prices feed the targets' averages.
      case 7: return averages() && flush();
      default: {
        const auto kinds = zolt::documents::reconciledKinds();
        const int k = phase_ - kFirstDocumentPhase;
        if (k < int(kinds.size())) return documentPhase(*kinds[std::size_t(k)]);
        return phase_ == lastPhase() - 1 ? retail() : true;
      }
    }
  }

  bool openJournal() {
    // If this open fails in phase 1, the run ends with nothing changed, and finish finds no
    // journal to reopen.
    if (!core::openTable("DBFVAR", "STATIST", kJ, true, 5, {})) {
      message24(t852("Dnevnik STATIST se ne može otvoriti isključivo - usklada nije napravljena. (tipka)"));
      return false;
    }
    return true;
  }

  // Phase 1: every receipt's "S.K" row and the "KAL" row it reverses (same
  // number, code, purchase price, warehouse and the opposite quantity) are
  // removed; a write-off's "S.K" row (its quantity in IZLAZ) is never paired.
  bool stornoPairs() {
    tb::WorkArea& j = *areaOf(kJ);
    // The key is number, code, rounded price, warehouse and rounded quantity; a multimap keeps
    // receipts that share a key.
    std::multimap<std::tuple<long, std::string, double, std::string, double>, std::uint32_t> receipts;
    std::vector<std::uint32_t> stornos;
    const JournalFields f(j);
    const bool whole = core::forEachLive(j, [&](const core::RowView& r) {
      const std::string_view dok = r.raw(f.dok);
      // A write-off's reversing rows share the kind "S.K"; they carry their
      // quantity in IZLAZ and reverse no receipt.
      if (dok == "S.K" && r.num(f.out) == 0) stornos.push_back(r.recno());
      if (dok != "KAL") return true;
      receipts.insert({{long(r.num(f.number)), r.text(f.code), round2(r.num(f.nab)), r.text(f.sklad),
                        round2(r.num(f.in))},
                       r.recno()});
      return true;
    });
    if (!whole) return false;
    bool any = false;
    for (std::uint32_t n : stornos) {
      (void)j.goTo(n);
      // The storno's quantity is negated, so a "KAL" of 10 pairs with an "S.K" of -10. Each
      // receipt is erased once it is paired, so it can cancel only one storno.
      auto it = receipts.find({long(j.get("BR_DOK").num()), trim(j.get("SIF_PRO1").text()),
                               round2(j.get("NAB_CIJ").num()), trim(j.get("SKLAD").text()),
                               round2(-j.get("ULAZ").num())});
      if (it == receipts.end()) continue;
      (void)j.remove();
      (void)j.goTo(it->second);
      (void)j.remove();
      receipts.erase(it);
      any = true;
    }
    // Removed rows need a pack; if nothing was removed, a commit is enough.
    if (any) return j.pack().isOk();
    return j.commit().isOk();
  }

  // Phase 2: the purchase price of every receipt row from its posted line.
  bool receiptPrices() {
    tb::WorkArea& j = *areaOf(kJ);
    if (!core::openTable("DBFVAR", "KLK_IMNK", "NAB_IMNK", false, 5, {})) return false;
    struct Reg {
      long number;
      DayNumber date;
      std::string sklad, supplier, table;
    };
    // The receipt register as (number, date, warehouse, supplier, table); journal rows are matched
    // against it by linear search, and the first match wins.
    std::vector<Reg> reg;
    tb::WorkArea& r = *areaOf("NAB_IMNK");
    for (std::uint32_t n = 1; n <= r.recordCount(); ++n) {
      (void)r.goTo(n);
      if (r.isDeleted()) continue;
      reg.push_back({long(r.get("RBR_KALK").num()), r.get("DAT_KALK").day(), trim(r.get("SKLAD").text()),
                     trim(r.get("DOBAV").text()), core::upper(trim(r.get("BAZA_ZAP").text()))});
    }
    core::closeTable("NAB_IMNK");
    for (const char* t : {"KALK_01P", "KALK_02P"}) {
      const std::string alias = std::string("NAB_") + t;
      if (!core::openTable("DBFVAR", t, alias, false, 5, {})) return false;
      // t + 5 skips "KALK_", so the index files are K_01P and K_02P.
      const std::string ix = std::string("K_") + (t + 5);
      if (!areaOf(alias)->createIndex(core::indexFile(joinWin(core::varText("DBFVAR"), ix)), "STR(RBR_KALK)+SIF_PRO1").isOk())
        return false;
    }
    const int dokField = j.fieldIndex("DOK");
    // With an empty register the walk is skipped, and the phase still commits.
    const bool whole = reg.empty() || core::forEachLive(j, [&](const core::RowView& row) {
      if (row.raw(dokField) != "KAL" && row.raw(dokField) != "S.K") return true;
      (void)j.goTo(row.recno());
      const long number = long(j.get("BR_DOK").num());
      const DayNumber date = j.get("DATUM").day();
      const std::string sklad = trim(j.get("SKLAD").text()), supplier = trim(j.get("PODUZECE").text());
      auto it = std::find_if(reg.begin(), reg.end(), [&](const Reg& g) {
        return g.number == number && g.date == date && g.sklad == sklad && g.supplier == supplier;
      });
      if (it == reg.end()) return true;
      // A register table starting "KALK_01" selects the 01P lines and the import recomputation;
      // any other table selects the 02P lines and the domestic one.
      const std::string alias = it->table.rfind("KALK_01", 0) == 0 ? "NAB_KALK_01P" : "NAB_KALK_02P";
      tb::WorkArea& lines = *areaOf(alias);
      // The seek key is the number in 8 characters followed by the untrimmed code, to match the
      // index STR(RBR_KALK)+SIF_PRO1.
      std::string key = platform::numfmt::str(double(number), 8, 0) + j.get("SIF_PRO1").text();
      (void)lines.seek(Value::character(key));
      if (!lines.found() || lines.isDeleted()) return true;
      const double qty = textValue(lines.get("KOLICINA").text());
      // A zero quantity would divide by zero, so such a row keeps its price.
      if (qty == 0) return true;
      const double value = purchaseValue(lines, alias == "NAB_KALK_01P");
      (void)j.replace("NAB_CIJ", Value::number(round2(value / qty)));
      return true;
    });
    core::closeTable("NAB_KALK_01P");
    core::closeTable("NAB_KALK_02P");
    return whole && j.commit().isOk();
  }

  // The purchase value of a posted receipt line, recomputed from the sheet's texts.
  static double purchaseValue(tb::WorkArea& l, bool import) {
    using receipts::ReceiptKind;
    return receipts::recompute(import ? ReceiptKind::Import : ReceiptKind::Domestic, receipts::lineTexts(l)).nabVr;
  }

  // Phase 3: the till's sales of the retail warehouse as "XXX" rows.
  bool tillRows() {
    tb::WorkArea& j = *areaOf(kJ);
    // The flag is set before anything is appended, so even a run that fails halfway through the
    // appends has its "XXX" rows removed by finish.
    xxxAdded_ = true;
    const std::string shop = trim(core::varText("MSKLAD"));
    if (!core::openTable("DBFVAR", "MALOPROD", "NAB_MALO", false, 5, {})) return false;
    tb::WorkArea& m = *areaOf("NAB_MALO");
    // Every live till sale becomes one row in the shop warehouse (MSKLAD), with its quantity in
    // IZLAZ and its purchase value NABVR as the price.
    for (std::uint32_t n = 1; n <= m.recordCount(); ++n) {
      (void)m.goTo(n);
      if (m.isDeleted()) continue;
      if (!j.appendBlank().isOk()) return false;
      (void)j.replace("SIF_PRO1", m.get("SIF_PRO1"));
      (void)j.replace("DATUM", m.get("DATUM"));
      (void)j.replace("DOK", Value::character("XXX"));
      (void)j.replace("BR_DOK", Value::number(textValue(m.get("BR_MALO").text())));
      (void)j.replace("IZLAZ", Value::number(m.get("KOLICINA").num()));
      (void)j.replace("SKLAD", Value::character(shop));
      (void)j.replace("CIJENA", m.get("CIJENA"));
      (void)j.replace("MAL_CIJ", m.get("CIJENA"));
      (void)j.replace("NAB_CIJ", m.get("NABVR"));
      (void)j.replace("VEL_CIJ", m.get("VELVR"));
    }
    core::closeTable("NAB_MALO");
    return j.commit().isOk();
  }

  // Phase 4: the journal in the order ABS(IZLAZ) - ABS(ULAZ), through the
  // station table STAT_PM2, written beside the journal and put in its place
  // by one rename.
  bool reorder() {
    tb::WorkArea& j = *areaOf(kJ);
    const std::string dbf = core::varText("DBFVAR");
    // The key puts large inputs first: an input of 10 sorts at -10, a row with neither at 0 and an
    // output of 5 at 5. The averages' stable sort by (code, date) keeps this order, so on the same
    // day receipts come before issues.
    if (!j.createIndex(core::indexFile(joinWin(dbf, "st_POM")), "ABS(IZLAZ)-ABS(ULAZ)").isOk()) return false;
    tb::WorkArea* pm2Area = openStatPm2(j);
    if (!pm2Area) return false;
    tb::WorkArea& p = *pm2Area;
    const std::string pm2 = p.table().path();
    // Same structure: the records are copied as they are, then indexed the same way.
    std::string rec;
    std::uint32_t added = 0;
    // The walk follows the new index, so the records are appended to STAT_PM2 in that order.
    // Deleted records are left out, which also drops rows removed in phase 1.
    for (tb::Status s = j.goTop(); s.isOk() && !j.eof(); s = j.skip(1)) {
      if (!j.table().readRecord(j.recno(), rec).isOk()) return false;
      if (tb::DbfTable::isDeleted(rec)) continue;
      if (!p.table().appendRecord(rec, added).isOk()) return false;
    }
    if (!indexStatPm2(p)) return false;
    const std::string journalPath = j.table().path();
    core::closeTable("STAT_PM2");
    core::closeTable(kJ);
    // Cuts the four-character extension: a path ending "STATIST.dbf" gives "STATIST.uskl.dbf".
    const std::string beside = journalPath.substr(0, journalPath.size() - 4) + ".uskl.dbf";
    std::error_code ec;
    fs::copy_file(pm2, beside, fs::copy_options::overwrite_existing, ec);
    if (g_phaseHook) (void)g_phaseHook(kBeforeRename);
    // The copy's error is checked only after the hook, so a stop requested at that point still
    // comes before the rename.
    if (ec || !tb::renameTable(beside, journalPath).isOk()) return false;
    return openJournal();
  }

  // Reads the live rows in record order, which after phase 4 is the reordered order, and maps each
  // row's key to its position in rows_.
  bool load() {
    tb::WorkArea& j = *areaOf(kJ);
    rows_.clear();
    const JournalFields f(j);
    rows_.reserve(j.recordCount());
    const bool whole = core::forEachLive(j, [&](const core::RowView& x) {
      rows_.push_back({x.recno(), x.text(f.code), std::string(x.raw(f.dok)), x.text(f.sklad), x.day(f.date),
                       long(x.num(f.number)), x.num(f.in), x.num(f.out), x.num(f.nab)});
      return true;
    });
    if (!whole) return false;
    index_.clear();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      const JRow& r = rows_[i];
      index_.emplace(Key{r.dok, r.sklad, r.date, r.number, r.code}, i);
    }
    return true;
  }

  // The journal's rows changed in memory go back to the table.
  bool flush() {
    tb::WorkArea& j = *areaOf(kJ);
    const int fp = j.fieldIndex("NAB_CIJ");
    for (JRow& r : rows_) {
      if (!r.changed) continue;
      (void)j.goTo(r.rec);
      (void)j.replace(fp, Value::number(round2(r.nab)));
      r.changed = false;
    }
    return j.commit().isOk();
  }

  // Compares after round2, so a price that differs only beyond that rounding is not marked
  // changed.
  void setNab(JRow& r, double p) {
    if (round2(r.nab) != round2(p)) {
      r.nab = p;
      r.changed = true;
    }
  }

  // Inventories, their kinds "NIV" and "POV", and any kind starting "S.P" take the running price
  // instead of moving it.
  static bool keepsRunningPrice(const std::string& dok) {
    return dok == "INV" || dok == "NIV" || dok == "POV" || dok.rfind("S.P", 0) == 0;
  }

  // Phases 5 and 7: the weighted average purchase price through every
  // product's history, per warehouse of the register.
  bool averages() {
    if (!core::openTable("DBFVAR", "SKL_ID", "NAB_SKLID", false, 5, {})) return false;
    std::vector<Warehouse> list;
    tb::WorkArea& reg = *areaOf("NAB_SKLID");
    for (std::uint32_t n = 1; n <= reg.recordCount(); ++n) {
      (void)reg.goTo(n);
      if (reg.isDeleted()) continue;
      const std::string name = trim(reg.get("NAZIV").text()), kind = trim(reg.get("VRSTA").text());
      // Register rows with neither a name nor a kind are passed over; an empty kind becomes ' '.
      if (name.empty() && kind.empty()) continue;
      list.push_back({name, kind.empty() ? ' ' : kind[0], int(reg.get("IME_DBF").num()), ""});
    }
    core::closeTable("NAB_SKLID");
    // Per warehouse and code, the rows in (code, date) order, stable in the reordered file's order.
    std::unordered_map<std::string, std::vector<std::size_t>> byWarehouse;
    // Rows are grouped by their warehouse text, so only warehouses whose register name equals a
    // journal row's SKLAD have any rows to walk.
    for (std::size_t i = 0; i < rows_.size(); ++i) byWarehouse[rows_[i].sklad].push_back(i);
    for (const Warehouse& w : list) {
      std::vector<std::size_t>& idx = byWarehouse[w.name];
      std::stable_sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) {
        return std::tie(rows_[a].code, rows_[a].date) < std::tie(rows_[b].code, rows_[b].date);
      });
      std::unordered_map<std::string, double> price;
      for (std::size_t k = 0; k < idx.size();) {
        const std::string& code = rows_[idx[k]].code;
        // p is the running price and q the running quantity of one code. Both start at 0 for every
        // code, and a row may have both an input and an output.
        double p = 0, q = 0;
        bool first = true;
        for (; k < idx.size() && rows_[idx[k]].code == code; ++k) {
          JRow& r = rows_[idx[k]];
          if (r.in != 0) {
            if (keepsRunningPrice(r.dok)) {
              // A price-keeping row takes the running price, unless it is the code's first row;
              // then it sets the price.
              if (first)
                p = r.nab;
              else
                setNab(r, p);
            } else if (round2(q + r.in) == 0) {
              p = r.nab;
            } else {
              // With 10 on hand at 5 and a receipt of 10 at 7, the average is (50 + 70) / 20 = 6.
              // A later output of 4 is then priced at 6, and q becomes 16.
              p = round2((round2(p * q) + round2(r.in * r.nab)) / (q + r.in));
            }
            q += r.in;
          }
          if (r.out != 0) {
            setNab(r, p);
            q -= r.out;
          }
          first = false;
        }
        // The price left after a code's last row is the one written to the warehouse's cards.
        price[code] = p;
      }
      if (!writeCardPrices(w, price)) return false;
    }
    return true;
  }

  // Writes NAB_CIJ2 on every card whose code has a computed price that differs after rounding. A
  // failed record lock stops the loop, and the remaining cards keep their old prices; the result
  // is still true.
  bool writeCardPrices(const Warehouse& w, const std::unordered_map<std::string, double>& price) {
    if (price.empty()) return true;
    const std::string alias = "NAB_" + w.table();
    if (!core::openTable("DBFVAR", w.table(), alias, false, 5, {})) return false;
    tb::WorkArea& cards = *areaOf(alias);
    AreaGuard keep;
    (void)tb::workAreas().select(cards.number());
    for (std::uint32_t n = 1; n <= cards.recordCount(); ++n) {
      (void)cards.goTo(n);
      auto it = price.find(trim(cards.get("SIF_PRO1").text()));
      if (it == price.end() || round2(cards.get("NAB_CIJ2").num()) == round2(it->second)) continue;
      if (!core::REC_LOCK(0)) break;
      (void)cards.replace("NAB_CIJ2", Value::number(round2(it->second)));
      (void)cards.unlock();
    }
    core::closeTable(alias);
    return true;
  }

  // index_ can hold equal keys; find returns one of them, and nullptr when there is none.
  JRow* find(const std::string& dok, const std::string& sklad, DayNumber date, long number, const std::string& code) {
    auto it = index_.find(Key{dok, sklad, date, number, code});
    return it == index_.end() ? nullptr : &rows_[it->second];
  }

  // Phase 6: a transfer's purchase price goes from the source's "MSP" row
  // to the archive row and the target's "MSP" row.
  bool transfers() {
    if (!core::openTable("DBFVAR", "MSKLAD", "NAB_MSKLAD", false, 5, {})) return false;
    tb::WorkArea& m = *areaOf("NAB_MSKLAD");
    AreaGuard keep;
    (void)tb::workAreas().select(m.number());
    for (std::uint32_t n = 1; n <= m.recordCount(); ++n) {
      (void)m.goTo(n);
      if (m.isDeleted()) continue;
      const std::string code = trim(m.get("SIF_PRO1").text());
      const DayNumber date = m.get("DATUM").day();
      const long number = long(m.get("RBR").num());
      // The source warehouse's "MSP" row carries the price. Without it, or at price 0, neither the
      // archive row nor the target row is touched.
      JRow* src = find("MSP", trim(m.get("IZV_SKL").text()), date, number, code);
      if (!src || src->nab == 0) continue;
      if (round2(m.get("CIJENA").num()) != round2(src->nab) && core::REC_LOCK(0)) {
        (void)m.replace("CIJENA", Value::number(round2(src->nab)));
        (void)m.unlock();
      }
      // The target row is changed in memory only; step flushes it after this phase.
      if (JRow* dst = find("MSP", trim(m.get("CILJ_SKL").text()), date, number, code)) setNab(*dst, src->nab);
    }
    core::closeTable("NAB_MSKLAD");
    return true;
  }

  // Phases 8-10: the purchase prices of the document lines, their headers'
  // totals and their archive rows.
  bool documentPhase(const zolt::documents::DocumentKind& kind) {
    const std::string headers(kind.header.name), numberField(kind.numberField), dateField(kind.dateField);
    const std::string prefix(partners::lines::rules(*kind.lineKind).prefix), dok(kind.code);
    const std::string archive(kind.archive.name);
    // archiveNumberOrder counts from 1, so an order of 2 opens the archive with indexes[1].
    const std::string_view archiveIndex = kind.archive.indexes[std::size_t(kind.archiveNumberOrder - 1)];
    // Issue slips keep the purchase price in CIJENA and the amount in IZNOS; other kinds keep it
    // in NABVR.
    const bool issueSlip = kind.linePriceIsPurchase;
    tb::WorkAreas& wa = tb::workAreas();
    if (!core::openTable("DBFVAR", headers, "NAB_ZAG", false, 5, {})) return false;
    if (!core::openTable("DBFVAR", archive, "NAB_ARH", false, 5, {archiveIndex})) {
      core::closeTable("NAB_ZAG");
      return false;
    }
    tb::WorkArea& h = *areaOf("NAB_ZAG");
    tb::WorkArea& arh = *areaOf("NAB_ARH");
    const std::string dbf = core::varText("DBFVAR");
    AreaGuard keep;
    bool ok = true;
    for (std::uint32_t n = 1; n <= h.recordCount() && ok; ++n) {
      (void)h.goTo(n);
      if (h.isDeleted()) continue;
      const double number = h.get(numberField).num();
      const DayNumber date = h.get(dateField).day();
      const std::string lineTable = prefix + numText(number);
      // Headers whose line table is missing or cannot be opened are skipped, and their totals are
      // not rewritten.
      if (!platform::os::fileExists(joinWin(dbf, lineTable) + ".dbf")) continue;
      if (!core::openTable("DBFVAR", lineTable, "NAB_STV", false, 5, {})) continue;
      tb::WorkArea& l = *areaOf("NAB_STV");
      (void)wa.select(l.number());
      double total = 0;
      std::string lastWarehouse;
      std::map<std::string, double> prices;  // code -> purchase price found
      for (std::uint32_t k = 1; k <= l.recordCount(); ++k) {
        (void)l.goTo(k);
        if (l.isDeleted()) continue;
        const std::string sklad = l.get("SKLAD").text();
        const std::string code = trim(l.get("SIF_PRO1").text());
        lastWarehouse = trim(sklad);
        double linePrice = issueSlip ? l.get("CIJENA").num() : l.get("NABVR").num();
        // Lines with warehouse "!!!!!" are not looked up, but their own price still counts in the
        // total.
        if (trim(sklad) != "!!!!!") {
          JRow* r = find(dok, trim(sklad), date, long(number), code);
          // A line is rewritten only if the journal has a nonzero price for it and the lock
          // succeeds; otherwise its existing price goes into the total.
          if (r && r->nab != 0 && core::REC_LOCK(0)) {
            linePrice = round2(r->nab);
            prices[code] = linePrice;
            if (issueSlip) {
              (void)l.replace("CIJENA", Value::number(linePrice));
              (void)l.replace("IZNOS", Value::number(round2(linePrice * l.get("KOLICINA").num())));
            } else {
              (void)l.replace("NABVR", Value::number(linePrice));
            }
            (void)l.unlock();
          }
        }
        total += round2(l.get("KOLICINA").num() * linePrice);
      }
      core::closeTable("NAB_STV");
      (void)wa.select(h.number());
      if (core::REC_LOCK(0)) {
        (void)h.replace(issueSlip ? "UK_IZNOS" : "NABVR", Value::number(round2(total)));
        (void)h.unlock();
      }
      // Archive rows: by their own warehouse where they carry one, else the note's last line's.
      (void)wa.select(arh.number());
      const bool hasSklad = arh.fieldIndex("SKLAD") >= 0;
      // Starts at the first archive row with this number and stops at the first row with a
      // different number. Archives without a NABVR field are left unchanged.
      for (tb::Status s = arh.seek(Value::number(number)); s.isOk() && !arh.eof(); s = arh.skip(1)) {
        if (arh.get(numberField).num() != number) break;
        if (arh.isDeleted() || arh.fieldIndex("NABVR") < 0) continue;
        const std::string code = trim(arh.get("SIF_PRO1").text());
        const std::string sklad = hasSklad ? trim(arh.get("SKLAD").text()) : lastWarehouse;
        if (sklad == "!!!!!") continue;
        JRow* r = find(dok, sklad, date, long(number), code);
        if (!r || r->nab == 0 || !core::REC_LOCK(0)) continue;
        (void)arh.replace("NABVR", Value::number(round2(r->nab)));
        (void)arh.unlock();
      }
    }
    core::closeTable("NAB_ARH");
    core::closeTable("NAB_ZAG");
    return ok;
  }

  // Phase 11: the retail archive's purchase values from the "XXX" rows.
  bool retail() {
    // Till rows were stored in the shop warehouse, so they are looked up with the same MSKLAD
    // text.
    const std::string shop = trim(core::varText("MSKLAD"));
    if (!core::openTable("DBFVAR", "MALOPROD", "NAB_MALO", false, 5, {})) return false;
    tb::WorkArea& m = *areaOf("NAB_MALO");
    tb::WorkArea& j = *areaOf(kJ);
    if (!j.createIndex(core::indexFile(joinWin(core::varText("DBFVAR"), "STAT_US")),
                       "SIF_PRO1+DTOS(DATUM)+LTRIM(STR(BR_DOK))")
             .isOk())
      return false;
    AreaGuard keep;
    (void)tb::workAreas().select(m.number());
    for (std::uint32_t n = 1; n <= m.recordCount(); ++n) {
      (void)m.goTo(n);
      // Rows with STATUS "U" are left unchanged.
      if (m.isDeleted() || trim(m.get("STATUS").text()) == "U") continue;
      JRow* r = find("XXX", shop, m.get("DATUM").day(), long(textValue(m.get("BR_MALO").text())),
                     trim(m.get("SIF_PRO1").text()));
      // A missing row, a price of 0 or below, an equal rounded price or a failed lock leaves the
      // row's NABVR unchanged.
      if (!r || r->nab <= 0 || round2(m.get("NABVR").num()) == round2(r->nab) || !core::REC_LOCK(0)) continue;
      (void)m.replace("NABVR", Value::number(round2(r->nab)));
      (void)m.unlock();
    }
    core::closeTable("NAB_MALO");
    return true;
  }

  // Phase 12 and every end after phase 3: the "XXX" rows out, the journal
  // packed and its two indexes rebuilt.
  bool finish(bool ok) {
    for (const char* a : {"NAB_IMNK", "NAB_KALK_01P", "NAB_KALK_02P", "NAB_MALO", "STAT_PM2", "NAB_SKLID",
                          "NAB_MSKLAD", "NAB_ZAG", "NAB_ARH", "NAB_STV"})
      core::closeTable(a);
    // The journal is closed after a failure inside phase 4 and is reopened here to be cleaned. A
    // run that failed to open it in phase 1 has nothing to clean and returns false.
    if (!areaOf(kJ) && (phase_ > 1 || xxxAdded_)) ok = openJournal() && ok;
    tb::WorkArea* j = areaOf(kJ);
    if (!j) return false;
    if (xxxAdded_) {
      const int dok = j->fieldIndex("DOK");
      bool any = false;
      // Each "XXX" row is removed, and a pack follows only if one was found.
      core::forEachLive(*j, [&](const core::RowView& r) {
        if (r.raw(dok) != "XXX") return true;
        (void)j->goTo(r.recno());
        (void)j->remove();
        any = true;
        return true;
      });
      if (any && !j->pack().isOk()) ok = false;
    }
    (void)j->closeIndexes();
    const std::string dbf = core::varText("DBFVAR");
    tb::IndexOptions io;
    io.additive = true;
    // The two indexes are rebuilt even when nothing was removed; a failure here makes the result
    // false even after a successful run.
    if (!j->createIndex(core::indexFile(joinWin(dbf, "statist")), "SKLAD+SIF_PRO1", io).isOk() ||
        !j->createIndex(core::indexFile(joinWin(dbf, "statist2")), "DOK+STR(BR_DOK)", io).isOk())
      ok = false;
    // Every end of the run leaves the journal closed.
    core::closeTable(kJ);
    return ok;
  }

  int phase_ = 0;
  bool xxxAdded_ = false;
  std::vector<JRow> rows_;
  std::multimap<Key, std::size_t> index_;
};

}  // namespace

// The hook stays set for later runs until it is replaced.
void setPhaseHook(std::function<bool(int)> hook) { g_phaseHook = std::move(hook); }

bool reconcilePurchasePrices() {
  AreaGuard keep;
  // Every call builds a fresh Reconciliation, so no phase, flag or row carries over from an
  // earlier run.
  return Reconciliation().run();
}

// Shows the title and the wait screen, then runs the reconciliation; the result is not shown.
void SKL_USK_NAB() {
  con::Console& c = con::console();
  {
    con::ColourGuard g(c);
    core::BLINK();
    c.say(16, 52, t852("Usklada nab. cijena."));
  }
  core::CEKAJ();
  (void)reconcilePurchasePrices();
}

}  // namespace zolt::warehouse
