// transfer.cpp - transfer prices, headers and the take-over posting.
#include "zolt/warehouse_documents/transfer.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>

#include "zolt/core/money.h"
#include "zolt/document_kinds/amounts.h"
#include "zolt/core/net.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/posting_sweep.h"
#include "zolt/core/util.h"
#include "zolt/kit/posting.h"
#include "zolt/kit/take_over_run.h"
#include "zolt/receipt_calc/vr_klk.h"
#include "zolt/warehouse/card.h"
#include "zolt/warehouse/card_intake.h"
#include "zolt/warehouse/layout.h"
#include "zolt/warehouse/levelling.h"
#include "zolt/warehouse/posting_steps.h"
#include "zolt/warehouse/support.h"

namespace zolt::warehouse {

namespace tb = platform::tables;
using core::t852;
using core::trim;
using platform::DayNumber;
using platform::Value;

// Final price from a base price, a margin and VAT, each applied as a percentage in turn: 100 with
// margin 20 and VAT 25 gives 100 × 1.2 × 1.25 = 150.
double IZR_KCIJ(double price, double margin, double vat) { return price * (1 + margin / 100) * (1 + vat / 100); }

// Margin from a purchase price and a VAT-inclusive retail price: VAT is taken out of the retail
// price, which is then compared with the purchase price. Retail 150, VAT 25 and purchase 100 give
// (120 / 100 − 1) × 100 = 20. A zero purchase price gives 0 instead of a division by zero.
double IZR_MAR(double purchase, double retail, double vat) {
  if (purchase == 0) return 0;
  return ((retail / (1 + vat / 100)) / purchase - 1) * 100;
}

// When the entered retail price equals the card's retail price to the cent, the margin is 0.
// Otherwise it is worked out from the prices.
double lineMargin(double purchase, double retail, double vat, double cardRetail) {
  return money::cents(retail) == money::cents(cardRetail) ? 0 : IZR_MAR(purchase, retail, vat);
}

// The header table MED_SKL, with its med_skl index, is built once on first use and then shared by
// every caller.
const core::CompanyTable& transferHeaderTable() {
  static const core::CompanyTable t{"MED_SKL", {"med_skl"}};
  return t;
}
const core::CompanyTable& transferArchiveTable() {
  static const core::CompanyTable t{"MSKLAD", {}};
  return t;
}
// The per-station lines table MED_POM. takeOverTransfer opens it under the DBF2VAR location, and
// emptyLines uses that location to tell which station's lines a run took.
const core::CompanyTable& transferLinesTable() {
  static const core::CompanyTable t{"MED_POM", {}, "DBF2VAR"};
  return t;
}

// The line's price is the card's NAB_CIJ2 when it is positive, and VELE_CIJ otherwise. Packaging
// is set only for cards in group AMB, from the deposit of their KONTO. Quantity, margin and value
// are left at their defaults for the editor to fill.
TransferLine transferLineFromCard(const tb::WorkArea& card) {
  TransferLine l;
  l.code = trim(card.get("SIF_PRO1").text());
  l.name = trim(card.get("NAZIV1").text());
  const double nab2 = card.get("NAB_CIJ2").num();
  l.price = nab2 > 0 ? nab2 : card.get("VELE_CIJ").num();
  l.retail = card.get("MALO_CIJ").num();
  l.vat = card.get("POREZ").num();
  l.packaging = core::upper(trim(card.get("GR_PR").text())) == "AMB" ? deposit(card.get("KONTO").text()) : 0;
  return l;
}

// Reads rows in record order, with the index switched off, after a recount so rows appended since
// opening are counted. Deleted rows are skipped, and so are rows that cannot be reached. These
// include blank rows that storeTransferLine removed after a failed write. The caller's index order
// is restored afterwards.
std::vector<TransferLine> readTransferLines(tb::WorkArea& a) {
  std::vector<TransferLine> out;
  const int order = a.order();
  (void)a.setOrder(0);
  (void)a.table().recount();
  for (std::uint32_t n = 1; n <= a.table().recordCount(); ++n) {
    if (!a.goTo(n).isOk() || a.isDeleted()) continue;
    TransferLine l;
    l.code = trim(a.get("SIF_PRO1").text());
    l.name = trim(a.get("NAZIV1").text());
    l.quantity = a.get("KOLICINA").num();
    l.price = a.get("CIJENA").num();
    l.margin = a.get("MARZA").num();
    l.vat = a.get("POREZ").num();
    l.retail = a.get("K_CIJ").num();
    l.value = a.get("IZNOS").num();
    l.packaging = a.get("AMBALAZA").num();
    out.push_back(std::move(l));
  }
  (void)a.setOrder(order);
  return out;
}

namespace {

// One field mapping shared by writeTransferLine and the size checks, so the check sees exactly the
// fields that will be written.
core::RowFields transferLineRow(const TransferLine& l) {
  return {{"SIF_PRO1", Value::character(l.code)}, {"NAZIV1", Value::character(l.name)},
          {"KOLICINA", Value::number(l.quantity)}, {"CIJENA", Value::number(l.price)},
          {"MARZA", Value::number(l.margin)},      {"POREZ", Value::number(l.vat)},
          {"K_CIJ", Value::number(l.retail)},      {"IZNOS", Value::number(l.value)},
          {"AMBALAZA", Value::number(l.packaging)}};
}

}  // namespace

// Writes into the record the work area is positioned on. The caller must have appended or
// positioned it first.
bool writeTransferLine(tb::WorkArea& a, const TransferLine& l) { return core::putRow(a, transferLineRow(l)); }

// Returns an empty string when every amount fits its field. Otherwise it builds the message in
// Croatian. IZNOS takes the masculine adjective and the other fields the feminine one. MARZA and
// POREZ get a percent sign, and a field without a display name is shown by its field name. A
// negative overflow of KOLICINA, for example, reads "Količina stavke je premala (najmanje -…) !".
std::string transferLineTooLarge(const tb::WorkArea& lines, const TransferLine& l) {
  const core::AmountCheck c = core::tooLarge(lines, transferLineRow(l));
  if (!c) return {};
  const std::string f = c->field;
  const std::string what = f == "KOLICINA" ? "Količina" : f == "CIJENA" ? "Cijena" : f == "MARZA" ? "Marža"
                           : f == "K_CIJ"  ? "Krajnja cijena" : f == "IZNOS" ? "Iznos" : f == "AMBALAZA" ? "Ambalaža" : f;
  const bool percent = f == "MARZA" || f == "POREZ";
  const std::string limit = (c->negative ? "najmanje -" : "najviše ") + core::largestShown(*c);
  const bool masculine = f == "IZNOS";
  const std::string word = c->negative ? (masculine ? "premalen" : "premala") : (masculine ? "prevelik" : "prevelika");
  return t852(what + " stavke je " + word + " (" + limit + (percent ? " %" : "") + ") !");
}

// The line's own fields are checked first. Then the document total is checked against the UK_IZNOS
// field of the header table.
std::string transferLineRefusal(const tb::WorkArea& lines, const TransferLine& l, double total) {
  if (std::string m = transferLineTooLarge(lines, l); !m.empty()) return m;
  if (const core::AmountCheck c = core::tooLarge(transferHeaderTable().name, "UK_IZNOS", total))
    return core::tooLargeMessage("međuskladišnice", *c);
  return {};
}

// A recno of 0 means the line is new: a blank row is appended, and on success recno receives the
// new record number, so the caller's next call edits that row instead of appending again. If the
// write fails, an edited row gets `before` back, and a new row is blanked and deleted. The record
// is committed in either case, and false is returned.
bool storeTransferLine(tb::WorkArea& lines, std::uint32_t& recno, const TransferLine& l, const TransferLine& before) {
  const bool append = recno == 0;
  if (append) {
    if (!lines.appendBlank().isOk()) return false;
  } else if (!lines.goTo(recno).isOk()) {
    return false;
  }
  if (!writeTransferLine(lines, l)) {
    // Nothing of the line stays; a new row blank and marked deleted is
    // packed away by the editor's end or the take-over.
    (void)writeTransferLine(lines, append ? TransferLine{} : before);
    if (append) (void)lines.remove();
    (void)lines.commit();
    return false;
  }
  if (!lines.commit().isOk()) return false;
  if (append) recno = lines.recno();
  return true;
}

// Parses the leading digits of the padded number, so "00002" gives 2. A number that is blank or
// not numeric gives 0.
long TransferHeader::value() const { return std::strtol(number.c_str(), nullptr, 10); }

// Pads to five digits with zeros, so 2 becomes "00002". Numbers of six or more digits are kept as
// they are.
std::string transferNumber(long n) {
  std::string s = std::to_string(n);
  return s.size() >= 5 ? s : std::string(5 - s.size(), '0') + s;
}

namespace {

// The document kind registered as "MSP". It gives the journal names and the trade description.
const documents::DocumentKind& transferKind() { return *documents::findKind("MSP"); }

// A header counts as taken over as soon as STATUS holds anything. A take-over writes "P" there,
// and a newly opened header leaves it blank.
TransferHeader headerOf(const tb::WorkArea& h) {
  TransferHeader out;
  out.number = trim(h.get("BR_MED").text());
  out.date = h.get("DAT_MED").day();
  out.source = trim(h.get("IZV_SKL").text());
  out.target = trim(h.get("CILJ_SKL").text());
  out.total = h.get("UK_IZNOS").num();
  out.takenOver = !trim(h.get("STATUS").text()).empty();
  return out;
}

// The live row with the highest number (0: none), read in record order: the
// header table is small, and a row an index missed after a failed write is
// still found.
std::uint32_t lastHeaderRow(tb::WorkArea& h) {
  (void)h.table().recount();
  // Record number of the best row so far. It stays 0 when no live row has a number.
  std::uint32_t last = 0;
  std::string highest;
  for (std::uint32_t n = 1; n <= h.table().recordCount(); ++n) {
    if (!h.goTo(n).isOk() || h.isDeleted()) continue;
    const std::string b = trim(h.get("BR_MED").text());
    // Numbers are compared as text. With the five-digit padding, text order matches numeric order.
    // Because of `>=`, an equal number later in the file wins.
    if (!b.empty() && b >= highest) {
      highest = b;
      last = n;
    }
  }
  return last;
}

// Appends header `number` (its row locked after the append, as ADD_REC
// leaves it); a blank last row an append cut off left behind is taken.
std::uint32_t appendHeader(tb::WorkArea& h, long number) {
  // ADD_REC and REC_LOCK act on the selected work area, so the header area is selected here, and
  // the guard restores the caller's selection on return.
  core::SelectGuard keep;
  (void)tb::workAreas().select(h.number());
  (void)h.table().recount();
  const std::uint32_t last = h.table().recordCount();
  // A row is reused only if it is the physically last row, is live, has a blank BR_MED and could
  // be locked. Otherwise a new row is added. Either failure, or a failed write, returns 0.
  const bool reuse = last > 0 && h.goTo(last).isOk() && !h.isDeleted() && trim(h.get("BR_MED").text()).empty() &&
                     core::REC_LOCK(core::openWait());
  if (!reuse && !core::ADD_REC()) return 0;
  (void)h.replace("BR_MED", Value::character(transferNumber(number)));
  if (!h.writeBuffer().isOk()) return 0;
  (void)h.commit();
  return h.recno();
}

}  // namespace

// Opens MED_SKL and locks the header that is currently open. When no header exists yet, or
// `openNext` is set, a new header may be appended first. The last header's number plus one is
// appended when there is no header at all or when the last one is taken over. After "00002" has
// been taken over, for example, "00003" is appended. On any failure `row_` stays 0 and no lock is
// held.
TransferHeaderLock::TransferHeaderLock(bool openNext, double wait) {
  if (!opened_.ensure(transferHeaderTable(), core::openWait())) return;
  tb::WorkArea& h = *core::areaOf(transferHeaderTable().alias());
  core::SelectGuard keep;
  (void)tb::workAreas().select(h.number());
  std::uint32_t row = lastHeaderRow(h);
  if (row == 0 || openNext) {
    // The first header, or the next one after a taken-over transfer, is
    // appended under the file lock, so two stations never append the same.
    if (!core::FIL_LOCK(wait)) return;
    (void)h.table().recount();
    // Looked up again under the file lock, because another station may have appended a header
    // since the first look.
    row = lastHeaderRow(h);
    bool append = row == 0;
    long next = 1;
    if (row != 0) {
      (void)h.goTo(row);
      const TransferHeader last = headerOf(h);
      append = last.takenOver;
      next = last.value() + 1;
    }
    (void)h.unlock();
    // appendHeader leaves the appended row locked. The unlock that follows drops that lock, so
    // both paths reach the single REC_LOCK below.
    if (append) row = appendHeader(h, next);
    (void)h.unlock();
    if (row == 0) return;
  }
  (void)h.goTo(row);
  // The row is positioned again after the lock so that `header_` is read from the locked, current
  // record, not from a buffer read before the lock.
  if (!core::REC_LOCK(wait)) return;
  (void)h.goTo(row);
  row_ = row;
  header_ = headerOf(h);
}

// Only a constructor that reached the row lock leaves `row_` set. Only then is there anything to
// release.
TransferHeaderLock::~TransferHeaderLock() {
  if (row_ == 0) return;
  if (tb::WorkArea* h = core::areaOf(transferHeaderTable().alias())) (void)h->unlock();
}

// Only the date and the two warehouses change. `header_` is refreshed from the work area even when
// the write or commit fails.
bool TransferHeaderLock::rewrite(DayNumber date, const std::string& source, const std::string& target) {
  tb::WorkArea* h = core::areaOf(transferHeaderTable().alias());
  if (!h || row_ == 0 || !h->goTo(row_).isOk()) return false;
  (void)h->replace("DAT_MED", Value::date(date));
  (void)h->replace("IZV_SKL", Value::character(source));
  (void)h->replace("CILJ_SKL", Value::character(target));
  const bool ok = h->writeBuffer().isOk() && h->commit().isOk();
  header_ = headerOf(*h);
  return ok;
}

namespace {

// ---------------------------------------------------------------- the run's context

// What a resumed run needs, kept in the journal: the key's date, the two
// warehouses, the station whose MED_POM the lines came from, the lines.
struct Context {
  // The number and date come from the journal's KEY record, not from the encoded fields.
  long number = 0;
  DayNumber date = 0;
  std::string source, target, station;
  std::vector<TransferLine> lines;
};

// Four decimals fixed. A value with more places is stored rounded to four in the journal.
std::string num(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  return buf;
}

// Each part of the context is one string tagged by its first letter: S for source, T for target, P
// for station, and L for a line. A line's nine fields are joined by the 0x1f unit separator in the
// order that decode reads them.
std::vector<std::string> encode(const Context& c) {
  std::vector<std::string> out = {"S" + c.source, "T" + c.target, "P" + c.station};
  for (const TransferLine& l : c.lines)
    out.push_back("L" + l.code + '\x1f' + l.name + '\x1f' + num(l.quantity) + '\x1f' + num(l.price) + '\x1f' +
                  num(l.margin) + '\x1f' + num(l.vat) + '\x1f' + num(l.retail) + '\x1f' + num(l.value) + '\x1f' +
                  num(l.packaging));
  return out;
}

// Rebuilds the context from the journal's first record. The kind field is not read, and empty
// strings and unknown tags are skipped. A line that does not split into exactly nine fields
// rejects the whole context, so no run starts on partial lines.
std::optional<Context> decode(const std::vector<std::string>& first) {
  // {"KEY", kind, number, date, context...}
  if (first.size() < 4 || first[0] != "KEY") return std::nullopt;
  Context c;
  c.number = std::strtol(first[2].c_str(), nullptr, 10);
  c.date = DayNumber(std::strtol(first[3].c_str(), nullptr, 10));
  for (std::size_t i = 4; i < first.size(); ++i) {
    const std::string& f = first[i];
    if (f.empty()) continue;
    const std::string rest = f.substr(1);
    switch (f[0]) {
      case 'S': c.source = rest; break;
      case 'T': c.target = rest; break;
      case 'P': c.station = rest; break;
      case 'L': {
        std::vector<std::string> p;
        std::size_t from = 0;
        for (std::size_t end; (end = rest.find('\x1f', from)) != std::string::npos; from = end + 1)
          p.push_back(rest.substr(from, end - from));
        p.push_back(rest.substr(from));
        if (p.size() != 9) return std::nullopt;
        TransferLine l;
        l.code = p[0];
        l.name = p[1];
        double* nums[] = {&l.quantity, &l.price, &l.margin, &l.vat, &l.retail, &l.value, &l.packaging};
        // The seven numeric fields follow the code and the name. Text that is not numeric reads as
        // 0.
        for (int k = 0; k < 7; ++k) *nums[k] = std::strtod(p[std::size_t(k + 2)].c_str(), nullptr);
        c.lines.push_back(std::move(l));
        break;
      }
      default: break;
    }
  }
  return c;
}

// This station's name, taken from the DBF2VAR variable, trimmed and upper-cased, as stored in the
// context's P field.
std::string station() { return core::upper(trim(core::varText("DBF2VAR"))); }

// ---------------------------------------------------------------- the run

double netOf(double retail, double vat) { return money::toNumber(money::baseFromGross(money::cents(retail), vat)); }

// One take-over run of a transfer. run() hands the work to carryOut, and the base run uses the
// read, check, cardStep and document overrides below. c_ holds the lines. cards_ holds the source
// prices read in check. total_ is set while the document is built and is later written to the
// header.
class TakeOver : public documents::TakeOverRun {
 public:
  explicit TakeOver(Context c) : c_(std::move(c)) {}

