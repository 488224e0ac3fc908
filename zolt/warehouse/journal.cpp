// journal.cpp - SKL_USK_KOL and SKL_I_ZAZED.
#include "zolt/warehouse/journal.h"

#include <filesystem>
#include <unordered_map>

#include "zolt/core/net.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/text/codepage.h"
#include "zolt/core/platform/values/number_format.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/warehouse/card.h"
#include "zolt/warehouse/support.h"

namespace zolt::warehouse {

namespace tb = platform::tables;
namespace con = platform::console;
namespace fs = std::filesystem;
using core::t852;
using core::trim;
using platform::Value;

namespace {

bool escPressed() {
  con::Console& c = con::console();
  // Only Esc among the keys the keyboard reports counts as a request to stop.
  return c.keyboard().poll() == con::keys::kEsc;
}

void cannotRun(const char* text) {
  con::Console& c = con::console();
  core::ZVUK();
  // The notice takes row 24 in highlighted colours, and the row comes back as it was after a key.
  const std::string saved = c.screen().save(24, 0, 24, 79);
  c.clear(24, 0, 24, 79);
  {
    con::ColourGuard g(c);
    core::ISTAKNUTO();
    core::SREDINA(t852(text), 24);
  }
  c.keyboard().wait(std::nullopt);
  c.screen().restore(24, 0, 24, 79, saved);
}

}  // namespace

int reconcileQuantities() {
  AreaGuard keep;
  tb::WorkAreas& wa = tb::workAreas();
  const std::optional<Warehouse> w = activeWarehouse();
  // Without an active warehouse nothing is read and -1 is returned.
  if (!w) {
    cannotRun("Usklada se ne može napraviti!");
    return -1;
  }
  // STATIST is opened exclusively under the alias STAT_USK for the pass.
  if (!core::openTable("DBFVAR", "STATIST", "STAT_USK", true, 0, {})) {
    cannotRun("Dnevnik STATIST se ne može otvoriti - usklada nije napravljena.");
    return -1;
  }
  // One pass over the raw records: the warehouse name is compared in place,
  // only this warehouse's rows are decoded.
  std::unordered_map<std::string, double> sums;
  tb::WorkArea& j = *wa.find("STAT_USK");
  const tb::DbfTable& t = j.table();
  // Field descriptions come from the table, so each value can be cut out of the raw record by its
  // offset and length.
  auto field = [&](const char* name) { return t.fields()[std::size_t(t.fieldIndex(name))]; };
  const tb::Field fCode = field("SIF_PRO1"), fIn = field("ULAZ"), fOut = field("IZLAZ"), fWh = field("SKLAD");
  std::string wantWh = w->name;
  // The name is padded with blanks, or cut, to the SKLAD width so the byte compare matches the
  // stored text; for example "MAT" in a 10-wide field becomes "MAT" and seven blanks.
  wantWh.resize(std::size_t(fWh.length), ' ');
  auto number = [](const std::string& rec, const tb::Field& f) {
    // The number is parsed from the field's text slice alone; the rest of the record is not
    // decoded.
    return platform::numfmt::val(std::string_view(rec).substr(f.offset, std::size_t(f.length)));
  };
  std::string rec;
  for (std::uint32_t n = 1; n <= t.recordCount(); ++n) {
    // A record that cannot be read ends the pass, and the sums gathered so far are still used.
    if (!t.readRecord(n, rec).isOk()) break;
    if (tb::DbfTable::isDeleted(rec) || rec.compare(fWh.offset, std::size_t(fWh.length), wantWh) != 0) continue;
    // Sums are keyed by the right-trimmed code; for one code, rows of 10 in and 3 out give 7.
    sums[core::rtrim(std::string_view(rec).substr(fCode.offset, std::size_t(fCode.length)))] +=
        number(rec, fIn) - number(rec, fOut);
  }
  core::closeTable("STAT_USK");
  // Till sales are taken off only when MSKLAD, trimmed, names this warehouse and MALOPROD opens;
  // otherwise the journal sums stand alone.
  if (trim(core::varText("MSKLAD")) == w->name && core::openTable("DBFVAR", "MALOPROD", "MAL_USK", false, 10, {})) {
    Value code, in;
    tb::WorkArea& m = *wa.find("MAL_USK");
    const int fc = m.fieldIndex("SIF_PRO1"), fq = m.fieldIndex("KOLICINA");
    for (std::uint32_t n = 1; n <= m.recordCount(); ++n) {
      if (!m.goTo(n).isOk()) break;
      if (m.isDeleted()) continue;
      (void)m.get(fc, code);
      (void)m.get(fq, in);
      // Each sale row not marked deleted lowers its code's sum by KOLICINA.
      sums[trim(code.text())] -= in.num();
    }
    core::closeTable("MAL_USK");
  }
  if (!openStockCards(w->table(), true, 0, "SKL_USK")) return -1;
  tb::WorkArea& cards = *wa.find("SKL_USK");
  (void)cards.setOrder(0);
  // The location field is optional: when M_SKL is not found, fl is below zero and no card is
  // passed over as a service.
  const int fc = cards.fieldIndex("SIF_PRO1"), fs = cards.fieldIndex("SKL_KOL"), fl = cards.fieldIndex("M_SKL");
  Value code, in, location;
  int written = 0;
  for (std::uint32_t n = 1; n <= cards.recordCount(); ++n) {
    // Esc stops the pass; cards already done keep their new stock, and their count is returned.
    if (escPressed()) break;
    if (!cards.goTo(n).isOk()) break;
    // A service holds no stock: documents journal its turnover, but no
    // document moves its card, so its quantity is left as it is.
    if (fl >= 0 && cards.get(fl, location).isOk() && core::upper(trim(location.text())).rfind("USLUGA", 0) == 0) continue;
    (void)cards.get(fc, code);
    // A card whose code no journal or sale row names gets stock 0.
    auto it = sums.find(trim(code.text()));
    const double stock = round2(it == sums.end() ? 0.0 : it->second);
    (void)cards.get(fs, in);
    // SKL_KOL is replaced only when it differs, yet every card reached here is counted.
    if (in.num() != stock) (void)cards.replace(fs, Value::number(stock));
    ++written;
  }
  core::closeTable("SKL_USK");
  return written;
}

void SKL_USK_KOL() {
  con::Console& c = con::console();
  {
    con::ColourGuard g(c);
    core::BLINK();
    c.say(15, 52, t852("Usklada količina"));
  }
  // CEKAJ shows the wait notice; the count the reconciliation returns is not used here.
  core::CEKAJ();
  (void)reconcileQuantities();
}

bool exportKiosk() {
  AreaGuard keep;
  tb::WorkAreas& wa = tb::workAreas();
  const std::string table = core::varText("SKL_AKT");
  // The export folder is fixed; mapPathForOpen turns it into the path the platform opens.
  const std::string folderWin = "C:\\ZAZED";
  if (!platform::os::makeFolder(folderWin)) return false;
  const fs::path folder = platform::os::mapPathForOpen(folderWin);
  std::error_code ec;
  // Old exports: "SKL*.DBF" (any case) in this folder only.
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    const std::string name = core::upper(e.path().filename().string());
    // The length check of at least 7 keeps the "SKL" prefix and the ".DBF" suffix from overlapping
    // in one name.
    if (e.is_regular_file() && name.size() >= 7 && name.compare(0, 3, "SKL") == 0 &&
        name.compare(name.size() - 4, 4, ".DBF") == 0)
      fs::remove(e.path(), ec);
  }
  // When the cards cannot be opened, the folder is left without old exports and without a new one.
  if (!openStockCards(table, false, 10, "SKL_ZAZ")) return false;
  const std::string target = (folder / (table + ".dbf")).string();
  // The new table is named after the card table and holds five fields: code, name, EAN, unit and
  // retail price.
  tb::Status s = tb::DbfTable::create(
      target, {{"SIF_PRO1", 'C', 15, 0}, {"NAZIV1", 'C', 40, 0}, {"EAN", 'C', 13, 0}, {"MJ_JED", 'C', 3, 0},
               {"MALO_CIJ", 'N', 15, 2}},
      true);
  if (!s.isOk()) {
    core::closeTable("SKL_ZAZ");
    return false;
  }
  (void)wa.select(0);
  tb::UseOptions opt;
  opt.alias = "ZAZED";
  opt.share = tb::lock::Share::Exclusive;
  // The export is opened exclusively under the alias ZAZED; when that fails only the card area is
  // closed.
  if (!wa.use(target, opt).isOk()) {
    core::closeTable("SKL_ZAZ");
    return false;
  }
  // The current area is the one that use has just opened.
  tb::WorkArea& out = wa.current();
  tb::WorkArea& cards = *wa.find("SKL_ZAZ");
  // Cards marked deleted are left out; a refused append ends the copy, and the rows copied so far
  // stay.
  for (tb::Status st = cards.goTop(); st.isOk() && !cards.eof(); st = cards.skip(1)) {
    if (cards.isDeleted()) continue;
    if (!out.appendBlank().isOk()) break;
    for (const char* f : {"SIF_PRO1", "NAZIV1", "EAN", "MJ_JED"}) (void)out.replace(f, cards.get(f));
    (void)out.replace("MALO_CIJ",
                      Value::number(round2(cards.get("MALO_CIJ").num() + deposit(cards.get("KONTO").text()))));
  }
  core::closeTable("ZAZED");
  core::closeTable("SKL_ZAZ");
  return true;
}

void SKL_I_ZAZED() {
  con::Console& c = con::console();
  // The whole screen is saved before the wait notice appears, so restoring it removes the notice.
  const std::string underWait = c.screen().saveAll();
  core::CEKAJ();
  const bool ok = exportKiosk();
  c.screen().restoreAll(underWait);  // the wait notice goes with the work
  core::ZVUK();
  con::ColourGuard g(c);
  core::ISTAKNUTO();
  // The outcome shows highlighted at row 19 until a key is pressed.
  c.say(19, 52, ok ? "  Snimate s: ZAZED  " : t852("  ZAZED: greška!    "));
  c.keyboard().wait(std::nullopt);
}

}  // namespace zolt::warehouse
