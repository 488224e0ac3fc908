// posting.cpp - FAK_POH, FAK_POH3 and the removal of an invoice's rows.
#include "zolt/invoices/posting.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "zolt/core/modules.h"
#include "zolt/core/money.h"
#include "zolt/core/posting_steps.h"
#include "zolt/core/posting_sweep.h"
#include "zolt/core/util.h"
#include "zolt/invoices/company_rules.h"
#include "zolt/invoices/entry.h"
#include "zolt/invoices/footer.h"
#include "zolt/invoices/tables.h"
#include "zolt/partners/common.h"
#include "zolt/document_kinds/amounts.h"
#include "zolt/kit/posted_lines.h"
#include "zolt/kit/posting.h"
#include "zolt/lines/totals.h"
#include "zolt/vat_rows/book_rows.h"
#include "zolt/warehouse/support.h"

namespace zolt::invoices {

namespace lines = partners::lines;
using core::trim;
using platform::Value;

namespace {

using money::divRound;
using money::times;
using money::Wide;
using money::withRate;

Value money(Cents c) { return Value::number(lines::toNumber(c)); }
Value text(std::string_view s) { return Value::character(std::string(s)); }

using documents::PostLine;

struct Failure {
  std::string table;
};

// The partner record of `code` in the partner table of `alias`.
bool seekPartner(tb::WorkArea& p, std::string_view code) {
  (void)p.setOrder(1);
  (void)p.seek(text(partners::padded(code, 8)));
  return p.found() && !p.isDeleted();
}

}  // namespace

void setPackWait(double seconds) { core::setPackWait(seconds); }
double packWait() { return core::packWait(); }

JournalPrice journalPrice(std::string_view vrskl, bool takeOver) {
  const std::string kind = core::trim(vrskl);
  if (kind == "M") return JournalPrice::Retail;
  if (kind == "A" || (kind == "V" && !takeOver && companyRule(CompanyRule::JournalAtPurchase)))
    return JournalPrice::Purchase;
  return JournalPrice::Selling;
}

std::vector<std::string> invoiceTradeDescriptions() {
  return {core::t852("MALOPRODAJNI bezg. račun"), core::t852("STORNO - prijenos u veleprod."),
          core::t852("Bezgotovinski rač."), core::t852("RABAT na bezgot. računu")};
}

std::unique_ptr<core::PostingStep> invoiceBookStep() { return std::make_unique<vat::DocumentRowStep>(vat::issuedBook()); }

RemovalResult removeInvoiceRows(int number, DayNumber date, const RemovalScope& scope) {
  core::SelectGuard keep;
  documents::Document d;
  d.kind = &invoiceKind();
  d.number = number;
  d.date = date;
  const std::unique_ptr<core::PostingStep> book = invoiceBookStep();
  if (scope.book) d.ownSteps.push_back(book.get());
  if (scope.tradeBook) d.tradeDescriptions = invoiceTradeDescriptions();
  double removed = 0;
  d.ledgerRemoved = &removed;
  const core::PostingOutcome o = documents::post(d, documents::Run::Delete);
  RemovalResult r;
  r.complete = o.complete;
  r.failedTable = o.failedTable;
  r.ledgerRemoved = lines::cents(removed);
  return r;
}

namespace {

enum class Mode { Entry, TakeOver };

struct Poster {
  Invoice& inv;
  Mode mode;
  TakeOverSource source;
  OpenedHere opened;
  std::vector<PostLine> ls;
  std::string partnerAlias;
  PostingResult result;

  bool retail() const { return inv.vrskl == "M"; }

  PostingResult failed(const std::string& table) {
    result.complete = false;
    result.failedTable = table;
    return result;
  }

  PostingResult refused(const core::TooLarge& t) {
    result.tooLarge = documents::tooLargeMessage(invoiceKind(), t);
    return failed(t.table);
  }