  // Checks everything, then posts.
  TransferOutcome run() {
    TransferOutcome out;
    const std::optional<core::PostingOutcome> posted = carryOut();
    // No outcome means the run was refused before posting. The message is the one recorded by
    // refuse().
    if (!posted) return fail(refusal());
    const core::PostingOutcome& r = *posted;
    out.done = r.complete;
    out.finishedCutOff = r.finishedCutOff;
    const std::string what = t852("međuskladišnice ") + transferNumber(c_.number);
    // The message is chosen in this order: another station busy, an amount too large, a posting
    // stopped partway, and a cut-off run that has now been finished. A complete, ordinary run has
    // no message.
    if (r.busy) out.message = t852("Međuskladišnicu ") + transferNumber(c_.number) + t852(" upravo preuzima druga stanica !");
    else if (r.tooLarge) out.message = core::tooLargeMessage("međuskladišnice", *r.tooLarge);
    else if (!r.complete)
      out.message = documents::stoppedMessage(transferKind(), transferNumber(c_.number), r.failedTable, r.written);
    else if (r.finishedCutOff) out.message = core::finishedMessage(what);
    return out;
  }

 private:
  Context c_;
  Warehouse source_, target_;
  core::OpenedHere opened_;
  struct SourceCard {
    double purchase = 0, wholesale = 0, retail = 0;
  };
  // One entry per line, in line order, so cards_[i] holds the source card prices of c_.lines[i].
  std::vector<SourceCard> cards_;

