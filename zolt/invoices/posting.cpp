// posting.cpp - FAK_POH, FAK_POH3 and the removal of an invoice's rows.
#include "zolt/invoices/posting.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "zolt/core/modules.h"
#include "zolt/core/money.h"
#include "zolt/core/net.h"
#include "zolt/core/util.h"
#include "zolt/invoices/company_rules.h"
#include "zolt/invoices/tables.h"
#include "zolt/invoices/entry.h"
#include "zolt/invoices/footer.h"
#include "zolt/partners/common.h"
#include "zolt/partners/lines/editor.h"
#include "zolt/partners/lines/totals.h"
#include "zolt/warehouse/levelling.h"
#include "zolt/warehouse/support.h"
#include "zolt/warehouse/posting_steps.h"
#include "zolt/partners/ledger_step.h"
#include "zolt/partners/documents/posted_lines.h"
#include "zolt/partners/documents/amounts.h"
#include "zolt/partners/documents/posting.h"
#include "zolt/vat/book_rows.h"
#include "zolt/vat/books.h"
#include "zolt/core/posting_steps.h"
#include <memory>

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

std::string rightAligned(int n, std::size_t width) {
  std::string s = std::to_string(n);
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

using documents::PostLine;

struct Failure {
  std::string table;
};

std::vector<PostLine> readLines(tb::WorkArea& t) { return documents::readPostLines(t); }

bool select(std::string_view alias) { return tb::workAreas().select(alias).isOk(); }

// Appends a locked blank row to the table of `alias`; false when given up.
bool append(std::string_view alias) { return select(alias) && core::ADD_REC(); }
bool lock(std::string_view alias) { return select(alias) && core::REC_LOCK(); }

using documents::writeOut;

void put(tb::WorkArea& a, std::string_view field, const Value& v) {
  if (a.fieldIndex(field) >= 0) (void)a.replace(field, v);
}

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

std::unique_ptr<core::RowsStep> invoiceArchiveStep() {
  const documents::DocumentKind& fak = invoiceKind();
  return std::make_unique<core::RowsStep>(archiveTable(), documents::archiveMatcher(fak), documents::archiveFinder(fak));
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
  std::string num;
  PostingResult result;

  bool retail() const { return inv.vrskl == "M"; }

  PostingResult failed(const std::string& table) {
    result.complete = false;
    result.failedTable = table;
    return result;
  }

  PostingResult refused(const core::TooLarge& t) {
    result.tooLarge = documents::tooLargeMessage(*documents::findKind("FAK"), t);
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

  // The live header record of the number made current; false when there is none.
  bool findHeader() {
    tb::WorkArea& h = *areaOf(headerTable().alias());
    (void)h.setOrder(1);
    (void)h.seek(text(rightAligned(inv.number, 8)));
    bool fresh = !h.found();
    while (!fresh && h.isDeleted()) {
      (void)h.skip(1);
      fresh = h.eof() || int(h.get("BR_FAK").num()) != inv.number;
    }
    return !fresh;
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

  // The stored header's payments (0 for a new one).
  Cents storedPaid() {
    return findHeader() ? lines::cents(areaOf(headerTable().alias())->get("PLACENO").num()) : 0;
  }

  // The header record of the number (appended when missing); the old date in `oldDate`.
  bool writeHeader(DayNumber& oldDate, bool complete) {
    tb::WorkArea& h = *areaOf(headerTable().alias());
    const bool fresh = !findHeader();
    oldDate = fresh ? 0 : h.get("DAT_FAK").day();
    const Cents paid = fresh ? 0 : lines::cents(h.get("PLACENO").num());
    if (fresh ? !append(headerTable().alias()) : !lock(headerTable().alias())) return false;
    put(h, "BR_FAK", Value::number(inv.number));
    if (const tb::WorkArea* p = partnerAlias.empty() ? nullptr : areaOf(partnerAlias)) {
      put(h, "SIF_STR", p->get("SIFRA1"));
      put(h, "NAZ_STR", p->get("PODUZECE"));
    } else if (fresh) {
      put(h, "SIF_STR", text(inv.partnerCode));
    }
    put(h, "RABAT2", Value::number(inv.ukRab));
    put(h, "VRSTA", text(inv.vrsta));
    put(h, "DAT_FAK", Value::date(inv.datFak));
    put(h, "VRI_FAK", text(inv.vriFak));
    put(h, "NAC_PLAC", text(inv.nacPlac));
    put(h, "OPERATER", text(inv.operater));
    put(h, "DAT_DVO", Value::date(inv.datFak + inv.netto));
    put(h, "DOSTAV", text(inv.dostav));
    put(h, "NARUD", text(inv.narud));
    put(h, "BR_OTP", text(inv.brOtp));
    put(h, "DAT_OTP", Value::date(inv.datOtp));
    put(h, "SKTO_DN", Value::number(inv.sktoDn));
    put(h, "SKTO_PP", Value::number(inv.sktoPp));
    put(h, "NETTO", Value::number(inv.netto));
    for (const auto& [field, v] : headerAmounts(paid)) put(h, field, v);
    put(h, "VR3", text(inv.vr3));
    put(h, "TEKST", Value::memo(inv.tekst));
    // Open ("P") in every case: a posting that could not complete is reopened and saved again.
    put(h, "STATUS", text("P"));
    for (int i = 0; i < 6; ++i) put(h, "PODN" + std::to_string(i + 1), text(inv.podn[std::size_t(i)]));
    put(h, "R1_R2", text(inv.r1r2));
    put(h, "SKL_VR", text(inv.vrskl));
    put(h, "VRSTA2", text(inv.vr2));
    if (mode == Mode::TakeOver) {
      put(h, "DOKVR", text(std::string(1, source.kind)));
      put(h, "BRDOK", Value::number(source.number));
    }
    if (mode == Mode::Entry) {
      put(h, "X3", text(inv.valuta));
      put(h, "X4", Value::number(inv.tecaj * 1000));
    }
    (void)complete;
    (void)h.unlock();
    (void)h.writeOut();
    return true;
  }

  // The line table gets NABVR, VELVR and MJ_JED.
  void writeLineValues() { documents::writeLineValues(*areaOf(inv.lineAlias), ls); }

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

  // The FAKT_ARH rows: one per line.
  std::vector<core::RowFields> archiveRows() {
    std::vector<core::RowFields> rows;
    const tb::WorkArea& p = *areaOf(partnerAlias);
    const bool taxed = inv.bookKind() == 0;
    for (const PostLine& l : ls) {
      core::RowFields r = {{"BR_FAK", Value::number(inv.number)},
                           {"SIF_STR", p.get("SIFRA1")},
                           {"SIF_STR2", p.get("SIFRA2")},
                           {"NAZ_STR", p.get("PODUZECE")},
                           {"SIF_PRO1", text(l.code)},
                           {"NAZIV1", text(l.name)},
                           {"USLUGA", Value::logical(l.service)},
                           {"KOLICINA", Value::number(l.qty)},
                           {"CIJENA", money(l.price)},
                           {"POREZ", Value::number(taxed ? l.porez : 0)},
                           {"VRSTA", text(inv.vrsta)},
                           {"DAT_FAK", Value::date(inv.datFak)},
                           {"NABVR", money(l.nabvr)},
                           {"VELVR", money(l.velvr)},
                           {"GRPR", text(l.onCard ? l.group : std::string(10, ' '))},
                           {"SKLAD", text(l.sklad)}};
      if (mode == Mode::Entry) {
        r.insert(r.end(), {{"AMBALAZA", money(l.packaging)},
                           {"RABAT", Value::number(l.rabat)},
                           {"RABAT2", Value::number(inv.ukRab)},
                           {"IZNOS", money(times(l.price, l.qty))}});
      } else {
        // The line and document discounts compound: 10 % and 5 % are 14.5 %.
        r.insert(r.end(), {{"RABAT", Value::number((1 - (1 - l.rabat / 100) * (1 - inv.ukRab / 100)) * 100)},
                           {"IZNOS", money(l.amount)}});
      }
      rows.push_back(std::move(r));
    }
    return rows;
  }

  // The KIR row of the invoice.
  core::RowFields bookRow(const lines::Breakdown& b) {
    const tb::WorkArea& p = *areaOf(partnerAlias);
    const Totals& t = inv.totals;
    core::RowFields r = {
        {"BR_IFA", text(num)},
        {"DATUM", Value::date(inv.datFak)},
        {"VALUTA", Value::date(inv.datFak + inv.netto)},
        {"ADR", text(trim(inv.partnerFile))},
        {"SIF_KUP", p.get("SIFRA1")},
        {"KUPAC", text(trim(p.get("PODUZECE").text()) + ", " + trim(p.get("MJESTO").text()))},
        {"MB_KUPAC", p.get("MAT_BR")},
        {"PDV_BROJ", text(trim(p.get("DRZAVA").text()) + trim(p.get("MAT_BR2").text()))},
        {"UK_IZNOS", money(t.total)},
        {"NEOP_VR", text(inv.vr3)},
        {"VRSTA", text(inv.vr2)},
        {"VRST_DOK", text("F" + inv.vrskl)}};
    if (mode == Mode::Entry) {
      const std::string rr = trim(core::varText("R1_R2"));
      if (rr == "1" || rr == "2") r.emplace_back("R1_R2", text(rr));
      r.emplace_back("NPOR_UK", money(t.ambalaza));
    } else {
      r.emplace_back("R1_R2", text(core::varFlag("PONAPLATI") ? "2" : "1"));
    }
    // The rate columns from the one rate map; a book kind without VAT writes
    // its amount as not taxable instead.
    std::vector<vat::RateAmount> rates;
    if (inv.bookKind() == 0) {
      for (const lines::RateRow& rr : b.rows) rates.push_back({rr.rate, rr.base, rr.vat});
      r.emplace_back("NEOPOREZIV", money(0));
    } else {
      // The packaging fee is booked once: in NPOR_UK where the row holds it.
      r.emplace_back("NEOPOREZIV", money(t.total - t.porez - (mode == Mode::Entry ? t.ambalaza : 0)));
      r.emplace_back("NPOR_OST", money(0));
    }
    r.emplace_back("NPOR_TUZ", money(0));
    if (mode == Mode::Entry && inv.bookKind() == 0) r.emplace_back("NPOR_IZV", money(0));
    for (const auto& [field, amount] : vat::rateColumnAmounts(vat::issuedBook(), rates))
      if (mode == Mode::Entry || field != vat::issuedBook().zeroBase) r.emplace_back(field, money(amount));
    return r;
  }

  // The trade-book rows (and the discount row) of a retail invoice; RB is
  // given by the step under the table's lock.
  std::vector<core::RowFields> tradeRows() {
    std::vector<core::RowFields> rows;
    const bool mirk = companyRule(CompanyRule::RetailAsTransfer);
    const std::string mft = stationSetting("MAL_F_T");
    Cents services = 0;
    for (const PostLine& l : ls)
      if (l.service) services += l.amount;
    const Cents goods = inv.totals.total - services;
    const auto row = [&](const std::string& opis, const char* field, Cents amount) {
      rows.push_back({{"BR_PROD", text(inv.mbrprod)},
                      {"DATUM", Value::date(inv.datFak)},
                      {"BR_DOK", text(num)},
                      {"OPIS", text(opis)},
                      {field, money(amount)}});
    };
    if (mode == Mode::TakeOver) {
      row(mirk ? core::t852("STORNO - prijenos u veleprod.") : core::t852("Bezgotovinski rač.") + mft, "NAB_IZN",
          -inv.totals.total);
    } else if (mirk) {
      row(core::t852("STORNO - prijenos u veleprod."), "NAB_IZN", -inv.totals.total);
    } else {
      if (core::varFlag("FAK_RAZD"))
        row(core::t852("Bezgotovinski rač.") + mft, "PROD_IZN", goods);
      else
        row(core::t852("Bezgotovinski rač.") + mft, "NAB_IZN", -goods);
      // The line and document discounts with VAT, each line at its own rate
      // (the document discount line by line, as the footer takes it).
      std::map<std::int64_t, Cents> perRate;  // rate -> discounts
      for (const PostLine& l : ls) {
        const Cents g = times(l.price, l.qty);
        const Cents d = lines::percentOf(g, l.rabat);
        perRate[lines::scaled4(l.porez)] += d + lines::percentOf(g - d, inv.ukRab);
      }
      Cents discount = 0;
      for (const auto& [rate4, disc] : perRate) discount += divRound(Wide(disc) * (1000000 + rate4), 1000000);
      if (discount != 0) row(core::t852("RABAT na bezgot. računu"), "NAB_IZN", -discount);
    }
    return rows;
  }

  PostingResult run() {
    core::SelectGuard keep;
    num = numberText(inv.number);
    tb::WorkArea* lineArea = areaOf(inv.lineAlias);
    if (!lineArea) return failed(inv.lineAlias);
    ls = readLines(*lineArea);
    const std::optional<Failure> missing = openAll();
    // The header is stored open even when a book cannot be had, so the
    // invoice can be reopened by its number and saved again.
    if (!areaOf(headerTable().alias())) return failed(headerTable().name);
    documents::lineValues(ls, inv.ukRab);
    // Every amount is checked against its field before the first write.
    const core::RowFields headerRow = headerAmounts(storedPaid());
    if (missing) {
      if (const core::AmountCheck c = core::tooLarge(*areaOf(headerTable().alias()), headerRow)) return refused(*c);
      DayNumber ignored = 0;
      (void)writeHeader(ignored, false);
      return failed(missing->table);
    }
    const DayNumber oldDate = findHeader() ? areaOf(headerTable().alias())->get("DAT_FAK").day() : 0;
    const DayNumber previous = oldDate ? oldDate : inv.datFak;
    const lines::Breakdown b = lines::computeBreakdown(*lineArea, lines::Discounts::LineAndDocument, inv.ukRab, 0);

    documents::Document d;
    d.headerAmounts = headerRow;
    d.kind = documents::findKind("FAK");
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
    if (!(mode == Mode::TakeOver && source.kind == 'I')) {
      d.lines = journalLines();
      d.archiveRows = archiveRows();
    }
    vat::DocumentRowStep book(vat::issuedBook());
    book.setRow(bookRow(b), previous);
    d.ownSteps.push_back(&book);
    if (retail()) {
      d.tradeRows = tradeRows();
      d.tradeDescriptions = invoiceTradeDescriptions();
    }
    d.context = {mode == Mode::TakeOver ? "T" : "E", std::string(1, source.kind), std::to_string(source.number),
                 inv.partnerFile, inv.partnerCode, inv.mbrprod, inv.lineAlias};
    if (const core::AmountCheck c = documents::checkAmounts(d)) return refused(*c);

    writeLineValues();
    DayNumber stored = 0;
    if (!writeHeader(stored, true)) return failed(headerTable().name);
    if (!lines::writePorez2(b)) return failed("POREZ2");
    const core::PostingOutcome o = documents::post(d);
    result.finishedCutOff = o.finishedCutOff;
    if (o.tooLarge) return refused(*o.tooLarge);
    if (!o.complete) return failed(o.busy ? headerTable().name : o.failedTable);
    result.complete = true;
    return result;
  }
};

}  // namespace

namespace {
bool g_finishing = false;  // a cut-off posting is being finished
}

std::string finishCutOffPosting(int number) {
  if (g_finishing) return {};
  struct Finishing {
    Finishing() { g_finishing = true; }
    ~Finishing() { g_finishing = false; }
  } finishing;
  const std::string name = core::DocKey{"FAK", number, 0}.fileName();
  if (!core::PostingJournal::leftBehind("DBFVAR", name)) return {};
  const auto records = core::PostingJournal::peek("DBFVAR", name);
  const auto key = std::find_if(records.begin(), records.end(),
                                [](const std::vector<std::string>& r) { return !r.empty() && r[0] == "KEY"; });
  const std::string what = core::t852("fakture ") + std::to_string(number);
  if (key == records.end()) {
    // Cut off before its first record: nothing was written.
    core::PostingJournal::discard("DBFVAR", name);
    return {};
  }
  const std::vector<std::string>& k = *key;
  if (k.size() > 1 && k[1] == "S.F") {
    core::setVar("M_BR_FAK", Value::number(number));
    core::runRoutine("FAK_STOR_DOV");
    return core::PostingJournal::leftBehind("DBFVAR", name) ? std::string() : core::finishedMessage(what);
  }
  if (k.size() < 11) return {};
  core::SelectGuard keep;
  OpenedHere opened;
  if (!opened.ensure(headerTable(), openWait())) return {};
  tb::WorkArea& h = *areaOf(headerTable().alias());
  (void)h.setOrder(1);
  (void)h.seek(text(rightAligned(number, 8)));
  while (h.found() && !h.eof() && h.isDeleted()) (void)h.skip(1);
  if (!h.found() || h.eof() || int(h.get("BR_FAK").num()) != number) return {};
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

PostingResult FAK_POH(Invoice& inv) {
  // A cut-off run of the same number is finished first, on its own data.
  if (!g_finishing && core::PostingJournal::leftBehind("DBFVAR", core::DocKey{"FAK", inv.number, 0}.fileName()))
    (void)finishCutOffPosting(inv.number);
  Poster p{inv, Mode::Entry, {}, {}, {}, {}, {}, {}};
  return p.run();
}

PostingResult FAK_POH3(Invoice& inv, const TakeOverSource& source) {
  if (!g_finishing && core::PostingJournal::leftBehind("DBFVAR", core::DocKey{"FAK", inv.number, 0}.fileName()))
    (void)finishCutOffPosting(inv.number);
  inv.existing = true;
  Poster p{inv, Mode::TakeOver, source, {}, {}, {}, {}, {}};
  return p.run();
}

PostingResult postInvoice(Invoice& inv) {
  return inv.takenFrom && inv.takenFrom->kind != 'P' ? FAK_POH3(inv, *inv.takenFrom) : FAK_POH(inv);
}

}  // namespace zolt::invoices