  // Every table the posting writes, and every card its lines name.
  std::optional<Failure> openAll() {
    if (!opened.ensure(headerTable(), openWait())) return Failure{headerTable().name};
    const CompanyTable ps = partnerTable(inv.partnerFile);
    if (!opened.ensure(ps, openWait())) return Failure{ps.name};
    if (!seekPartner(*areaOf(ps.alias()), inv.partnerCode)) return Failure{ps.name};
    partnerAlias = ps.alias();
    for (const CompanyTable* s : {&journalTable(), &archiveTable(), &ledgerTable(), &bookTable()})
      if (!opened.ensure(*s, openWait())) return Failure{core::upper(s->name)};
    if (retail() && !opened.ensure(tradeTable(), openWait())) return Failure{tradeTable().name};
    // The cards every line names are found and opened before anything is written.
    if (auto missing = documents::prepareCards(ls, opened)) return Failure{*missing};
    return std::nullopt;
  }

  // The header's amounts (`paid`: what the stored header has paid).
  core::RowFields headerAmounts(Cents paid) {
    const Totals& t = inv.totals;
    Cents packaging = 0;
    Wide nabSum = 0, velSum = 0;
    for (const PostLine& l : ls) {
      if (mode == Mode::Entry) packaging += times(l.packaging, l.qty);
      nabSum += Wide(l.nabvr) * lines::scaled4(l.qty);
      velSum += Wide(l.velvr) * lines::scaled4(l.qty);
    }
    const Cents payments = mode == Mode::Entry ? paid : 0;
    core::RowFields r = {{"RABAT", money(t.iznRab)},
                         {"UK_IZNOS", money(t.total)},
                         {"PLACENO", money(payments)},
                         {"RAZLIKA", money(t.total - payments)},
                         {"POREZ", money(inv.bookKind() == 0 ? t.porez : 0)},
                         {"NABVR", money(divRound(nabSum, 10000))},
                         {"VELVR", money(divRound(velSum, 10000))}};
    if (mode == Mode::Entry) r.emplace_back("AMBALAZA", money(packaging));
    return r;
  }

  tb::WorkArea& header() { return *areaOf(headerTable().alias()); }

  // The stored header's payments (0 for a new one).
  Cents storedPaid() {
    return documents::seekHeader(invoiceKind(), header(), inv.number) ? lines::cents(header().get("PLACENO").num()) : 0;
  }

  // The header record of the number (appended when missing); the old date in `oldDate`.
  bool writeHeader(DayNumber& oldDate) {
    return documents::storeHeader(invoiceKind(), header(), inv.number, headerFields(), &oldDate);
  }

  // The header's fields as the stored header (or none) takes them.
  core::RowFields headerFields() {
    const bool fresh = !documents::seekHeader(invoiceKind(), header(), inv.number);
    const Cents paid = fresh ? 0 : lines::cents(header().get("PLACENO").num());
    core::RowFields f = {{"BR_FAK", Value::number(inv.number)}};
    if (const tb::WorkArea* p = partnerAlias.empty() ? nullptr : areaOf(partnerAlias))
      f.insert(f.end(), {{"SIF_STR", p->get("SIFRA1")}, {"NAZ_STR", p->get("PODUZECE")}});
    else if (fresh)
      f.emplace_back("SIF_STR", text(inv.partnerCode));
    f.insert(f.end(), {{"RABAT2", Value::number(inv.ukRab)},      {"VRSTA", text(inv.vrsta)},
                       {"DAT_FAK", Value::date(inv.datFak)},      {"VRI_FAK", text(inv.vriFak)},
                       {"NAC_PLAC", text(inv.nacPlac)},           {"OPERATER", text(inv.operater)},
                       {"DAT_DVO", Value::date(inv.datFak + inv.netto)}, {"DOSTAV", text(inv.dostav)},
                       {"NARUD", text(inv.narud)},                {"BR_OTP", text(inv.brOtp)},
                       {"DAT_OTP", Value::date(inv.datOtp)},      {"SKTO_DN", Value::number(inv.sktoDn)},
                       {"SKTO_PP", Value::number(inv.sktoPp)},    {"NETTO", Value::number(inv.netto)}});
    const core::RowFields amounts = headerAmounts(paid);
    f.insert(f.end(), amounts.begin(), amounts.end());
    // Open ("P") in every case: a posting that could not complete is reopened and saved again.
    f.insert(f.end(), {{"VR3", text(inv.vr3)}, {"TEKST", Value::memo(inv.tekst)}, {"STATUS", text("P")}});
    for (int i = 0; i < 6; ++i) f.emplace_back("PODN" + std::to_string(i + 1), text(inv.podn[std::size_t(i)]));
    f.insert(f.end(), {{"R1_R2", text(inv.r1r2)}, {"SKL_VR", text(inv.vrskl)}, {"VRSTA2", text(inv.vr2)}});
    if (mode == Mode::TakeOver)
      f.insert(f.end(), {{"DOKVR", text(std::string(1, source.kind))}, {"BRDOK", Value::number(source.number)}});
    else
      f.insert(f.end(), {{"X3", text(inv.valuta)}, {"X4", Value::number(inv.tecaj * 1000)}});
    return f;
  }