  // Both warehouses and their cards.
  bool read() override {
    // Both warehouses are looked up by name. If either is unknown the run is refused before any
    // table is opened.
    const std::optional<Warehouse> s = findWarehouse(c_.source), t = findWarehouse(c_.target);
    if (!s || !t) return refuse(t852("SKLADIŠTE NIJE PRONAĐENO !"));
    source_ = *s;
    target_ = *t;
    return openCards(source_) && openCards(target_);
  }
  // The source cards are read before the stock check. The stock check relies on the source card of
  // every line existing.
  bool check() override { return readSourceCards() && stockFits(); }
  std::unique_ptr<core::PostingStep> cardStep() override { return std::make_unique<CardStep>(*this); }

  TransferOutcome fail(std::string m) {
    TransferOutcome out;
    out.message = std::move(m);
    return out;
  }

  // The card table of a warehouse, together with all of its stock-card indexes, so positioning by
  // code works once it is open.
  core::CompanyTable cardsTable(const Warehouse& w) const {
    core::CompanyTable t{w.table(), {}};
    for (const IndexFile& ix : stockCardIndexes(w.number)) t.indexes.push_back(ix.file);
    return t;
  }
  bool openCards(const Warehouse& w) {
    if (opened_.ensure(cardsTable(w), core::openWait())) return true;
    return refuse(t852("Datoteka ") + core::upper(w.table()) + t852(" se ne može otvoriti - ništa nije preneseno !"));
  }
  // Valid only after openCards has opened that warehouse's table.
  tb::WorkArea& cards(const Warehouse& w) const { return *core::areaOf(cardsTable(w).alias()); }

