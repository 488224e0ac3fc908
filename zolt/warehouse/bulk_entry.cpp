// bulk_entry.cpp - SKL_UN2 and SKL_KNT: one column of every selected card
// (second code, VAT rate) typed in a browse of a station work table and
// written back to the cards.
#include "zolt/warehouse/bulk_entry.h"

#include <map>

#include "zolt/core/company_tables.h"
#include "zolt/core/net.h"
#include "zolt/core/output/dbbrowse.h"
#include "zolt/core/util.h"
#include "zolt/warehouse/support.h"

namespace zolt::warehouse {

namespace tb = platform::tables;
using core::t852;
using core::trim;
using platform::Value;

namespace {

struct Column {
  const char* table;    // the station work table
  const char* field;    // the card field typed
  const char* heading;  // UTF-8
  const char* picture;
};

std::string key(const Value& v) { return v.isNumber() ? std::to_string(v.num()) : v.text(); }

// Closes a table opened here when the routine ends.
struct CloseAtEnd {
  std::string alias;
  ~CloseAtEnd() { core::closeTable(alias); }
};

void bulkEntry(const Column& col) {
  AreaGuard keep;
  const std::optional<Warehouse> w = activeWarehouse();
  if (!w) {
    message24(t852("GREŠKA U PRONALAŽENJU SKLADIŠTA !"));
    return;
  }
  const core::CompanyTable work{col.table, {}, "DBF2VAR"};
  if (!core::createWhenMissing(col.table) || !core::ensureOpen(work, true)) {
    message24(t852(std::string("Radna tablica ") + col.table + " se ne može otvoriti."));
    return;
  }
  CloseAtEnd closeWork{work.alias()};
  if (!openStockCards(w->table())) return;
  CloseAtEnd closeCards{w->table()};
  tb::WorkArea& rows = *core::areaOf(work.alias());
  tb::WorkArea& cards = *core::areaOf(w->table());
  (void)rows.zap();
  // What each card held when it was listed: only a changed value is written
  // back, so a card another station changed meanwhile keeps its change.
  std::map<std::string, std::string> listed;
  for (tb::Status s = cards.goTop(); s.isOk() && !cards.eof(); s = cards.skip()) {
    if (cards.isDeleted() || !cards.get("SELECT2").flag()) continue;
    const std::string code = trim(cards.get("SIF_PRO1").text());
    if (code.empty() || listed.count(code)) continue;
    (void)rows.appendBlank();
    (void)rows.replace("SIF_PRO1", cards.get("SIF_PRO1"));
    (void)rows.replace("NAZIV1", cards.get("NAZIV1"));
    (void)rows.replace(col.field, cards.get(col.field));
    listed[code] = key(cards.get(col.field));
  }
  (void)rows.commit();
  if (listed.empty()) {
    message24(t852("Nema odabranih proizvoda."));
    return;
  }
  (void)tb::workAreas().select(rows.number());
  (void)rows.goTop();
  core::DbBrowseOptions o;
  o.fields = {"SIF_PRO1", "NAZIV1", col.field};
  o.headings = {t852("Šifra"), "Naziv", t852(col.heading)};
  o.pictures = {"", "", col.picture};
  o.readOnly = {true, true, false};  // code and name are shown, never typed over
  o.edit = true;
  (void)core::DBBROWSE(1, 0, 23, 79, o);

  for (tb::Status s = rows.goTop(); s.isOk() && !rows.eof(); s = rows.skip()) {
    const std::string code = trim(rows.get("SIF_PRO1").text());
    const Value typed = rows.get(col.field);
    if (listed[code] == key(typed) || !seekCode(cards, code) || cards.isDeleted()) continue;
    (void)tb::workAreas().select(cards.number());
    if (!core::REC_LOCK()) continue;  // given up at the lock: that card keeps its value
    (void)cards.replace(col.field, typed);
    (void)cards.commit();
    (void)cards.unlock();
  }
}

}  // namespace

void SKL_UN2() { bulkEntry({"sif2", "SIF_PRO2", "Druga šifra", "@!"}); }
void SKL_KNT() { bulkEntry({"kon_pom", "POREZ", "Porez %", "99"}); }

}  // namespace zolt::warehouse