  // The STATIST rows: one per line (the kit adds the key and the quantity).
  std::vector<documents::Document::Movement> journalLines() {
    std::vector<documents::Document::Movement> out;
    const std::string company = areaOf(partnerAlias)->get("PODUZECE").text();
    const bool takeOver = mode == Mode::TakeOver;
    const JournalPrice kind = journalPrice(inv.vrskl, takeOver);
    for (const PostLine& l : ls) {
      const Cents base = takeOver ? l.velvr : l.price;
      const Cents gross = withRate(base, l.porez);
      const Cents price = kind == JournalPrice::Retail ? gross : kind == JournalPrice::Purchase ? l.nabvr : base;
      documents::Document::Movement m{l.code, l.sklad, l.qty, {{"PODUZECE", text(company)}}};
      if (!takeOver) m.fields.emplace_back("AMBALAZA", money(l.packaging));
      m.fields.insert(m.fields.end(), {{"NAB_CIJ", money(l.nabvr)},
                                       {"VEL_CIJ", money(l.price)},
                                       {"MAL_CIJ", money(gross)},
                                       {"CIJENA", money(price)}});
      out.push_back(std::move(m));
    }
    return out;
  }

  // What the kit builds the archive rows from: the lines and the header's columns.
  documents::Document::ArchiveSource archive() {
    const tb::WorkArea& p = *areaOf(partnerAlias);
    documents::Document::ArchiveSource a;
    a.lines = ls;
    a.header = {{"SIF_STR", p.get("SIFRA1")}, {"SIF_STR2", p.get("SIFRA2")}, {"NAZ_STR", p.get("PODUZECE")},
                {"VRSTA", text(inv.vrsta)}};
    a.taxed = inv.bookKind() == 0;
    if (mode == Mode::Entry) {
      a.header.emplace_back("RABAT2", Value::number(inv.ukRab));
      a.beforeDiscounts = true;
    } else {
      a.compounded = inv.ukRab;
    }
    return a;
  }

  // What the kit builds the KIR row from.
  documents::Document::IssuedBookSource issuedBook(const lines::Breakdown& b) {
    const tb::WorkArea& p = *areaOf(partnerAlias);
    documents::Document::IssuedBookSource s;
    for (const char* f : {"SIFRA1", "PODUZECE", "MJESTO", "MAT_BR", "DRZAVA", "MAT_BR2"}) s.partner.emplace_back(f, p.get(f));
    s.due = inv.datFak + inv.netto;
    s.total = inv.totals.total;
    s.vat = inv.totals.porez;
    s.packaging = inv.totals.ambalaza;
    s.exemption = inv.vr3;
    s.kind2 = inv.vr2;
    s.documentKind = "F" + inv.vrskl;
    s.packagingColumns = mode == Mode::Entry;
    if (mode == Mode::Entry) {
      const std::string rr = trim(core::varText("R1_R2"));
      if (rr == "1" || rr == "2") s.r1r2 = rr;
    } else {
      s.r1r2 = core::varFlag("PONAPLATI") ? "2" : "1";
    }
    s.taxed = inv.bookKind() == 0;
    for (const lines::RateRow& rr : b.rows) s.rates.push_back({rr.rate, rr.base, rr.vat});
    return s;
  }