  // Every line's source card must exist: goods are never made out of nothing.
  bool readSourceCards() {
    tb::WorkArea& src = cards(source_);
    for (const TransferLine& l : c_.lines) {
      if (!seekCode(src, l.code) || src.isDeleted())
        return refuse(t852("Proizvod ") + l.code + t852(" nema kartice u skladištu ") + source_.name +
                      t852(" - ništa nije preneseno !"));
      // Pushed in line order, so cards_ lines up with c_.lines.
      cards_.push_back({src.get("NAB_CIJ2").num(), src.get("VELE_CIJ").num(), src.get("MALO_CIJ").num()});
    }
    return true;
  }
  // Each card's stock after the transfer (a code's lines added up) fits
  // its field, in the source and in the target, before anything is written.
  bool stockFits() {
    // Quantities are summed per code, so several lines of one product are checked together. Lines
    // of 1003 with 5 and 3 check the source card with −8 and the target card with +8.
    std::map<std::string, double> moved;
    for (const TransferLine& l : c_.lines) moved[l.code] += l.quantity;
    for (const auto& [code, q] : moved)
      for (const auto& [w, change] : {std::pair{&source_, -q}, std::pair{&target_, q}})
        if (const core::AmountCheck c = quantityTooLarge(cards(*w), code, money::round2(change))) {
          // The card message ends in " !". Those two characters are replaced by the "nothing was
          // transferred" ending.
          const std::string m = cardTooLargeMessage(code, *c);  // "... !"
          return refuse(m.substr(0, m.size() - 2) + t852(" - ništa nije preneseno !"));
        }
    return true;
  }
  // The source leaves at the price its kind keeps stock at: retail in a shop, wholesale in a
  // wholesale warehouse, and the purchase price otherwise.
  double sourcePriceOfKind(const SourceCard& s) const {
    switch (source_.kind) {
      case 'M': return s.retail;
      case 'V': return s.wholesale;
      default: return s.purchase;
    }
  }

