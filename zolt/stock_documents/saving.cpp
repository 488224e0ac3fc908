// saving.cpp - saving, storno and deletion of a stock document.
#include "zolt/stock_documents/saving.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "zolt/core/company_tables.h"
#include "zolt/core/net.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/posting_steps.h"
#include "zolt/core/util.h"
#include "zolt/partners/common.h"
#include "zolt/kit/posted_lines.h"
#include "zolt/kit/posting.h"
#include "zolt/partners/ledger_step.h"
#include "zolt/document_kinds/amounts.h"
#include "zolt/document_kinds/kinds.h"
#include "zolt/lines/totals.h"
#include "zolt/warehouse/support.h"

namespace zolt::documents {

namespace tb = platform::tables;
using core::CompanyTable;
using core::trim;
using platform::DayNumber;
using platform::Value;

namespace {

Value money(Cents c) { return Value::number(money::toNumber(c)); }
Value text(std::string_view s) { return Value::character(std::string(s)); }

CompanyTable headerTable(const DocumentKind& k) { return k.header.table(); }

// The live header record of `number`, current in `h`; false when none.
bool seekHeader(tb::WorkArea& h, const DocumentKind& k, long number) {
  (void)h.setOrder(k.numberOrder);
  (void)h.seek(text(numberKey(k, number)));
  while (h.found() && !h.eof() && h.isDeleted()) (void)h.skip(1);
  return h.found() && !h.eof() && !h.isDeleted() && long(h.get(k.numberField).num()) == number;
}

bool select(tb::WorkArea& a) { return tb::workAreas().select(a.number()).isOk(); }

std::string number(long n) { return std::to_string(n); }

// The header row of `h` as a save stores it.
core::RowFields headerRow(const StockHeader& h, const std::vector<PostLine>& ls, const std::string& partnerName) {
  const DocumentKind& k = *h.kind;
  money::Wide nab = 0, vel = 0;
  for (const PostLine& l : ls) {
    nab += money::Wide(l.nabvr) * money::scaled4(l.qty);
    vel += money::Wide(l.velvr) * money::scaled4(l.qty);
  }
  core::RowFields f = {{std::string(k.numberField), Value::number(double(h.number))},
                       {"SIF_STR", text(h.partnerCode)},
                       {"NAZ_STR", text(partnerName)},
                       {"RABAT", money(h.iznRab)},
                       {"RABAT2", Value::number(h.ukRab)},
                       {"SKTO_DN", Value::number(h.sktoDn)},
                       {"SKTO_PP", Value::number(h.sktoPp)},
                       {"VRSTA", text(h.vrsta)},
                       {std::string(k.dateField), Value::date(h.date)},
                       {"DOSTAV", text(h.dostav)},
                       {"NARUD", text(h.narud)},
                       {"NETTO", Value::number(h.netto)},
                       // Kinds without the document's discounts store the lines' sum.
                       {"UK_IZNOS", money(k.discountFields == DiscountFields::None ? h.zbroj : h.total)},
                       {"POREZ", money(h.iznPor)},
                       {"TEKST", Value::memo(h.tekst)},
                       {"SKL_VR", text(std::string(1, h.warehouseKind))},
                       {"VR_POV", text(h.direction > 0 ? "U" : "I")},
                       {"STATUS", text("P")},
                       {"NABVR", money(money::divRound(nab, 10000))},
                       {"VELVR", money(money::divRound(vel, 10000))}};
  for (int i = 0; i < 6; ++i) f.emplace_back("PODN" + std::to_string(i + 1), text(h.podn[std::size_t(i)]));
  return f;
}

// Writes the header of `h` (appended when the number has none); the date it
// was saved with before (0 for a new one) in `oldDate`. False when the lock
// is given up or a value is refused; a number its field cannot hold is
// checked before the record is touched.
bool writeHeader(const StockHeader& h, tb::WorkArea& a, const std::vector<PostLine>& ls, const std::string& partnerName,
                 DayNumber& oldDate, bool& takenOver) {
  const DocumentKind& k = *h.kind;
  const core::RowFields row = headerRow(h, ls, partnerName);
  if (core::tooLarge(a, row)) return false;
  const bool fresh = !seekHeader(a, k, h.number);
  oldDate = fresh ? 0 : a.get(k.dateField).day();
  if (!select(a) || !(fresh ? core::ADD_REC() : core::REC_LOCK())) return false;
  // Read under the record's lock: a take-over on another station sets it.
  takenOver = !fresh && a.fieldIndex("PREU") >= 0 && a.get("PREU").flag();
  bool ok = core::fillRow(a, row);
  ok = a.unlock().isOk() && ok;
  return a.commit().isOk() && ok;
}

// The journal price CIJENA by the warehouse's kind: wholesale the net
// price, retail with VAT, material the purchase price.
double journalPrice(char warehouseKind, const PostLine& l) {
  const double vel = money::toNumber(l.velvr);
  if (warehouseKind == 'M') return vel * (1 + l.porez / 100);
  if (warehouseKind == 'A') return money::toNumber(l.nabvr);
  return vel;
}

std::vector<Document::Movement> journalLines(const StockHeader& h, const std::vector<PostLine>& ls,
                                             const std::string& partnerName) {
  std::vector<Document::Movement> out;
  const bool slip = h.kind->linePriceIsPurchase;
  for (const PostLine& l : ls) {
    Document::Movement m{l.code, l.sklad, l.qty, {{"PODUZECE", text(partnerName)}}};
    if (slip) {
      m.fields.insert(m.fields.end(), {{"CIJENA", money(l.price)}, {"NAB_CIJ", money(l.price)}});
    } else {
      const double vel = money::toNumber(l.velvr);
      m.fields.insert(m.fields.end(), {{"NAB_CIJ", money(l.nabvr)},
                                       {"VEL_CIJ", money(l.velvr)},
                                       {"MAL_CIJ", Value::number(vel * (1 + l.porez / 100))},
                                       {"CIJENA", Value::number(journalPrice(h.warehouseKind, l))}});
    }
    out.push_back(std::move(m));
  }
  return out;
}

std::vector<core::RowFields> archiveRows(const StockHeader& h, const std::vector<PostLine>& ls,
                                         const std::string& partnerName) {
  const DocumentKind& k = *h.kind;
  std::vector<core::RowFields> rows;
  for (const PostLine& l : ls) {
    core::RowFields r = {{std::string(k.archiveNumberField), Value::number(double(h.number))},
                         {"SIF_STR", text(h.partnerCode)},
                         {"NAZ_STR", text(partnerName)},
                         {"SIF_PRO1", text(l.code)},
                         {"NAZIV1", text(l.name)},
                         {"USLUGA", Value::logical(l.service)},
                         {"KOLICINA", Value::number(l.qty)},
                         {"CIJENA", money(l.price)},
                         {"RABAT", Value::number(l.rabat)},
                         {"POREZ", Value::number(l.porez)},
                         {"IZNOS", money(l.amount)},
                         {"VRSTA", text(h.vrsta)},
                         {std::string(k.archiveDateField), Value::date(h.date)},
                         {"GRPR", text(l.onCard ? l.group : std::string(10, ' '))}};
    if (!k.linePriceIsPurchase) r.insert(r.end(), {{"NABVR", money(l.nabvr)}, {"VELVR", money(l.velvr)}});
    rows.push_back(std::move(r));
  }
  return rows;
}

// The tax-book row: a retail delivery note's output VAT, a return's
// correction (negative) of output ("I", incoming) or input ("U") VAT.
core::RowFields taxRow(const StockHeader& h) {
  const std::string_view dok = h.kind->taxBookKinds[0];
  if (h.kind->movement == Movement::ByDirection)
    return {{"DATUM", Value::date(h.date)},
            {"VRSTA", text(h.direction > 0 ? "I" : "U")},
            {"DOK", text(dok)},
            {"BR_DOK", text(number(h.number))},
            {"IZNOS", money(-(h.zbroj - h.iznPor))},
            {"POREZ", money(-h.iznPor)},
            {"VRSTA2", text(std::string("P") + h.warehouseKind)}};
  return {{"DATUM", Value::date(h.date)},
          {"VRSTA", text("I")},
          {"DOK", text(dok)},
          {"BR_DOK", text(number(h.number))},
          {"IZNOS", money(h.total - h.porez)},
          {"POREZ", money(h.porez)},
          {"VRSTA2", text(std::string("O") + h.warehouseKind)}};
}

// The retail trade-book row: a delivery note's sale, a return's or a
// write-off's negative amount.
core::RowFields tradeRow(const StockHeader& h) {
  core::RowFields r = {{"BR_PROD", text(h.mbrprod)},
                       {"DATUM", Value::date(h.date)},
                       {"OPIS", text(core::t852(h.kind->tradeDescription))},
                       {"BR_DOK", text(number(h.number))}};
  if (h.kind->movement == Movement::ByDirection)
    r.emplace_back(h.direction > 0 ? "PROD_IZN" : "NAB_IZN", money(-h.zbroj));
  else if (!h.kind->partner)
    r.emplace_back("NAB_IZN", money(-h.total));
  else
    r.emplace_back("PROD_IZN", money(h.total));
  return r;
}

std::string partnerName(const StockHeader& h, core::OpenedHere& opened, bool& ok) {
  ok = true;
  if (!h.kind->partner || h.partnerFile.empty()) return {};
  const CompanyTable ps = partners::partnerTable(h.partnerFile);
  if (!opened.ensure(ps, core::openWait())) {
    ok = false;
    return {};
  }
  tb::WorkArea& p = *core::areaOf(ps.alias());
  (void)p.setOrder(1);
  (void)p.seek(text(partners::padded(h.partnerCode, 8)));
  if (!p.found() || p.isDeleted()) {
    ok = false;
    return {};
  }
  return p.get("PODUZECE").text();
}

// The discounts a kind's line values take: delivery notes and write-offs all
// three, orders and offers line and document, the others the line's only.
void kindLineValues(const StockHeader& h, std::vector<PostLine>& ls) {
  const DocumentKind& k = *h.kind;
  const bool document = k.linesTakeDocumentDiscount();
  const bool cash = k.discountFields != DiscountFields::None && k.reserved == Reserved::None;
  lineValues(ls, document ? h.ukRab : 0, cash ? h.sktoPp : 0);
}

}  // namespace

std::string documentLineTable(const DocumentKind& kind, long n) {
  return std::string(partners::lines::rules(*kind.lineKind).prefix) + std::to_string(n);
}

std::string numberKey(const DocumentKind& kind, long n) {
  const std::string s = std::to_string(n);
  const std::size_t w = std::size_t(kind.numberWidth);
  return s.size() >= w ? s : std::string(w - s.size(), ' ') + s;
}

SaveResult saveDocument(const StockHeader& h, std::string_view lineAlias) {
  core::SelectGuard keep;
  SaveResult r;
  const DocumentKind& k = *h.kind;
  tb::WorkArea* lineArea = core::areaOf(lineAlias);
  if (!lineArea) {
    r.failedTable = std::string(lineAlias);
    return r;
  }
  std::vector<PostLine> ls = readPostLines(*lineArea);
  // Every table is waited for as a lock is (Esc gives the wait up).
  core::RunOpens waiting;
  core::OpenedHere opened;
  const CompanyTable ht = headerTable(k);
  if (!opened.ensure(ht, core::openWait())) {
    r.failedTable = ht.name;
    return r;
  }
  bool partnerOk = true;
  const std::string name = partnerName(h, opened, partnerOk);
  const std::optional<std::string> missing = prepareCards(ls, opened);
  kindLineValues(h, ls);
  tb::WorkArea& header = *core::areaOf(ht.alias());
  // Every amount of the header and the lines against its field before the
  // first write: a document too large for its tables is refused whole.
  const core::RowFields amounts = headerRow(h, ls, name);
  core::AmountCheck tooLarge = core::tooLarge(header, amounts);
  if (!tooLarge) tooLarge = lineValuesTooLarge(*lineArea, ls);
  if (tooLarge) {
    r.failedTable = tooLarge->table;
    r.tooLarge = tooLargeMessage(k, *tooLarge);
    return r;
  }
  DayNumber oldDate = 0;
  bool takenOver = false;
  // The header alone, without a posting (no book can be had, the document
  // taken over, a kind that books nothing).
  const auto headerOnly = [&] {
    return writeLineValues(*lineArea, ls) && writeHeader(h, header, ls, name, oldDate, takenOver);
  };
  const bool booksNothing = !k.writes(kStockJournal) && k.archive.empty() && k.reserved == Reserved::None;
  // A document taken over into an invoice: the invoice carries its movement
  // and reservation, so saving it again rewrites only the header (read again
  // under the header's lock below: a take-over on another station sets it).
  const bool seenTakenOver =
      seekHeader(header, k, h.number) && header.fieldIndex("PREU") >= 0 && header.get("PREU").flag();
  if (booksNothing || seenTakenOver) {
    // Nothing to book: the header is the save.
    if (!headerOnly()) {
      r.failedTable = ht.name;
      return r;
    }
    if (missing || !partnerOk) {
      r.failedTable = missing ? *missing : partners::partnerTable(h.partnerFile).name;
      return r;
    }
    r.complete = true;
    return r;
  }
  // Otherwise the header is the posting's first write, under its journal.
  if (seekHeader(header, k, h.number)) oldDate = header.get(k.dateField).day();
  bool takenMeanwhile = false;
  // Cut off at an open, the header was reckoned without what could not be
  // had (a card's prices, the partner): the run that finishes it writes it
  // again under its own name.
  const bool cutOff = missing || !partnerOk;
  core::InPlaceStep headerStep(ht.name, cutOff ? "open" : "save", {}, [&] {
    // Taken over since it was looked at: nothing is written, the run stops.
    if (seekHeader(header, k, h.number) && header.fieldIndex("PREU") >= 0 && header.get("PREU").flag()) {
      takenMeanwhile = true;
      throw core::StepStopped{ht.name};
    }
    if (!writeLineValues(*lineArea, ls)) throw core::StepStopped{std::string(lineAlias)};
    DayNumber before = 0;
    if (!writeHeader(h, header, ls, name, before, takenOver)) throw core::StepStopped{ht.name};
    if (takenOver) {  // seen under the header's lock: the header alone, as above
      takenMeanwhile = true;
      throw core::StepStopped{ht.name};
    }
  });
  Document d;
  d.kind = &k;
  d.number = h.number;
  d.date = h.date;
  d.previousDate = oldDate ? oldDate : h.date;
  d.partnerFile = h.partnerFile;
  d.partnerCode = h.partnerCode;
  d.direction = h.direction;
  d.warehouseKind = h.warehouseKind;
  d.total = money::toNumber(-h.zbroj);
  if (cutOff) {
    // A card table or the partner cannot be had: the header alone goes under
    // the journal and the run stops there as cut off; the next open of the
    // company or the document books it.
    d.cutOffAt = missing ? *missing : partners::partnerTable(h.partnerFile).name;
  } else {
    std::vector<Document::Movement> all = journalLines(h, ls, name);
    for (std::size_t i = 0; i < all.size(); ++i)
      if (!(k.reserved == Reserved::Ordered && ls[i].service)) d.lines.push_back(std::move(all[i]));  // orders reserve no services
    d.archiveRows = archiveRows(h, ls, name);
    if (k.writes(kTaxBook, h.warehouseKind)) d.taxRows = {taxRow(h)};
    if (k.writes(kTradeBook, h.warehouseKind)) d.tradeRows = {tradeRow(h)};
  }
  // Only a save of a document that has a header takes its number's rows
  // away first; a first save only writes, so the rows of an earlier document
  // of the number, stornoed, stay.
  d.replacesEarlier = oldDate != 0;
  // What the stored header does not hold, for finishing a cut-off save.
  d.context = {h.mbrprod, h.partnerFile};
  d.headerSteps.push_back(&headerStep);
  d.headerRow = amounts;
  d.headerAmounts = amounts;
  // A table given up after the header is stored leaves a cut-off run.
  d.storeHeaderAnyway = true;
  const core::PostingOutcome o = post(d);
  const std::string journal = journalName(k, h.number);
  if (takenMeanwhile) {
    // Its run wrote nothing: the journal goes, and the header alone is saved.
    core::PostingJournal::discard("DBFVAR", journal);
    if (!headerOnly()) {
      r.failedTable = ht.name;
      return r;
    }
    r.complete = true;
    return r;
  }
  r.finishedCutOff = o.finishedCutOff;
  if (o.tooLarge) r.tooLarge = tooLargeMessage(k, *o.tooLarge);
  r.complete = o.complete;
  r.written = o.written;
  if (!o.complete) r.failedTable = o.busy ? ht.name : o.failedTable;
  return r;
}

std::optional<StockHeader> readHeader(const DocumentKind& k, long n) {
  core::SelectGuard keep;
  core::OpenedHere opened;
  const CompanyTable ht = headerTable(k);
  if (!opened.ensure(ht, core::openWait())) return std::nullopt;
  tb::WorkArea& a = *core::areaOf(ht.alias());
  if (!seekHeader(a, k, n) || !select(a) || !core::REC_LOCK()) return std::nullopt;
  StockHeader h;
  h.kind = &k;
  h.number = n;
  const std::string status = trim(a.get("STATUS").text());
  const auto field = [&](std::string_view f) { return a.fieldIndex(f) >= 0 ? a.get(f) : Value::character(""); };
  const auto num = [&](std::string_view f) { return a.fieldIndex(f) >= 0 ? a.get(f).num() : 0.0; };
  h.partnerCode = trim(field("SIF_STR").text());
  h.partnerName = field("NAZ_STR").text();
  h.partnerFile = core::varText("ADR_AKT");
  h.vrsta = field("VRSTA").text();
  h.narud = field("NARUD").text();
  h.dostav = field("DOSTAV").text();
  h.date = a.get(k.dateField).day();
  h.netto = int(num("NETTO"));
  h.sktoDn = int(num("SKTO_DN"));
  h.sktoPp = num("SKTO_PP");
  h.ukRab = num("RABAT2");
  const std::string kind = trim(field("SKL_VR").text());
  h.warehouseKind = kind.empty() ? 'V' : kind[0];
  h.direction = trim(field("VR_POV").text()) == "U" ? +1 : -1;
  h.tekst = field("TEKST").text();
  for (int i = 0; i < 6; ++i) h.podn[std::size_t(i)] = field("PODN" + std::to_string(i + 1)).text();
  h.takenOver = a.fieldIndex("PREU") >= 0 && a.get("PREU").flag();
  if (h.warehouseKind == 'M')
    if (const std::optional<warehouse::Warehouse> w = warehouse::activeWarehouse()) h.mbrprod = w->pos;
  h.iznRab = money::cents(num("RABAT"));
  h.iznPor = money::cents(num("POREZ"));
  h.total = money::cents(num("UK_IZNOS"));
  h.zbroj = h.total;
  (void)a.unlock();
  if (status != "P" && status != "p") return std::nullopt;
  return h;
}

namespace {

// The line table's file (and memo) erased, then the header removed: the
// last steps of a storno, each once.
class RemoveDocument : public core::PostingStep {
 public:
  RemoveDocument(const DocumentKind& k, long n) : k_(k), n_(n) {}
  std::string table() const override { return std::string(k_.header.name); }
  bool open() override { return opened_.ensure(headerTable(k_), core::openWait()); }
  void remove(core::PostingJournal&, const core::DocKey&) override {}
  void write(core::PostingJournal& j, const core::DocKey&) override {
    const std::string lines = documentLineTable(k_, n_);
    j.op(
        lines + "/erase", [] { return std::string(); }, [](const std::string&) { return false; },
        [&](const std::string&) {
          core::closeTable(core::upper(lines));
          const std::string path = core::tableFile(core::joinWin(core::varText("DBFVAR"), lines));
          std::error_code ec;
          std::filesystem::remove(path, ec);
          std::filesystem::path memo = path;
          memo.replace_extension(".dbt");
          std::filesystem::remove(memo, ec);
        });
    j.op(
        table() + "/rm", [] { return std::string(); }, [](const std::string&) { return false; },
        [&](const std::string&) {
          tb::WorkArea& h = *core::areaOf(headerTable(k_).alias());
          if (!seekHeader(h, k_, n_)) return;
          if (!select(h) || !core::REC_LOCK()) throw core::StepStopped{table()};
          (void)h.remove();
          (void)h.unlock();
          (void)h.commit();
        });
    j.flush();
    (void)core::packTable(headerTable(k_), core::packWait());
  }

