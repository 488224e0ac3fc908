// posting.cpp - FAK_POH, FAK_POH3 and the removal of an invoice's rows.
#include "zolt/invoices/posting.h"

#include <map>
#include <optional>
#include <set>
#include <vector>

#include "zolt/core/net.h"
#include "zolt/core/util.h"
#include "zolt/invoices/company_rules.h"
#include "zolt/invoices/tables.h"
#include "zolt/partners/common.h"
#include "zolt/partners/lines/editor.h"
#include "zolt/partners/lines/totals.h"
#include "zolt/warehouse/levelling.h"
#include "zolt/warehouse/support.h"

namespace zolt::invoices {

namespace lines = partners::lines;
using core::trim;
using platform::Value;

namespace {

double g_packWait = 3;

using Wide = __int128;

// n / d rounded half away from zero.
Cents divRound(Wide n, Wide d) {
  const bool neg = (n < 0) != (d < 0);
  Wide a = n < 0 ? -n : n;
  const Wide b = d < 0 ? -d : d;
  a = (a * 2 + b) / (b * 2);
  return Cents(neg ? -a : a);
}

// Per cent as hundredths of a per cent (the 5.2 fields).
Wide hundredths(double pct) { return Wide(lines::scaled4(pct) / 100); }

// ROUND(c × (1 + pct / 100), 2) in cents.
Cents withRate(Cents c, double pct) { return divRound(Wide(c) * (10000 + hundredths(pct)), 10000); }

// ROUND(price × quantity, 2): price in cents, quantity with four decimals.
Cents times(Cents price, double qty) { return divRound(Wide(price) * lines::scaled4(qty), 10000); }

Value money(Cents c) { return Value::number(lines::toNumber(c)); }
Value text(std::string_view s) { return Value::character(std::string(s)); }

std::string rightAligned(int n, std::size_t width) {
  std::string s = std::to_string(n);
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

// One live line of the line table, with the values posting computes.
struct PostLine {
  std::uint32_t recno = 0;
  std::string code, name, sklad, konto;
  double qty = 0, rabat = 0, porez = 0;
  Cents price = 0, amount = 0, packaging = 0;  // per unit for price and packaging
  bool service = false;
  Cents nabvr = 0, velvr = 0;  // per unit
  std::string unit, group = std::string(10, ' ');
  std::string cardAlias;  // empty: outside the stock file or no card
  bool onCard = false;
};

struct Failure {
  std::string table;
};

std::vector<PostLine> readLines(tb::WorkArea& t) {
  std::vector<PostLine> out;
  const int order = t.order();
  (void)t.setOrder(0);
  for (tb::Status s = t.goTop(); s.isOk() && !t.eof(); s = t.skip(1)) {
    if (t.isDeleted()) continue;
    PostLine l;
    l.recno = t.recno();
    l.code = t.get("SIF_PRO1").text();
    l.name = t.get("NAZIV1").text();
    l.qty = t.get("KOLICINA").num();
    l.price = lines::cents(t.get("CIJENA").num());
    l.rabat = t.get("RABAT").num();
    l.porez = t.get("POREZ").num();
    l.amount = lines::cents(t.get("IZNOS").num());
    l.packaging = lines::cents(t.get("AMBALAZA").num());
    l.sklad = t.get("SKLAD").text();
    l.konto = t.get("KONTO").text();
    l.service = t.get("USLUGA").flag();
    out.push_back(std::move(l));
  }
  (void)t.setOrder(order);
  return out;
}

// The unit price after line and document discount, rounded to the cent.
Cents netPrice(Cents price, double rabat, double ukRab) {
  return divRound(Wide(price) * (10000 - hundredths(rabat)) * (10000 - hundredths(ukRab)), Wide(100000000));
}

// The cards every line names are found and opened before anything is written.
std::optional<Failure> prepareCards(std::vector<PostLine>& ls, OpenedHere& opened) {
  std::map<std::string, std::string> aliasOfName;  // warehouse name -> card table alias
  for (PostLine& l : ls) {
    const std::string name = trim(l.sklad);
    if (name.empty() || name == lines::kOutsideStock) continue;
    auto it = aliasOfName.find(name);
    if (it == aliasOfName.end()) {
      const std::optional<warehouse::Warehouse> w = warehouse::findWarehouse(name);
      if (!w) return Failure{"SKL_ID (" + name + ")"};
      const CompanyTable tbl = cardsTable(w->table());
      if (!opened.ensure(tbl, openWait())) return Failure{w->table()};
      it = aliasOfName.emplace(name, tbl.alias()).first;
    }
    l.cardAlias = it->second;
  }
  return std::nullopt;
}

// NABVR, VELVR, MJ_JED and the group of every line from its card.
void lineValues(std::vector<PostLine>& ls, double ukRab) {
  for (PostLine& l : ls) {
    l.velvr = netPrice(l.price, l.rabat, ukRab);
    l.nabvr = l.velvr;
    l.unit.clear();
    l.group = std::string(10, ' ');
    l.onCard = false;
    if (l.cardAlias.empty()) continue;
    tb::WorkArea* cards = areaOf(l.cardAlias);
    if (!cards || !warehouse::seekCode(*cards, trim(l.code)) || cards->isDeleted()) continue;
    l.onCard = true;
    l.nabvr = lines::cents(cards->get("NAB_CIJ2").num());
    l.unit = cards->get("MJ_JED").text();
    l.group = cards->get("GR_PR").text();
  }
}

bool select(std::string_view alias) { return tb::workAreas().select(alias).isOk(); }

// Appends a locked blank row to the table of `alias`; false when given up.
bool append(std::string_view alias) { return select(alias) && core::ADD_REC(); }
bool lock(std::string_view alias) { return select(alias) && core::REC_LOCK(); }
void unlock(std::string_view alias) {
  if (tb::WorkArea* a = areaOf(alias)) (void)a->unlock();
}

// Hands what the area holds back (exclusive appends, cached index pages) to
// the system without forcing it to the disk: only the header, the journal
// and the archive are committed.
void writeOut(tb::WorkArea& a) {
  (void)a.unlock();
  if (a.table().shared()) return;
  (void)a.table().writePending();
  (void)a.table().writeHeader();
  for (int i = 0; i < a.indexCount(); ++i) (void)a.index(i).flush();
}

void put(tb::WorkArea& a, std::string_view field, const Value& v) {
  if (a.fieldIndex(field) >= 0) (void)a.replace(field, v);
}

// The book row of `number` in the year of `date` (rows marked deleted skipped); 0 when none.
std::uint32_t findBookRow(tb::WorkArea& kir, int number, DayNumber date) {
  const std::string key = numberText(number);
  const int year = platform::dates::toYmd(date).year;
  (void)kir.setOrder(1);
  for (tb::Status s = kir.seek(text(key)); s.isOk() && !kir.eof(); s = kir.skip(1)) {
    const std::string br = trim(kir.get("BR_IFA").text());
    if (br.rfind(key, 0) != 0) break;
    if (br != key || kir.isDeleted()) continue;
    if (platform::dates::toYmd(kir.get("DATUM").day()).year == year) return kir.recno();
  }
  return 0;
}

// The partner record of `code` in the partner table of `alias`.
bool seekPartner(tb::WorkArea& p, std::string_view code) {
  (void)p.setOrder(1);
  (void)p.seek(text(partners::padded(code, 8)));
  return p.found() && !p.isDeleted();
}

bool isTradeRowOf(tb::WorkArea& t, const std::string& number) {
  static const char* const kinds[] = {"MALOPRODAJNI bezg. račun", "STORNO - prijenos u veleprod.",
                                      "Bezgotovinski rač.", "RABAT na bezgot. računu"};
  const std::string opis = trim(t.get("OPIS").text());
  if (trim(t.get("BR_DOK").text()) != number) return false;
  for (const char* k : kinds)
    if (opis.rfind(core::t852(k), 0) == 0) return true;
  return false;
}

// Marks deleted the rows `match` picks among those `walk` visits; false when a lock was given up.
template <class Walk>
bool markRows(std::string_view alias, Walk walk, bool& any) {
  tb::WorkArea* a = areaOf(alias);
  if (!a) return false;
  std::vector<std::uint32_t> rows;
  walk(*a, rows);
  for (std::uint32_t r : rows) {
    (void)a->goTo(r);
    if (!lock(alias)) return false;
    (void)a->remove();
    (void)a->unlock();
    any = true;
  }
  return true;
}

}  // namespace

void setPackWait(double seconds) { g_packWait = seconds; }
double packWait() { return g_packWait; }

JournalPrice journalPrice(std::string_view vrskl, bool takeOver) {
  const std::string kind = core::trim(vrskl);
  if (kind == "M") return JournalPrice::Retail;
  if (kind == "A" || (kind == "V" && !takeOver && companyRule(CompanyRule::JournalAtPurchase)))
    return JournalPrice::Purchase;
  return JournalPrice::Selling;
}

RemovalResult removeInvoiceRows(int number, DayNumber date, const RemovalScope& scope) {
  core::SelectGuard keep;
  RemovalResult r;
  OpenedHere opened;
  const std::string num = numberText(number);
  const auto fail = [&](const std::string& t) {
    r.failedTable = t;
    return r;
  };

  if (scope.journal) {
    if (!opened.ensure(journalTable(), openWait())) return fail(journalTable().name);
    bool any = false;
    const bool ok = markRows(
        journalTable().alias(),
        [&](tb::WorkArea& a, std::vector<std::uint32_t>& rows) {
          (void)a.setOrder(2);
          for (tb::Status s = a.seek(text("FAK" + rightAligned(number, 8))); s.isOk() && !a.eof(); s = a.skip(1)) {
            if (a.get("DOK").text() != "FAK" || int(a.get("BR_DOK").num()) != number) break;
            if (!a.isDeleted()) rows.push_back(a.recno());
          }
        },
        any);
    if (!ok) return fail(journalTable().name);
    if (any && !packTable(journalTable(), g_packWait, scope.keepExclusive)) return fail(journalTable().name);
  }

  if (scope.archive) {
    if (!opened.ensure(archiveTable(), openWait())) return fail(archiveTable().name);
    bool any = false;
    const bool ok = markRows(
        archiveTable().alias(),
        [&](tb::WorkArea& a, std::vector<std::uint32_t>& rows) {
          (void)a.setOrder(3);
          for (tb::Status s = a.seek(Value::number(number)); s.isOk() && !a.eof(); s = a.skip(1)) {
            if (int(a.get("BR_FAK").num()) != number) break;
            if (!a.isDeleted()) rows.push_back(a.recno());
          }
        },
        any);
    if (!ok) return fail(archiveTable().name);
    if (any && !packTable(archiveTable(), g_packWait, scope.keepExclusive)) return fail(archiveTable().name);
  }

  if (scope.ledger) {
    if (!opened.ensure(ledgerTable(), openWait())) return fail(ledgerTable().name);
    tb::WorkArea& led = *areaOf(ledgerTable().alias());
    const int fDok = led.fieldIndex("DOK"), fBr = led.fieldIndex("BR_DOK");
    std::vector<std::uint32_t> rows;
    partners::scanTable(led, [&](std::uint32_t n, const std::string& rec) {
      if (tb::DbfTable::isDeleted(rec)) return true;
      if (trim(partners::fieldOf(led, rec, fDok).text()) == "FAK" &&
          trim(partners::fieldOf(led, rec, fBr).text()) == num)
        rows.push_back(n);
      return true;
    });
    for (std::uint32_t n : rows) {
      (void)led.goTo(n);
      const std::string file = trim(led.get("ADR").text());
      const std::string code = trim(led.get("SIFRA1").text());
      const Cents amount = lines::cents(led.get("KUPAC").num());
      if (!lock(ledgerTable().alias())) return fail(ledgerTable().name);
      // The balance of the partner the row names, in its own partner file.
      if (!file.empty()) {
        const CompanyTable ps = partnerTable(file);
        if (!opened.ensure(ps, openWait())) {
          unlock(ledgerTable().alias());
          return fail(ps.name);
        }
        tb::WorkArea& p = *areaOf(ps.alias());
        if (seekPartner(p, code)) {
          if (!lock(ps.alias())) {
            unlock(ledgerTable().alias());
            return fail(ps.name);
          }
          (void)p.replace("KUPAC", money(lines::cents(p.get("KUPAC").num()) - amount));
          (void)p.unlock();
        }
      }
      (void)led.goTo(n);
      (void)led.remove();
      (void)led.unlock();
      r.ledgerRemoved += amount;
    }
    if (!rows.empty() && !packTable(ledgerTable(), g_packWait, scope.keepExclusive)) return fail(ledgerTable().name);
  }

  if (scope.book) {
    if (!opened.ensure(bookTable(), openWait())) return fail(bookTable().name);
    tb::WorkArea& kir = *areaOf(bookTable().alias());
    if (const std::uint32_t n = findBookRow(kir, number, date)) {
      (void)kir.goTo(n);
      if (!lock(bookTable().alias())) return fail(bookTable().name);
      (void)kir.remove();
      (void)kir.unlock();
      if (!packTable(bookTable(), g_packWait)) return fail(bookTable().name);
    }
  }

  if (scope.tradeBook) {
    if (!opened.ensure(tradeTable(), openWait())) return fail(tradeTable().name);
    bool any = false;
    const bool ok = markRows(
        tradeTable().alias(),
        [&](tb::WorkArea& a, std::vector<std::uint32_t>& rows) {
          (void)a.setOrder(1);
          for (tb::Status s = a.seek(Value::date(date)); s.isOk() && !a.eof(); s = a.skip(1)) {
            if (a.get("DATUM").day() != date) break;
            if (!a.isDeleted() && isTradeRowOf(a, num)) rows.push_back(a.recno());
          }
        },
        any);
    if (!ok) return fail(tradeTable().name);
    if (any && !packTable(tradeTable(), g_packWait)) return fail(tradeTable().name);
  }
  r.complete = true;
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

  // Every table the posting writes, and every card its lines name.
  std::optional<Failure> openAll() {
    if (!opened.ensure(headerTable(), openWait())) return Failure{headerTable().name};
    const CompanyTable ps = partnerTable(inv.partnerFile);
    if (!opened.ensure(ps, openWait())) return Failure{ps.name};
    if (!seekPartner(*areaOf(ps.alias()), inv.partnerCode)) return Failure{ps.name};
    partnerAlias = ps.alias();
    for (const CompanyTable* s : {&journalTable(), &archiveTable(), &ledgerTable(), &bookTable()})
      if (!opened.ensure(*s, openWait())) return Failure{s->name};
    if (retail() && !opened.ensure(tradeTable(), openWait())) return Failure{tradeTable().name};
    if (auto f = prepareCards(ls, opened)) return f;
    return std::nullopt;
  }

  // The header record of the number (appended when missing); the old date in `oldDate`.
  bool writeHeader(DayNumber& oldDate, bool complete) {
    tb::WorkArea& h = *areaOf(headerTable().alias());
    (void)h.setOrder(1);
    (void)h.seek(text(rightAligned(inv.number, 8)));
    bool fresh = !h.found();
    while (!fresh && h.isDeleted()) {
      (void)h.skip(1);
      fresh = h.eof() || int(h.get("BR_FAK").num()) != inv.number;
    }
    oldDate = fresh ? 0 : h.get("DAT_FAK").day();
    if (fresh ? !append(headerTable().alias()) : !lock(headerTable().alias())) return false;
    const Totals& t = inv.totals;
    Cents packaging = 0, nab = 0, vel = 0;
    {
      Wide nabSum = 0, velSum = 0;
      for (const PostLine& l : ls) {
        if (mode == Mode::Entry) packaging += times(l.packaging, l.qty);
        nabSum += Wide(l.nabvr) * lines::scaled4(l.qty);
        velSum += Wide(l.velvr) * lines::scaled4(l.qty);
      }
      nab = divRound(nabSum, 10000);
      vel = divRound(velSum, 10000);
    }
    const Cents paid = fresh ? 0 : lines::cents(h.get("PLACENO").num());
    put(h, "BR_FAK", Value::number(inv.number));
    if (const tb::WorkArea* p = partnerAlias.empty() ? nullptr : areaOf(partnerAlias)) {
      put(h, "SIF_STR", p->get("SIFRA1"));
      put(h, "NAZ_STR", p->get("PODUZECE"));
    } else if (fresh) {
      put(h, "SIF_STR", text(inv.partnerCode));
    }
    put(h, "RABAT", money(t.iznRab));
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
    if (mode == Mode::Entry) put(h, "AMBALAZA", money(packaging));
    put(h, "UK_IZNOS", money(t.total));
    put(h, "PLACENO", money(mode == Mode::Entry ? paid : 0));
    put(h, "RAZLIKA", money(t.total - (mode == Mode::Entry ? paid : 0)));
    put(h, "POREZ", money(inv.bookKind() == 0 ? t.porez : 0));
    put(h, "VR3", text(inv.vr3));
    put(h, "TEKST", Value::memo(inv.tekst));
    // Open ("P") in every case: a posting that could not complete is reopened and saved again.
    put(h, "STATUS", text("P"));
    put(h, "NABVR", money(nab));
    put(h, "VELVR", money(vel));
    for (int i = 0; i < 6; ++i) put(h, "PODN" + std::to_string(i + 1), text(inv.podn[std::size_t(i)]));
    put(h, "R1_R2", text(inv.r1r2));
    put(h, "SKL_VR", text(inv.vrskl));
    put(h, "VRSTA2", text(inv.vr2));
    if (mode == Mode::Entry) {
      put(h, "X3", text(inv.valuta));
      put(h, "X4", Value::number(inv.tecaj * 1000));
    }
    (void)complete;
    (void)h.unlock();
    (void)h.commit();
    return true;
  }

  // The line table gets NABVR, VELVR and MJ_JED.
  void writeLineValues() {
    tb::WorkArea& t = *areaOf(inv.lineAlias);
    for (const PostLine& l : ls) {
      (void)t.goTo(l.recno);
      (void)t.lockRecord();
      put(t, "NABVR", money(l.nabvr));
      put(t, "VELVR", money(l.velvr));
      put(t, "MJ_JED", text(l.unit));
      (void)t.unlock();
    }
    writeOut(t);
  }

  bool writeJournal() {
    tb::WorkArea& j = *areaOf(journalTable().alias());
    const std::string company = areaOf(partnerAlias)->get("PODUZECE").text();
    const bool takeOver = mode == Mode::TakeOver;
    const JournalPrice kind = journalPrice(inv.vrskl, takeOver);
    for (const PostLine& l : ls) {
      if (!append(journalTable().alias())) return false;
      const Cents base = takeOver ? l.velvr : l.price;
      const Cents gross = withRate(base, l.porez);
      const Cents price = kind == JournalPrice::Retail ? gross : kind == JournalPrice::Purchase ? l.nabvr : base;
      put(j, "SIF_PRO1", text(l.code));
      put(j, "DATUM", Value::date(inv.datFak));
      put(j, "DOK", text("FAK"));
      put(j, "BR_DOK", Value::number(inv.number));
      put(j, "PODUZECE", text(company));
      put(j, "IZLAZ", Value::number(l.qty));
      put(j, "SKLAD", text(l.sklad));
      if (!takeOver) put(j, "AMBALAZA", money(l.packaging));
      put(j, "NAB_CIJ", money(l.nabvr));
      put(j, "VEL_CIJ", money(l.price));
      put(j, "MAL_CIJ", money(gross));
      put(j, "CIJENA", money(price));
      (void)j.unlock();
    }
    (void)j.commit();
    return true;
  }

  bool writeArchive() {
    tb::WorkArea& a = *areaOf(archiveTable().alias());
    const tb::WorkArea& p = *areaOf(partnerAlias);
    const bool taxed = inv.bookKind() == 0;
    for (const PostLine& l : ls) {
      if (!append(archiveTable().alias())) return false;
      put(a, "BR_FAK", Value::number(inv.number));
      put(a, "SIF_STR", p.get("SIFRA1"));
      put(a, "SIF_STR2", p.get("SIFRA2"));
      put(a, "NAZ_STR", p.get("PODUZECE"));
      put(a, "SIF_PRO1", text(l.code));
      put(a, "NAZIV1", text(l.name));
      put(a, "USLUGA", Value::logical(l.service));
      put(a, "KOLICINA", Value::number(l.qty));
      put(a, "CIJENA", money(l.price));
      put(a, "POREZ", Value::number(taxed ? l.porez : 0));
      put(a, "VRSTA", text(inv.vrsta));
      put(a, "DAT_FAK", Value::date(inv.datFak));
      put(a, "NABVR", money(l.nabvr));
      put(a, "VELVR", money(l.velvr));
      put(a, "GRPR", text(l.onCard ? l.group : std::string(10, ' ')));
      put(a, "SKLAD", text(l.sklad));
      if (mode == Mode::Entry) {
        put(a, "AMBALAZA", money(l.packaging));
        put(a, "RABAT", Value::number(l.rabat));
        put(a, "RABAT2", Value::number(inv.ukRab));
        put(a, "IZNOS", money(times(l.price, l.qty)));
      } else {
        // The line and document discounts compound: 10 % and 5 % are 14.5 %.
        put(a, "RABAT", Value::number((1 - (1 - l.rabat / 100) * (1 - inv.ukRab / 100)) * 100));
        put(a, "IZNOS", money(l.amount));
      }
      (void)a.unlock();
    }
    (void)a.commit();
    return true;
  }

  // The ledger row and the partner's balance, under the partner's lock.
  bool writeLedger() {
    tb::WorkArea& p = *areaOf(partnerAlias);
    if (!seekPartner(p, inv.partnerCode) || !lock(partnerAlias)) return false;
    if (!append(ledgerTable().alias())) {
      (void)p.unlock();
      return false;
    }
    tb::WorkArea& led = *areaOf(ledgerTable().alias());
    put(led, "ADR", text(trim(inv.partnerFile)));
    put(led, "DOK", text("FAK"));
    put(led, "BR_DOK", text(num));
    put(led, "SIFRA1", p.get("SIFRA1"));
    put(led, "DATUM", Value::date(inv.datFak));
    put(led, "KUPAC", money(inv.totals.total));
    (void)led.unlock();
    writeOut(led);
    (void)p.replace("KUPAC", money(lines::cents(p.get("KUPAC").num()) + inv.totals.total));
    (void)p.unlock();
    writeOut(p);
    return true;
  }

  bool writeBook(DayNumber findDate, const lines::Breakdown& b) {
    tb::WorkArea& kir = *areaOf(bookTable().alias());
    const tb::WorkArea& p = *areaOf(partnerAlias);
    const std::uint32_t row = findBookRow(kir, inv.number, findDate);
    if (row) {
      (void)kir.goTo(row);
      if (!lock(bookTable().alias())) return false;
    } else if (!append(bookTable().alias())) {
      return false;
    }
    const Totals& t = inv.totals;
    put(kir, "BR_IFA", text(num));
    put(kir, "DATUM", Value::date(inv.datFak));
    put(kir, "VALUTA", Value::date(inv.datFak + inv.netto));
    put(kir, "ADR", text(trim(inv.partnerFile)));
    put(kir, "SIF_KUP", p.get("SIFRA1"));
    put(kir, "KUPAC", text(trim(p.get("PODUZECE").text()) + ", " + trim(p.get("MJESTO").text())));
    put(kir, "MB_KUPAC", p.get("MAT_BR"));
    put(kir, "PDV_BROJ", text(trim(p.get("DRZAVA").text()) + trim(p.get("MAT_BR2").text())));
    put(kir, "UK_IZNOS", money(t.total));
    put(kir, "NEOP_VR", text(inv.vr3));
    put(kir, "VRSTA", text(inv.vr2));
    put(kir, "VRST_DOK", text("F" + inv.vrskl));
    if (mode == Mode::Entry) {
      const std::string r = trim(core::varText("R1_R2"));
      if (r == "1" || r == "2") put(kir, "R1_R2", text(r));
      put(kir, "NPOR_UK", money(t.ambalaza));
    } else {
      put(kir, "R1_R2", text(core::varFlag("PONAPLATI") ? "2" : "1"));
    }
    struct Column {
      double rate;
      const char *base, *vat;
    };
    static constexpr Column columns[] = {{13, "O_10_OSN", "O_10_POR"},
                                         {22, "O_22_OSN", "O_22_POR"},
                                         {23, "O_23_OSN", "O_23_POR"},
                                         {25, "O_25_OSN", "O_25_POR"},
                                         {5, "O_5_OSN", "O_5_POR"}};
    std::map<const char*, Cents> values;
    Cents zeroBase = 0;
    if (inv.bookKind() == 0) {
      for (const lines::RateRow& r : b.rows) {
        if (r.rate == 0) zeroBase += r.base;
        for (const Column& c : columns)
          if (r.rate == c.rate) {
            values[c.base] += r.base;
            values[c.vat] += r.vat;
          }
      }
      put(kir, "NEOPOREZIV", money(0));
    } else {
      put(kir, "NEOPOREZIV", money(t.total - t.porez));
      put(kir, "NPOR_OST", money(0));
    }
    put(kir, "NPOR_TUZ", money(0));
    if (mode == Mode::Entry) {
      if (inv.bookKind() == 0) put(kir, "NPOR_IZV", money(0));
      put(kir, "NULA_OSN", money(zeroBase));
    }
    for (const Column& c : columns) {
      put(kir, c.base, money(values[c.base]));
      put(kir, c.vat, money(values[c.vat]));
    }
    (void)kir.unlock();
    writeOut(kir);
    return true;
  }

  // The trade-book row (and the discount row) of a retail invoice.
  bool writeTradeBook() {
    if (!select(tradeTable().alias()) || !core::FIL_LOCK()) return false;
    tb::WorkArea& t = *areaOf(tradeTable().alias());
    const int rb = warehouse::nextTradeNumber();
    const bool mirk = companyRule(CompanyRule::RetailAsTransfer);
    const std::string mft = stationSetting("MAL_F_T");
    Cents services = 0;
    for (const PostLine& l : ls)
      if (l.service) services += l.amount;
    const Cents goods = inv.totals.total - services;
    const auto row = [&](const std::string& opis) {
      (void)t.appendBlank();
      put(t, "BR_PROD", text(inv.mbrprod));
      put(t, "RB", Value::number(rb));
      put(t, "DATUM", Value::date(inv.datFak));
      put(t, "BR_DOK", text(num));
      put(t, "OPIS", text(opis));
    };
    if (mode == Mode::TakeOver) {
      row(mirk ? core::t852("STORNO - prijenos u veleprod.") : core::t852("Bezgotovinski rač.") + mft);
      put(t, "NAB_IZN", money(-inv.totals.total));
    } else if (mirk) {
      row(core::t852("STORNO - prijenos u veleprod."));
      put(t, "NAB_IZN", money(-inv.totals.total));
    } else {
      row(core::t852("Bezgotovinski rač.") + mft);
      if (core::varFlag("FAK_RAZD"))
        put(t, "PROD_IZN", money(goods));
      else
        put(t, "NAB_IZN", money(-goods));
      // The discounts with VAT, each line at its own rate.
      std::map<std::int64_t, std::pair<Cents, Cents>> perRate;  // rate -> (line discount, net after it)
      for (const PostLine& l : ls) {
        const Cents g = times(l.price, l.qty);
        const Cents d = divRound(Wide(g) * hundredths(l.rabat), 10000);
        auto& [disc, net] = perRate[lines::scaled4(l.porez)];
        disc += d;
        net += g - d;
      }
      Cents discount = 0;
      for (const auto& [rate4, dn] : perRate) {
        const Cents doc = divRound(Wide(dn.second) * hundredths(inv.ukRab), 10000);
        discount += divRound(Wide(dn.first + doc) * (1000000 + rate4), 1000000);
      }
      if (discount != 0) {
        row(core::t852("RABAT na bezgot. računu"));
        put(t, "NAB_IZN", money(-discount));
      }
    }
    writeOut(t);
    (void)t.unlock();
    return true;
  }

  PostingResult run() {
    core::SelectGuard keep;
    // A re-posting writes its new rows while the tables are still its own
    // after the pack; they are shared again however the posting ends.
    struct ShareAgain {
      ~ShareAgain() {
        for (const CompanyTable* t : {&journalTable(), &archiveTable(), &ledgerTable()})
          (void)shareAgain(*t, g_packWait);
      }
    } shareAgainAtEnd;
    num = numberText(inv.number);
    tb::WorkArea* lineArea = areaOf(inv.lineAlias);
    if (!lineArea) return failed(inv.lineAlias);
    ls = readLines(*lineArea);
    const std::optional<Failure> missing = openAll();
    // The header is stored open even when a book cannot be had, so the
    // invoice can be reopened by its number and saved again.
    if (!areaOf(headerTable().alias())) return failed(headerTable().name);
    if (missing) {
      lineValues(ls, inv.ukRab);
      DayNumber ignored = 0;
      (void)writeHeader(ignored, false);
      return failed(missing->table);
    }
    lineValues(ls, inv.ukRab);
    writeLineValues();
    DayNumber oldDate = 0;
    if (!writeHeader(oldDate, true)) return failed(headerTable().name);
    const DayNumber previous = oldDate ? oldDate : inv.datFak;

    const std::optional<lines::Breakdown> b = [&]() -> std::optional<lines::Breakdown> {
      lines::Breakdown br = lines::computeBreakdown(*lineArea, lines::Discounts::LineAndDocument, inv.ukRab, 0);
      if (!lines::writePorez2(br)) return std::nullopt;
      return br;
    }();
    if (!b) return failed("POREZ2");

    if (mode == Mode::Entry && inv.existing) {
      RemovalScope scope;
      scope.tradeBook = retail();
      scope.keepExclusive = true;
      const RemovalResult r = removeInvoiceRows(inv.number, previous, scope);
      if (!r.complete) return failed(r.failedTable);
    } else if (mode == Mode::TakeOver && source.kind == 'O') {
      if (!removeJournalRows("OTP", source.number)) return failed(journalTable().name);
    }
    if (!(mode == Mode::TakeOver && source.kind == 'I')) {
      if (!writeJournal()) return failed(journalTable().name);
      if (!writeArchive()) return failed(archiveTable().name);
    }
    if (mode == Mode::Entry) {
      if (!writeLedger()) return failed(ledgerTable().name);
    } else if (!writeLedgerTakeOver()) {
      return failed(ledgerTable().name);
    }
    if (!writeBook(previous, *b)) return failed(bookTable().name);
    if (retail() && !writeTradeBook()) return failed(tradeTable().name);
    result.complete = true;
    return result;
  }

  // The take-over posting's ledger: the balance simply grows by the total.
  bool writeLedgerTakeOver() { return writeLedger(); }

  bool removeJournalRows(const char* kind, int number) {
    bool any = false;
    const bool ok = markRows(
        journalTable().alias(),
        [&](tb::WorkArea& a, std::vector<std::uint32_t>& rows) {
          (void)a.setOrder(2);
          for (tb::Status s = a.seek(text(kind + rightAligned(number, 8))); s.isOk() && !a.eof(); s = a.skip(1)) {
            if (a.get("DOK").text() != kind || int(a.get("BR_DOK").num()) != number) break;
            if (!a.isDeleted()) rows.push_back(a.recno());
          }
        },
        any);
    return ok && (!any || packTable(journalTable(), g_packWait));
  }
};

}  // namespace

PostingResult FAK_POH(Invoice& inv) {
  Poster p{inv, Mode::Entry, {}, {}, {}, {}, {}, {}};
  return p.run();
}

PostingResult FAK_POH3(Invoice& inv, const TakeOverSource& source) {
  inv.existing = true;
  Poster p{inv, Mode::TakeOver, source, {}, {}, {}, {}, {}};
  return p.run();
}

}  // namespace zolt::invoices