  // The document: stock out of the source and into the target, the archive
  // and trade rows; the target's prices levelled before its cards move.
  documents::Document document(core::PostingStep& cards) override {
    const documents::DocumentKind& k = transferKind();
    documents::Document d;
    d.kind = &k;
    d.number = c_.number;
    d.date = c_.date;
    d.replacesEarlier = false;
    const bool retailSource = source_.kind == 'M', retailTarget = target_.kind == 'M';
    // The document counts as a shop document as soon as either side is a shop.
    d.warehouseKind = retailSource || retailTarget ? 'M' : 'V';
    money::Cents value = 0, wholesale = 0;
    for (std::size_t i = 0; i < c_.lines.size(); ++i) {
      const TransferLine& l = c_.lines[i];
      const SourceCard& s = cards_[i];
      const double net = netOf(l.retail, l.vat);
      const Value packaging = Value::number(l.packaging);
      // The outgoing movement, direction −1, carries the source card's own prices, read in check.
      documents::Document::Movement out{l.code, source_.name, l.quantity,
                                        {{"CIJENA", Value::number(sourcePriceOfKind(s))},
                                         {"NAB_CIJ", Value::number(s.purchase)},
                                         {"VEL_CIJ", Value::number(s.wholesale)},
                                         {"MAL_CIJ", Value::number(s.retail)},
                                         {"AMBALAZA", packaging}},
                                        -1};
      // The target receives stock at the line's retail price in a shop, at that price net of VAT
      // in a wholesale warehouse, and at the line's purchase price otherwise.
      const double inPrice = target_.kind == 'M' ? l.retail : target_.kind == 'V' ? net : l.price;
      documents::Document::Movement in{l.code, target_.name, l.quantity,
                                       {{"CIJENA", Value::number(inPrice)},
                                        {"NAB_CIJ", Value::number(l.price)},
                                        {"VEL_CIJ", Value::number(net)},
                                        {"MAL_CIJ", Value::number(l.retail)},
                                        {"AMBALAZA", packaging}},
                                       +1};
      d.lines.push_back(std::move(out));
      d.lines.push_back(std::move(in));
      d.archiveRows.push_back({{"RBR", Value::number(double(c_.number))},
                               {"SIF_PRO1", Value::character(l.code)},
                               {"NAZIV1", Value::character(l.name)},
                               {"DATUM", Value::date(c_.date)},
                               {"IZV_SKL", Value::character(source_.name)},
                               {"CILJ_SKL", Value::character(target_.name)},
                               {"CIJENA", Value::number(l.price)},
                               {"MARZA", Value::number(l.margin)},
                               {"POREZ", Value::number(l.vat)},
                               {"K_CIJ", Value::number(l.retail)},
                               {"IZNOS", Value::number(l.value)},
                               {"KOLICINA", Value::number(l.quantity)},
                               {"AMBALAZA", packaging}});
      // The totals, each amount rounded to the cent before it is summed.
      value += money::cents(l.value) + money::times(money::cents(l.packaging), l.quantity);
      wholesale += money::cents(netOf(l.value, l.vat));
    }
    total_ = money::toNumber(value);
    wholesaleTotal_ = money::toNumber(wholesale);
    const auto tradeRow = [&](const Warehouse& w, double amount) {
      return core::RowFields{{"DATUM", Value::date(c_.date)},
                             {"BR_DOK", Value::character(transferNumber(c_.number))},
                             {"OPIS", Value::character(t852(k.tradeDescription))},
                             {"NAB_IZN", Value::number(amount)},
                             {"BR_PROD", Value::character(w.pos)}};
    };
    // Trade rows are written only for the shop sides. A shop source records the total as a
    // negative amount.
    if (retailSource) d.tradeRows.push_back(tradeRow(source_, -total_));
    if (retailTarget) d.tradeRows.push_back(tradeRow(target_, total_));
    // The header's UK_IZNOS is set from the total computed above.
    d.headerAmounts = {{"UK_IZNOS", Value::number(total_)}};
    d.context = encode(c_);

    // Own steps run in this order: levelling first, then the card step, so a card the target
    // already has gets the transfer's prices before its stock moves. The last steps then mark the
    // header "P" and empty the lines.
    d.ownSteps = {keep(std::make_unique<LevellingStep>(*this)), &cards};
    d.lastSteps = {keep(std::make_unique<core::InPlaceStep>(
                          transferHeaderTable().name, "P",
                          [this] { return opened_.ensure(transferHeaderTable(), core::openWait()); },
                          [this] { closeHeader(); })),
                      keep(std::make_unique<core::InPlaceStep>(
                          transferLinesTable().name, "empty", [] { return true; }, [this] { emptyLines(); }))};
    return d;
  }