  // The trade-book amounts (and the discount's) of a retail invoice.
  std::vector<documents::Document::TradeEntry> trade() {
    const bool mirk = companyRule(CompanyRule::RetailAsTransfer);
    const std::string transfer = core::t852("STORNO - prijenos u veleprod.");
    const std::string sale = core::t852("Bezgotovinski rač.") + stationSetting("MAL_F_T");
    if (mode == Mode::TakeOver) return {{mirk ? transfer : sale, "NAB_IZN", -inv.totals.total}};
    if (mirk) return {{transfer, "NAB_IZN", -inv.totals.total}};
    Cents services = 0;
    for (const PostLine& l : ls)
      if (l.service) services += l.amount;
    const Cents goods = inv.totals.total - services;
    std::vector<documents::Document::TradeEntry> rows;
    if (core::varFlag("FAK_RAZD"))
      rows.push_back({sale, "PROD_IZN", goods});
    else
      rows.push_back({sale, "NAB_IZN", -goods});
    // The line and document discounts with VAT, each line at its own rate
    // (the document discount line by line, as the footer takes it).
    std::vector<money::DiscountedLine> discounted;
    for (const PostLine& l : ls) discounted.push_back({times(l.price, l.qty), l.rabat, l.porez});
    if (const Cents discount = money::discountsWithVat(discounted, inv.ukRab); discount != 0)
      rows.push_back({core::t852("RABAT na bezgot. računu"), "NAB_IZN", -discount});
    return rows;
  }