 private:
  const DocumentKind& k_;
  long n_;
  core::OpenedHere opened_;
};

// A storno cut off after its header went (while the header table was
// packed): every book is whole, the pack is all it had left, so its journal
// goes and the pack is tried once more. False when the run stopped before
// its last write.
bool stornoPastItsLastWrite(const DocumentKind& k, long n) {
  core::PostingJournal j;
  switch (j.open("DBFVAR", journalName(k, n))) {
    case core::PostingJournal::Open::Fresh:
      j.finish();  // made by this open: nothing was left
      return false;
    case core::PostingJournal::Open::Resumed:
      break;
    default:
      return false;
  }
  // Begun is enough: the caller found no header.
  const std::string last = std::string(k.header.name) + "/rm";
  if (!j.isDone(last) && !j.isBegun(last)) {
    j.close();
    return false;
  }
  j.finish();
  const bool wasOpen = core::areaOf(headerTable(k).alias()) != nullptr;
  (void)core::packTable(headerTable(k), core::packWait());
  if (!wasOpen) core::closeTable(headerTable(k).alias());
  return true;
}

SaveResult refused(std::string why) {
  SaveResult r;
  r.failedTable = std::move(why);
  return r;
}

}  // namespace

HeaderState headerState(const DocumentKind& k, long n) {
  core::SelectGuard keep;
  core::OpenedHere opened;
  const CompanyTable ht = headerTable(k);
  if (!opened.ensure(ht, core::openWait())) return HeaderState::None;
  tb::WorkArea& a = *core::areaOf(ht.alias());
  if (!seekHeader(a, k, n)) return HeaderState::None;
  const std::string status = trim(a.get("STATUS").text());
  return status == "P" || status == "p" ? HeaderState::Open : HeaderState::Other;
}

SaveResult stornoDocument(const DocumentKind& k, long n) {
  core::SelectGuard keep;
  core::RunOpens waiting;
  // The lines first: held exclusively for the run (another station editing
  // the document, or taking it over into an invoice, stops it before
  // anything is written).
  const std::string lines = documentLineTable(k, n);
  const CompanyTable lt{lines, {}};
  core::OpenedHere opened;
  core::closeTable(core::upper(lines));
  // A storno cut off after the line table was erased is finished without it:
  // what it gives back comes from its journal and the posted rows.
  const bool resuming = core::PostingJournal::leftBehind("DBFVAR", journalName(k, n));
  const bool haveLines = std::filesystem::exists(core::tableFile(core::joinWin(core::varText("DBFVAR"), lines)));
  const auto noLines = [&] {
    core::closeTable(core::upper(lines));
    return refused(core::t852("Datoteka ") + lines + core::t852(" nije dostupna - ništa nije promijenjeno."));
  };
  if (!haveLines && !resuming && !readHeader(k, n)) return refused(core::t852(k.print.reprintMissing));
  if (haveLines ? !core::ensureOpen(lt, true, core::openWait()) : !resuming) return noLines();
  // Then the header, read under its record lock: a take-over finished
  // meanwhile on another station is seen here.
  const std::optional<StockHeader> h = readHeader(k, n);
  const auto refuse = [&](std::string why) {
    core::closeTable(core::upper(lines));
    return refused(std::move(why));
  };
  if (!h && resuming && headerState(k, n) == HeaderState::None && stornoPastItsLastWrite(k, n)) {
    SaveResult r;
    r.complete = r.finishedCutOff = true;
    return r;
  }
  if (!h) return refuse(core::t852(k.print.reprintMissing));
  if (h->takenOver && !k.takenOverNoDelete.empty()) return refuse(core::t852(k.takenOverNoDelete));
  // An offer taken over has given its reservation to the invoice.
  if (h->takenOver && k.reserved != Reserved::None) return refuse(core::t852("DOKUMENT JE VEĆ PREUZET U FAKTURU !"));
  std::vector<PostLine> ls;
  if (haveLines) ls = readPostLines(*core::areaOf(core::upper(lines)));
  Document d;
  d.kind = &k;
  d.number = n;
  d.date = h->date;
  d.warehouseKind = h->warehouseKind;
  d.direction = h->direction;
  d.partnerFile = h->partnerFile;
  d.partnerCode = h->partnerCode;
  // Every warehouse the lines name is checked before the first write.
  for (const PostLine& l : ls)
    if (!(k.reserved == Reserved::Ordered && l.service)) d.lines.push_back({l.code, l.sklad, l.qty, {}});
  // A taken-over note: the invoice carries the movement (its posting took the
  // note's journal rows away); no stock back, and no rows left to reverse.
  d.stockBack = !h->takenOver;
  RemoveDocument last(k, n);
  d.lastSteps.push_back(&last);
  const core::PostingOutcome o = post(d, Run::Storno);
  core::closeTable(core::upper(lines));
  SaveResult r;
  r.complete = o.complete;
  r.finishedCutOff = o.finishedCutOff;
  r.written = o.written;
  if (!o.complete) r.failedTable = o.failedTable;
  return r;
}

namespace {

// The document's own save or storno left cut off.
std::string finishOwnRun(const DocumentKind& k, long n) {
  const std::string name = journalName(k, n);
  const bool unreadable = core::PostingJournal::unreadable("DBFVAR", name);
  if (!unreadable && !core::PostingJournal::leftBehind("DBFVAR", name)) return {};
  const auto records = core::PostingJournal::peek("DBFVAR", name);
  const auto key = std::find_if(records.begin(), records.end(),
                                [](const std::vector<std::string>& r) { return !r.empty() && r[0] == "KEY"; });
  const std::string what = core::t852(k.genitive) + " " + std::to_string(n);
  // Whether the document has a header (locked or not): a save's first write.
  const auto hasHeader = [&] {
    core::SelectGuard keep;
    core::OpenedHere opened;
    const CompanyTable ht = headerTable(k);
    return !opened.ensure(ht, core::openWait()) || seekHeader(*core::areaOf(ht.alias()), k, n);
  };
  if (key == records.end()) {
    // The journal cannot be read whole (a full disk): without a header
    // nothing was written; with one, the run's key is lost and the document
    // is named, its journal kept until a save again books it.
    if (!hasHeader()) {
      core::PostingJournal::discard("DBFVAR", name);
      return {};
    }
    return core::t852("Knjiženje ") + what + core::t852(" nije dovršeno - dokument treba ponovo snimiti.");
  }
  const bool storno = key->size() > 1 && ((*key)[1] == k.stornoCode || (*key)[1] == kDeletionKind);
  if (!storno) {
    // The header the run saves is the journal's copy: a save cut off before
    // its header reached the table left none, or (saved again) the earlier
    // save's, whose totals are not the lines'. Without a copy and without a
    // header the run wrote nothing.
    const auto head = std::find_if(records.begin(), records.end(),
                                   [](const std::vector<std::string>& r) { return !r.empty() && r[0] == "HEAD"; });
    core::SelectGuard keep;
    core::OpenedHere opened;
    const CompanyTable ht = headerTable(k);
    if (!opened.ensure(ht, core::openWait())) return {};
    tb::WorkArea& a = *core::areaOf(ht.alias());
    // A header the run appended and could not fill (a full disk) is a blank
    // row at the table's end: it goes before the header is stored again.
    if (!a.isFileLocked()) (void)a.table().recount();
    std::uint32_t filled = a.table().recordCount();
    while (filled > 0 && a.goTo(filled).isOk() && a.get(k.numberField).num() == 0) --filled;
    if (!core::removeBlankAppends(a, filled)) return {};
    if (head != records.end() ? !storeHeader(k, a, n, rowOfRecord(*head)) : !restoreHeader(k, a, n, name)) {
      if (head == records.end()) core::PostingJournal::discard("DBFVAR", name);
      return {};
    }
  }
  bool done = false;
  if (storno) {
    done = stornoDocument(k, n).complete;
  } else if (const std::optional<StockHeader> h = readHeader(k, n)) {
    const std::string lines = core::upper(documentLineTable(k, n));
    core::OpenedHere opened;
    if (opened.ensure(CompanyTable{lines, {}}, core::openWait())) {
      // The stored header's totals, and what it does not store from the lines.
      StockHeader again = *h;
      if (key->size() > 5) {
        again.mbrprod = (*key)[4];
        if (!(*key)[5].empty()) again.partnerFile = (*key)[5];
      }
      tb::WorkArea& t = *core::areaOf(lines);
      again.zbroj = partners::lines::ZBR_REK(lines).value_or(0);
      again.porez =
          partners::lines::computeBreakdown(t, partners::lines::Discounts::LineAndDocument, again.ukRab, 0).vat;
      done = saveDocument(again, lines).complete;
    }
  }
  return done && !core::PostingJournal::leftBehind("DBFVAR", name) ? core::finishedMessage(what) : std::string();
}

}  // namespace

std::string finishCutOff(const DocumentKind& k, long n) {
  // A take-over of the document cut off on some station comes first.
  const std::string other = finishOtherRuns(k, n);
  const std::string own = finishOwnRun(k, n);
  return other.empty() ? own : own.empty() ? other : other + " " + own;
}

}  // namespace zolt::documents