  // Set while the document is built and read by closeHeader, so the document has to be built
  // before the last steps run.
  double total_ = 0, wholesaleTotal_ = 0;

  // Prices in the target first: a card the target has takes the transfer's
  // price through a levelling (retail price in a shop, wholesale price in a
  // wholesale warehouse; a material warehouse none).
  class LevellingStep : public core::PostingStep {
   public:
    explicit LevellingStep(TakeOver& o) : o_(o) {}
    // Stands for the levelling records that SKL_NVII writes. Nothing is removed here when a
    // document is replaced.
    std::string table() const override { return "NIVEL"; }
    bool open() override { return true; }
    void remove(core::PostingJournal&, const core::DocKey&) override {}
    void write(core::PostingJournal& j, const core::DocKey&) override {
      const Warehouse& t = o_.target_;
      // A target that is neither a shop nor a wholesale warehouse gets no levelling.
      if (t.kind != 'M' && t.kind != 'V') return;
      tb::WorkArea& dst = o_.cards(t);
      for (std::size_t i = 0; i < o_.c_.lines.size(); ++i) {
        const TransferLine& l = o_.c_.lines[i];
        const double price = t.kind == 'M' ? l.retail : netOf(l.retail, l.vat);
        // A card the target does not have yet is skipped. CardStep creates it with the new prices.
        if (!seekCode(dst, l.code) || dst.isDeleted()) continue;
        PriceChange pc;
        pc.code = l.code;
        pc.newPrice = price;
        pc.kind = t.kind;
        pc.date = o_.c_.date;
        const std::optional<Warehouse> active = activeWarehouse();
        // SKL_NVII works on the active warehouse, so the target is made active for the call and
        // the earlier choice is restored right after, before any stop is thrown.
        setActiveWarehouse(t);
        // Each write of the levelling an op of this run: a cut after the card's
        // price changed still writes its record and journal rows, once.
        const bool ok = SKL_NVII(pc, j, "NIV/" + std::to_string(i));
        if (active) setActiveWarehouse(*active);
        if (!ok) throw core::StepStopped{"NIVEL"};
      }
    }

   private:
    TakeOver& o_;
  };