  PostingResult run() {
    core::SelectGuard keep;
    tb::WorkArea* lineArea = areaOf(inv.lineAlias);
    if (!lineArea) return failed(inv.lineAlias);
    ls = documents::readPostLines(*lineArea);
    // Every table is waited for as a lock is (Esc gives the wait up).
    core::RunOpens waiting;
    const std::optional<Failure> missing = openAll();
    // Without the header table nothing is stored: the save is not carried out.
    if (!areaOf(headerTable().alias())) return failed(headerTable().name);
    documents::lineValues(ls, inv.ukRab);
    // Every amount is checked against its field before the first write.
    const core::RowFields headerRow = headerAmounts(storedPaid());
    if (missing)
      if (const core::AmountCheck c = core::tooLarge(header(), headerRow)) return refused(*c);
    if (const core::AmountCheck c = documents::lineValuesTooLarge(*lineArea, ls)) return refused(*c);
    const DayNumber oldDate =
        documents::seekHeader(invoiceKind(), header(), inv.number) ? header().get("DAT_FAK").day() : 0;
    const DayNumber previous = oldDate ? oldDate : inv.datFak;
    const lines::Breakdown b = lines::computeBreakdown(*lineArea, lines::Discounts::LineAndDocument, inv.ukRab, 0);

    documents::Document d;
    d.headerAmounts = headerRow;
    d.kind = &invoiceKind();
    d.number = inv.number;
    d.date = inv.datFak;
    d.previousDate = previous;
    d.partnerFile = inv.partnerFile;
    d.partnerCode = inv.partnerCode;
    d.total = lines::toNumber(inv.totals.total);
    // A take-over of a delivery note takes its journal rows away: the invoice's rows replace them.
    std::unique_ptr<core::RowsStep> deliveryRows;
    if (mode == Mode::TakeOver && source.kind == 'O') {
      const long otp = source.number;
      deliveryRows = std::make_unique<core::RowsStep>(
          warehouse::journalTable(), [otp](tb::WorkArea& a, const core::DocKey&) {
            return trim(a.get("DOK").text()) == "OTP" && long(a.get("BR_DOK").num()) == otp;
          });
      deliveryRows->setName("OTP");
      d.ownSteps.push_back(deliveryRows.get());
    }
    if (missing) {
      // The header alone goes under the journal, and the run stops there as
      // cut off: the next open of the company or the invoice books it.
      d.cutOffAt = missing->table;
    } else if (!(mode == Mode::TakeOver && source.kind == 'I')) {
      d.lines = journalLines();
      d.archive = archive();
    }
    if (!missing) d.issuedBook = issuedBook(b);
    if (retail()) {
      d.trade = trade();
      d.shop = inv.mbrprod;
      d.tradeDescriptions = invoiceTradeDescriptions();
    }
    // A take-over's posting takes the note's rows away, and so does a save of
    // an invoice that has a header; a first save only writes, so the rows of
    // an earlier invoice of the number, stornoed, stay.
    d.replacesEarlier = mode == Mode::TakeOver || oldDate != 0;
    d.context = {mode == Mode::TakeOver ? "T" : "E", std::string(1, source.kind), std::to_string(source.number),
                 inv.partnerFile, inv.partnerCode, inv.mbrprod, inv.lineAlias};
    if (!missing)
      if (const core::AmountCheck c = documents::checkAmounts(d)) return refused(*c);

    // The save's own writes (the lines' values, the header, the station's
    // VAT breakdown) go under the journal, after its first records: a run
    // cut off anywhere is one the next open finds.
    // Cut off at an open, the header was reckoned without what could not be
    // had (a card's prices, the partner): the run that finishes it writes it
    // again under its own name.
    core::InPlaceStep headerStep(headerTable().name, missing ? "open" : "save", {}, [&] {
      if (!documents::writeLineValues(*lineArea, ls)) throw core::StepStopped{inv.lineAlias};
      DayNumber stored = 0;
      if (!writeHeader(stored)) throw core::StepStopped{headerTable().name};
      if (!lines::writePorez2(b)) throw core::StepStopped{"POREZ2"};
    });
    d.headerSteps.push_back(&headerStep);
    d.headerRow = headerFields();
    // A table given up after the header is stored leaves a cut-off run, never
    // a header out of the books without a word.
    d.storeHeaderAnyway = true;
    const core::PostingOutcome o = documents::post(d);
    result.finishedCutOff = o.finishedCutOff;
    if (o.tooLarge) return refused(*o.tooLarge);
    result.written = o.written;
    if (!o.complete) return failed(o.busy ? headerTable().name : o.failedTable);
    result.complete = true;
    return result;
  }
};

}  // namespace

namespace {
bool g_finishing = false;  // a cut-off posting is being finished

// A journal of invoice `number` that cannot be read whole (empty, torn
// before its first record: a full disk): the run's key and context are
// lost, so the books tell. Without a header nothing was written (the header
// is a save's first write) and the journal goes. With one, the run may have
// stored the header and stopped: when every book holds the invoice's rows
// at the header's total, the books are whole and the journal goes;
// otherwise the invoice is named, its journal kept, and saving it again
// (which books it from its header and lines) finishes it.
std::string unreadableRun(int number, const std::string& name) {
  core::SelectGuard keep;
  OpenedHere opened;
  if (!opened.ensure(headerTable(), openWait())) return {};
  tb::WorkArea& h = *areaOf(headerTable().alias());
  if (!documents::seekHeader(invoiceKind(), h, number)) {
    core::PostingJournal::discard("DBFVAR", name);
    return {};
  }
  const Cents total = lines::cents(h.get("UK_IZNOS").num());
  const DayNumber date = h.get("DAT_FAK").day();
  const auto rowsOf = [&](const CompanyTable& t, const std::function<bool(tb::WorkArea&)>& mine,
                          std::vector<Cents>* amounts, const char* field) {
    if (!opened.ensure(t, openWait())) return -1;
    tb::WorkArea& a = *areaOf(t.alias());
    const int order = a.order();
    (void)a.setOrder(0);
    int n = 0;
    for (tb::Status st = a.goTop(); st.isOk() && !a.eof(); st = a.skip(1))
      if (!a.isDeleted() && mine(a)) {
        ++n;
        if (amounts) amounts->push_back(lines::cents(a.get(field).num()));
      }
    (void)a.setOrder(order);
    return n;
  };
  // A number field or a character one, as each table keeps it.
  const auto numberIn = [](const Value& v) { return v.isNumber() ? long(v.num()) : std::atol(trim(v.text()).c_str()); };
  const auto ofKey = [&](tb::WorkArea& a) {
    return trim(a.get("DOK").text()) == "FAK" && numberIn(a.get("BR_DOK")) == number &&
           (!a.get("DATUM").isDate() || platform::dates::toYmd(a.get("DATUM").day()).year ==
                                            platform::dates::toYmd(date).year);
  };
  std::vector<Cents> ledger, book;
  const int moved = rowsOf(journalTable(), ofKey, nullptr, "");
  const int owed = rowsOf(ledgerTable(), ofKey, &ledger, "KUPAC");
  const int booked = rowsOf(
      bookTable(), [&](tb::WorkArea& a) { return numberIn(a.get("BR_IFA")) == number; }, &book,
      "UK_IZNOS");
  const bool whole = moved > 0 && owed == 1 && booked == 1 && ledger[0] == total && book[0] == total;
  if (whole) {
    core::PostingJournal::discard("DBFVAR", name);
    return {};
  }
  return core::t852("Knjiženje fakture ") + std::to_string(number) +
         core::t852(" nije dovršeno - otvorite je i snimite ponovo.");
}
}

namespace {

// The mark's text: the partner file, code and point of sale the header does not keep.
std::string editingMark(const Invoice& inv) { return inv.partnerFile + "|" + inv.partnerCode + "|" + inv.mbrprod; }

// An editing cut off: the invoice saved again from its header and its line
// table as they are, as leaving the line editor saves it (the editor moved
// the cards with each line already). Left alone while a station edits it
// (the line table is that station's).
std::string finishCutEditing(int number, const std::string& mark) {
  core::SelectGuard keep;
  OpenedHere opened;
  if (!opened.ensure(headerTable(), openWait())) return {};
  tb::WorkArea& h = *areaOf(headerTable().alias());
  if (!documents::seekHeader(invoiceKind(), h, number)) return {};
  Invoice inv;
  inv.number = number;
  FAK_REV(inv);
  inv.existing = true;
  const std::size_t a = mark.find('|'), b = a == std::string::npos ? a : mark.find('|', a + 1);
  if (b == std::string::npos) return {};
  inv.partnerFile = mark.substr(0, a);
  inv.partnerCode = mark.substr(a + 1, b - a - 1);
  inv.mbrprod = mark.substr(b + 1);
  inv.lineAlias = core::upper(lineTableName(number));
  // Open here or elsewhere, the line table is an editing's: left to it.
  if (areaOf(inv.lineAlias) || !core::ensureOpen(CompanyTable{inv.lineAlias, {}}, true, 0)) return {};
  struct CloseLines {
    std::string alias;
    ~CloseLines() { closeTable(alias); }
  } closeLines{inv.lineAlias};
  const std::optional<Totals> t = footerTotals(inv.lineAlias, inv.ukRab, inv.sktoPp);
  const std::string what = core::t852("fakture ") + std::to_string(number);
  if (t) {
    inv.totals = *t;
    if (postInvoice(inv).complete) return core::finishedMessage(what);
  }
  return core::t852("Knjiženje fakture ") + std::to_string(number) +
         core::t852(" nije dovršeno - otvorite je i snimite ponovo.");
}
}  // namespace

bool holdEditing(const Invoice& inv, std::string* why) {
  const std::string name = core::DocKey{"FAK", inv.number, 0}.fileName();
  if (core::PostingJournal::hold("DBFVAR", name, std::string(kEditingMark), editingMark(inv))) return true;
  if (why)
    *why = core::t852("Datoteka ") + name + core::t852(".JRN se ne može zapisati - faktura nije otvorena za izmjene.");
  return false;
}

namespace {
std::string finishCutOffRun(int number);
}

std::string finishCutOffPosting(int number) {
  if (g_finishing) return {};
  struct Finishing {
    Finishing() { g_finishing = true; }
    ~Finishing() { g_finishing = false; }
  } finishing;
  std::string said = finishCutOffRun(number);
  // A run finished (or found whole) consumes the mark; one left means the
  // editing after the last save was cut off.
  const std::string name = core::DocKey{"FAK", number, 0}.fileName();
  if (core::PostingJournal::leftBehind("DBFVAR", name) || core::PostingJournal::unreadable("DBFVAR", name)) return said;
  if (const std::optional<std::string> mark = core::PostingJournal::heldIn("DBFVAR", name, std::string(kEditingMark))) {
    const std::string again = finishCutEditing(number, *mark);
    if (!again.empty()) said = again;
  }
  return said;
}

namespace {
std::string finishCutOffRun(int number) {
  const std::string name = core::DocKey{"FAK", number, 0}.fileName();
  const bool unreadable = core::PostingJournal::unreadable("DBFVAR", name);
  if (!unreadable && !core::PostingJournal::leftBehind("DBFVAR", name)) return {};
  const auto records = core::PostingJournal::peek("DBFVAR", name);
  const auto key = std::find_if(records.begin(), records.end(),
                                [](const std::vector<std::string>& r) { return !r.empty() && r[0] == "KEY"; });
  const std::string what = core::t852("fakture ") + std::to_string(number);
  if (key == records.end()) return unreadableRun(number, name);
  const std::vector<std::string>& k = *key;
  if (k.size() > 1 && k[1] == "S.F") {
    core::setVar("M_BR_FAK", Value::number(number));
    core::runRoutine("FAK_STOR_DOV");
    return core::PostingJournal::leftBehind("DBFVAR", name) ? std::string() : core::finishedMessage(what);
  }
  core::SelectGuard keep;
  OpenedHere opened;
  if (k.size() > 5 && k[4] == kCashDiscountRun) {
    // A cash-discount confirmation: confirmed again, on the partner file it ran with.
    core::setVar("M_BR_FAK", Value::number(number));
    core::setVarText("M_SKTO_ADR", k[5]);
    core::runRoutine("FAK_SKTO_DOV");
    return core::PostingJournal::leftBehind("DBFVAR", name) ? std::string() : core::finishedMessage(what);
  }
  if (k.size() < 11) return {};
  if (!opened.ensure(headerTable(), openWait())) return {};
  // A run cut off before its header reached the table: the header from the journal.
  if (!documents::restoreHeader(invoiceKind(), *areaOf(headerTable().alias()), number, name)) {
    // Without a header and the journal's copy of it, the run wrote nothing
    // (the header is a save's first write).
    if (!documents::seekHeader(invoiceKind(), *areaOf(headerTable().alias()), number))
      core::PostingJournal::discard("DBFVAR", name);
    return {};
  }
  Invoice inv;
  inv.number = number;
  FAK_REV(inv);
  inv.existing = true;
  inv.partnerFile = k[7];
  inv.partnerCode = k[8];
  inv.mbrprod = k[9];
  inv.lineAlias = core::upper(lineTableName(number));
  const CompanyTable lines{inv.lineAlias, {}};
  if (!opened.ensure(lines, openWait())) return {};
  const std::optional<Totals> t = footerTotals(inv.lineAlias, inv.ukRab, inv.sktoPp);
  if (!t) return {};
  inv.totals = *t;
  const PostingResult r = k[4] == "T" ? FAK_POH3(inv, TakeOverSource{k[5].empty() ? 'O' : k[5][0], std::atoi(k[6].c_str())})
                                      : FAK_POH(inv);
  return r.complete ? core::finishedMessage(what) : std::string();
}
}  // namespace

void registerInvoiceResume() {
  core::registerCutOffResume("FAK_", "", [](std::string_view, const std::string& name) {
    const long n = core::journalNumber(name, "FAK_");
    if (n <= 0) return core::ResumeOutcome{};
    core::ResumeOutcome o{core::documentWhat(invoiceKind().genitive, n), {}};
    const std::string said = finishCutOffPosting(int(n));
    // Said when it stays: what to do (a run found but not finished says so).
    if (said != core::finishedMessage(o.what)) o.todo = said;
    return o;
  });
}

PostingResult FAK_POH(Invoice& inv) {
  // A cut-off run of the same number is finished first, on its own data.
  if (!g_finishing && core::PostingJournal::leftBehind("DBFVAR", core::DocKey{"FAK", inv.number, 0}.fileName()))
    (void)finishCutOffPosting(inv.number);
  Poster p{inv, Mode::Entry, {}, {}, {}, {}, {}};
  return p.run();
}

PostingResult FAK_POH3(Invoice& inv, const TakeOverSource& source) {
  if (!g_finishing && core::PostingJournal::leftBehind("DBFVAR", core::DocKey{"FAK", inv.number, 0}.fileName()))
    (void)finishCutOffPosting(inv.number);
  inv.existing = true;
  Poster p{inv, Mode::TakeOver, source, {}, {}, {}, {}};
  return p.run();
}

PostingResult postInvoice(Invoice& inv) {
  return inv.takenFrom && inv.takenFrom->kind != 'P' ? FAK_POH3(inv, *inv.takenFrom) : FAK_POH(inv);
}

}  // namespace zolt::invoices