  // Stock out of the source, into the target (a missing target card copied
  // from the source first) with the target's new prices, each card under its
  // own lock.
  class CardStep : public core::PostingStep {
   public:
    explicit CardStep(TakeOver& o) : o_(o) {}
    // Named after the target's card table, which is what a stopped step reports.
    std::string table() const override { return o_.target_.table(); }
    // The card tables were opened in read and checked in check before posting began, so there is
    // nothing to open here.
    bool open() override { return true; }  // both opened and checked before the posting
    void remove(core::PostingJournal&, const core::DocKey&) override {}
    void write(core::PostingJournal& j, const core::DocKey&) override {
      tb::WorkArea& src = o_.cards(o_.source_);
      tb::WorkArea& dst = o_.cards(o_.target_);
      for (std::size_t i = 0; i < o_.c_.lines.size(); ++i) {
        const TransferLine& l = o_.c_.lines[i];
        // Each line gets its own key prefix in the journal: /out for the source stock, /new for a
        // created card and /in for the target stock. A resumed run therefore repeats none of them.
        const std::string key = "MSP/" + std::to_string(i);
        if (moveStockOn(src, l.code, -l.quantity, &j, key + "/out") != StockMove::Done)
          throw core::StepStopped{o_.source_.table() + " / " + l.code};
        CardIntake in;
        in.code = l.code;
        in.quantity = l.quantity;
        in.cardKey = key + "/new";
        in.stockKey = key + "/in";
        in.newCard = [&](tb::WorkArea& c) { newCard(src, c, l); };
        in.withStock = [&](tb::WorkArea& c) {
          // The stock the card held before this intake. The subtraction assumes SKL_KOL already
          // includes the transferred quantity when this runs.
          const double before = c.get("SKL_KOL").num() - l.quantity;
          (void)c.replace("NAB_CIJ2", Value::number(receipts::PROS_MAR(c.get("NAB_CIJ2").num(), before, l.price,
                                                                        l.quantity)));
          (void)c.replace("VELE_CIJ", Value::number(netOf(l.retail, l.vat)));
          (void)c.replace("MALO_CIJ", Value::number(l.retail));
        };
        // The intake into the target card, made with the keys, quantity and callbacks set above.
        takeIntoCard(j, dst, o_.target_.table(), in);
      }
    }

   private:
    // The source card's names and prices (no stock) into a new target card.
    static void newCard(tb::WorkArea& src, tb::WorkArea& dst, const TransferLine& l) {
      // The source card's fields are copied without its stock. If the source card cannot be found,
      // only the line's name and a VAT of 25 are set. Either way the purchase price is the line's.
      if (seekCode(src, l.code)) copyCardFields(src, dst, true);
      else {
        (void)dst.replace("NAZIV1", Value::character(l.name));
        (void)dst.replace("POREZ", Value::number(25));
      }
      (void)dst.replace("NAB_CIJ2", Value::number(l.price));
    }
    TakeOver& o_;
  };

  // The header taken over, then the next one opened.
  void closeHeader() {
    tb::WorkArea* h = core::areaOf(transferHeaderTable().alias());
    if (!h) throw core::StepStopped{transferHeaderTable().name};
    core::SelectGuard keep;
    (void)tb::workAreas().select(h->number());
    const std::string number = transferNumber(c_.number), next = transferNumber(c_.number + 1);
    std::uint32_t row = 0;
    bool hasNext = false;
    (void)h->table().recount();
    for (std::uint32_t n = 1; n <= h->table().recordCount(); ++n) {
      if (!h->goTo(n).isOk() || h->isDeleted()) continue;
      const std::string b = trim(h->get("BR_MED").text());
      if (b == number && row == 0) row = n;
      if (b == next) hasNext = true;
    }
    if (row == 0) {
      if (!core::ADD_REC()) throw core::StepStopped{transferHeaderTable().name};
      row = h->recno();
    } else {
      (void)h->goTo(row);
      if (!core::REC_LOCK()) throw core::StepStopped{transferHeaderTable().name};
      (void)h->goTo(row);
    }
    (void)h->replace("BR_MED", Value::character(number));
    (void)h->replace("DAT_MED", Value::date(c_.date));
    (void)h->replace("IZV_SKL", Value::character(source_.name));
    (void)h->replace("CILJ_SKL", Value::character(target_.name));
    (void)h->replace("UK_IZNOS", Value::number(total_));
    (void)h->replace("BR_KALK", Value::character(number));
    (void)h->replace("STATUS", Value::character("P"));
    if (!h->writeBuffer().isOk() || !h->commit().isOk()) throw core::StepStopped{transferHeaderTable().name};
    if (!hasNext && appendHeader(*h, c_.number + 1) == 0) throw core::StepStopped{transferHeaderTable().name};
  }

  // The lines go from the station they came from: this one's or, where
  // another station began the run, that station's, so they are never taken
  // over again there (nothing to empty when its folder is gone).
  void emptyLines() {
    // The run's station is compared with this one. For another station, its own lines table is
    // opened, under the kOtherLines alias, to be emptied.
    const bool ownStation = c_.station == station();
    // A run of another station is stopped while a lines table is open under this station's alias.
    if (!ownStation && core::areaOf(transferLinesTable().alias())) throw core::StepStopped{transferLinesTable().name};
    const std::optional<core::CompanyTable> other =
        ownStation ? std::nullopt : core::stationsOwnTable(transferLinesTable(), c_.station, kOtherLines);
    // No table for the other station: there are no lines left to empty, so the step ends without
    // error.
    if (!ownStation && !other) return;
    const core::CompanyTable t = ownStation ? transferLinesTable() : *other;
    // True when the table was not open before, so this step opens it and closes it again at the
    // end.
    const bool here = !core::areaOf(t.alias());
    if (here && !core::ensureOpen(t, true, core::openWait())) throw core::StepStopped{t.name};
    tb::WorkArea& a = *core::areaOf(t.alias());
    core::SelectGuard keep;
    (void)tb::workAreas().select(a.number());
    // The zap is tried first without a lock, and once more under the file lock if the first try
    // fails. The lock is released in either case.
    const bool emptied = a.zap().isOk() || (core::FIL_LOCK(core::openWait()) && a.zap().isOk());
    (void)a.unlock();
    if (here) core::closeTable(t.alias());
    if (!emptied) throw core::StepStopped{t.name};
  }
  static constexpr const char* kOtherLines = "MSPDBF2VAR";
};

// The number of a transfer whose take-over a cut-off run left behind: only
// the last two headers can be one (the run appends the next header at its end).
std::optional<long> cutOffNumber() {
  // Checks the journals of the last header's number and of the one before it. The first number
  // with a journal left behind is returned. A header table that cannot be opened, or that has no
  // numbered rows, gives no number.
  core::OpenedHere opened;
  if (!opened.ensure(transferHeaderTable(), core::openWait())) return std::nullopt;
  tb::WorkArea& h = *core::areaOf(transferHeaderTable().alias());
  const std::uint32_t last = lastHeaderRow(h);
  if (last == 0) return std::nullopt;
  (void)h.goTo(last);
  const long n = headerOf(h).value();
  for (long k : {n, n - 1})
    if (k > 0 && core::PostingJournal::leftBehind("DBFVAR", documents::journalName(transferKind(), k))) return k;
  return std::nullopt;
}

}  // namespace

namespace {
// The take-over of transfer `n` its journal left behind, run again on the
// journal's own context.
TransferOutcome finishTransferRun(long n) {
  // The context is decoded from the first journal record. A missing or undecodable record ends
  // with a message instead of a run.
  const auto records = core::PostingJournal::peek("DBFVAR", documents::journalName(transferKind(), n));
  std::optional<Context> c = records.empty() ? std::nullopt : decode(records.front());
  if (!c) {
    TransferOutcome out;
    out.message = t852("Prekinuto preuzimanje međuskladišnice ") + transferNumber(n) + t852(" se ne može dovršiti !");
    return out;
  }
  return TakeOver(std::move(*c)).run();
}
}  // namespace

// No outcome when no run was cut off. Otherwise the outcome of finishing that run.
std::optional<TransferOutcome> finishCutOffTransfer() {
  const std::optional<long> n = cutOffNumber();
  if (!n) return std::nullopt;
  return finishTransferRun(*n);
}

void registerTransferResume() {
  // The journal name for number 0 minus its last character gives the prefix shared by every
  // transfer journal, "MSP_".
  std::string prefix = documents::journalName(transferKind(), 0);
  prefix.pop_back();  // "MSP_"
  core::registerCutOffResume(prefix, "", [prefix](std::string_view, const std::string& name) {
    const long n = core::journalNumber(name, prefix);
    // A name without a positive number after the prefix gives an empty outcome.
    if (n <= 0) return core::ResumeOutcome{};
    core::ResumeOutcome o{t852(std::string(transferKind().genitive) + " ") + transferNumber(n), {}};
    // The message is reported as still to do only when the finished run is not complete.
    if (const TransferOutcome r = finishTransferRun(n); !r.done) o.todo = r.message;
    return o;
  });
}

// A cut-off take-over is always finished first, and its outcome is returned instead of starting a
// new one. Then the station's MED_POM is created if needed and opened if not already open.
// CloseLines closes it on every return when it was opened here. The header is locked without
// opening a new one. The run is refused when there are no lines, when the header is already taken
// over, or when source and target are the same.
TransferOutcome takeOverTransfer(const std::string& source, const std::string& target) {
  core::RunOpens waiting;  // every table of the take-over waited for as a lock is
  if (std::optional<TransferOutcome> finished = finishCutOffTransfer()) return *finished;
  TransferOutcome out;
  const auto refuse = [&](const std::string& m) {
    out.message = m;
    return out;
  };
  if (!core::createWhenMissing(transferLinesTable().name)) return refuse(t852("Datoteka MED_POM se ne može otvoriti !"));
  core::OpenedHere opened;
  const bool ownLines = !core::areaOf(transferLinesTable().alias());
  if (ownLines && !core::openTable("DBF2VAR", transferLinesTable().name, transferLinesTable().alias(), true, core::openWait()))
    return refuse(t852("Datoteka MED_POM se ne može otvoriti !"));
  struct CloseLines {
    bool own;
    ~CloseLines() {
      if (own) core::closeTable(transferLinesTable().alias());
    }
  } closeLines{ownLines};
  TransferHeaderLock lock(false);
  if (!lock.ok()) return refuse(t852("Međuskladišnica je zauzeta na drugom mjestu !"));
  Context c;
  c.lines = readTransferLines(*core::areaOf(transferLinesTable().alias()));
  if (c.lines.empty() || lock.header().takenOver) return refuse(t852("MEĐUSKLADIŠNICA JE VEĆ PREUZETA !"));
  c.number = lock.header().value();
  // A header without a date takes today's date.
  c.date = lock.header().date ? lock.header().date : platform::dates::today();
  c.source = trim(source);
  c.target = trim(target);
  // A warehouse into itself would change its prices and move nothing.
  if (c.source == c.target) return refuse(t852("Izvorno i ciljno skladište ne mogu biti isto skladište !"));
  c.station = station();
  return TakeOver(std::move(c)).run();
}

}  // namespace zolt::warehouse
