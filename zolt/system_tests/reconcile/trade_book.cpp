// trade_book.cpp - "trade book": the retail trade book TRGOVAC against the
// invoices of a retail warehouse and the day-end's receipts.
#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "zolt/system_tests/reconcile/books_private.h"

namespace zolt::reconcile {

using namespace detail;

namespace {

// The check's name, given to guarded and carried by every mismatch reported here.
const char* const kTrade = "trade book";

// The OPIS texts that tell the trade book's rows apart, passed through cp852 so they compare with
// the table's text as read; utf8 turns them back when a mismatch names one.
struct Texts {
  std::string goods = cp852("Bezgotovinski rač.");
  std::string transfer = cp852("STORNO - prijenos u veleprod.");
  std::string discount = cp852("RABAT na bezgot. računu");
  std::string cash = cp852("Dnevni utržak"), cheques = cp852("Obračun čekova"), cards = cp852("Obračun kred.kart."),
              transfers = cp852("Obračun trans.rač."), other = cp852("Obračun ostalo"),
              services = cp852("Naplaćene usluge u rač."), granted = cp852("Odobreni popusti");
  std::string r1 = cp852("R1 račun "), r2 = cp852("R2 račun ");
  // Rows posted for an invoice begin with one of these three texts, so a prefix is enough; the
  // second pass of invoiceRows uses it.
  bool invoiceRow(const std::string& opis) const {
    return startsWith(opis, goods) || startsWith(opis, transfer) || startsWith(opis, discount);
  }
  // A day-end row carries one of the seven texts exactly, or an R1/R2 text followed by a fiscal
  // number and a payment suffix, hence the prefix test for those two.
  bool dayRow(const std::string& opis) const {
    for (const std::string* t : {&cash, &cheques, &cards, &transfers, &other, &services, &granted})
      if (opis == *t) return true;
    return startsWith(opis, r1) || startsWith(opis, r2);
  }
};

// OPIS as the table keeps it: 40 characters, trimmed.
std::string opis(const std::string& s) {
  // substr keeps a shorter text whole; a longer one, such as an R1 text with a fiscal number and "
  // kart.", is cut to the 40 characters the field stores, then trailing blanks are dropped to
  // equal the trimmed table value.
  std::string t = s.substr(0, 40);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

// The discounts of a retail invoice with VAT, each rate's line discounts and
// its share of the document discount grossed up at that rate.
Amount discountWithVat(const std::vector<Line>& lines, const Invoice& inv) {
  // Grouped by rate because the document discount is split and grossed up per rate, each share
  // rounded on its own.
  std::map<Amount, std::pair<Amount, Amount>> perRate;  // rate -> (line discounts, net after them)
  for (const Line& l : lines) {
    // Quantity is in thousandths and price in cents: price 250 with quantity 2000 gives g = 500;
    // with discount 1000 (10 %) d is 50.
    const Amount g = divRound(__int128(l.price) * l.quantity, 1000);
    const Amount d = divRound(__int128(g) * l.discount, 10000);
    perRate[l.rate].first += d;
    perRate[l.rate].second += g - d;
  }
  Amount sum = 0;
  for (const auto& [rate, dn] : perRate) {
    // Example: at rate 2500 with line discounts 50, net 450 and a document discount of 1000, doc
    // is 45 and the sum grows by 95 × 1.25 = 118.75, rounded by divRound.
    const Amount doc = divRound(__int128(dn.second) * inv.documentDiscount, 10000);
    sum += divRound(__int128(dn.first + doc) * (10000 + rate), 10000);
  }
  return sum;
}

// Checks each retail invoice against its trade-book rows, then looks for invoice rows no retail
// invoice accounts for; the first difference found is returned.
Result invoiceRows(const Company& company, const std::vector<Row>& trade, const Texts& t) {
  // Every invoice, wholesale too, is recorded with its retail flag so the second pass can tell a
  // wholesale invoice's row from an unknown one.
  std::map<DocKey, bool> withHeader;  // -> of a shop
  std::set<std::pair<std::int64_t, int>> numberInYear;
  for (const Invoice& inv : invoices(company.folder)) {
    withHeader[inv.key] = inv.retail;
    numberInYear.insert({inv.key.number, yearOf(inv.key.date)});
    if (!inv.retail) continue;
    const std::string number = std::to_string(inv.key.number);
    const std::optional<std::vector<Line>> lines = documentLines(company.folder, invoiceKind(), inv.key.number);
    if (!lines) continue;  // the journal check names the missing line table
    Amount goods = 0, discount = 0;
    std::int64_t goodsRows = 0, discountRows = 0;
    bool transfer = false;
    for (const Row& r : trade) {
      // Rows are matched by number text and date together; a row of the same number on another day
      // is left to the second pass.
      if (r.text("BR_DOK") != number || r.date("DATUM") != inv.key.date) continue;
      const std::string o = r.text("OPIS");
      // PROD_IZN less NAB_IZN folds both ways of posting into one signed figure: a NAB_IZN of
      // -76.05 and a PROD_IZN of 76.05 both give 7605.
      const Amount amount = plus(r.cents("PROD_IZN"), -r.cents("NAB_IZN"));
      if (startsWith(o, t.goods) || startsWith(o, t.transfer)) {
        // Since exactly one goods row is required below, this flag ends up describing that row.
        transfer = startsWith(o, t.transfer);
        goods = plus(goods, amount);
        ++goodsRows;
      } else if (startsWith(o, t.discount)) {
        discount = plus(discount, amount);
        ++discountRows;
      }
    }
    if (goodsRows != 1) return Mismatch{kTrade, "FAK", number, "goods rows", Unit::Rows, 1, goodsRows};
    // The goods leave the shop at the invoice's total without its services
    // (as NAB_IZN below zero, or PROD_IZN); handed over to the wholesale, at
    // the whole total.
    Amount services = 0;
    for (const Line& l : *lines)
      if (l.service) services += l.amount;
    // With total 7605 and services 500, a sale wants 7105 and a transfer to the wholesale the
    // whole 7605.
    const Amount wantGoods = transfer ? inv.total : inv.total - services;
    if (goods != wantGoods) return Mismatch{kTrade, "FAK", number, "goods", Unit::Money, wantGoods, goods};
    const Amount wantDiscount = transfer ? 0 : discountWithVat(*lines, inv);
    if (discount != wantDiscount) return Mismatch{kTrade, "FAK", number, "discount", Unit::Money, wantDiscount, discount};
    // Exactly one discount row when a discount is due, none otherwise.
    if (discountRows != (wantDiscount != 0 ? 1 : 0))
      return Mismatch{kTrade, "FAK", number, "discount rows", Unit::Rows, wantDiscount != 0 ? 1 : 0, discountRows};
  }
  // Rows no invoice of a shop accounts for: of a wholesale invoice, dated
  // otherwise than the invoice of that number and year (left by an earlier
  // posting), or of an invoice stornoed here.
  const std::vector<Row> journal = liveRows(company.folder, "STATIST");
  for (const Row& r : trade) {
    if (!t.invoiceRow(r.text("OPIS"))) continue;
    // The key is rebuilt from the row's own number and date, so it finds the invoice only when
    // both agree.
    const DocKey key{std::atoll(r.text("BR_DOK").c_str()), r.date("DATUM")};
    const Amount amount = plus(r.cents("PROD_IZN"), -r.cents("NAB_IZN"));
    const auto header = withHeader.find(key);
    // Tried in order: a wholesale invoice's row, a row whose number exists that year under another
    // date, then a stornoed invoice's row; a retail invoice's row, or one matching none of these,
    // passes.
    if (header != withHeader.end()) {
      if (!header->second) return Mismatch{kTrade, "FAK", r.text("BR_DOK"), "row of a wholesale invoice", Unit::Money, 0, amount};
    } else if (numberInYear.count({key.number, yearOf(key.date)})) {
      return Mismatch{kTrade, "FAK", r.text("BR_DOK"), "row dated " + dayText(key.date), Unit::Money, 0, amount};
    } else if (stornoed(journal, invoiceKind(), key)) {
      return Mismatch{kTrade, "FAK", r.text("BR_DOK"), "row of a stornoed invoice", Unit::Money, 0, amount};
    }
  }
  return std::nullopt;
}

Amount discountsGranted(const std::vector<const Receipt*>& receipts) {
  Amount sum = 0;
  for (const Receipt* rc : receipts)
    for (const ReceiptLine& l : rc->lines)
      if (l.discount != 0) {
        // Off the goods only: the packaging fee stays whole (the till's rule).
        const Amount g = divRound(__int128(l.price - l.packaging) * l.quantity, 1000);
        // With RABAT 1000000 (10 %), 2400 × 1000000 / 10^7 gives 240.
        sum += divRound(__int128(g) * l.discount, 10000000);  // RABAT in 10^-5 of a per cent
      }
  return sum;
}

// For each day with a day-end, compares the day-end rows with figures from that day's receipts,
// then fails on any day-end row dated on a day without one.
Result dayRows(const Company& company, const std::vector<Row>& trade, const Texts& t) {
  const std::vector<Receipt> all = receipts(company.folder);
  const std::vector<Row> book = liveRows(company.folder, "KIR");
  const std::vector<Settlement> days = settlements(book, all);
  // Manual takings' rows are the book check's (each entry's KIR row = its rows).
  const std::vector<ManualEntry> manual = manualEntries(book, trade);
  // Distinct settlement dates in first-seen order, so each day is checked once over all its
  // settlements.
  std::vector<std::string> dates;
  for (const Settlement& s : days)
    if (std::find(dates.begin(), dates.end(), s.date) == dates.end()) dates.push_back(s.date);
  // Comparing against opis(text) lets a composed text longer than 40 characters match its stored
  // cut; manual takings' rows are left out.
  auto sum = [&](const std::string& date, const std::string& text, const char* field) {
    Amount s = 0;
    for (const Row& r : trade)
      if (r.date("DATUM") == date && r.text("OPIS") == opis(text) && !manualTradeRow(r, manual)) s = plus(s, r.cents(field));
    return s;
  };
  for (const std::string& date : dates) {
    std::vector<const Receipt*> plain, everyone;
    std::vector<std::pair<std::string, const Receipt*>> business;  // fiscal number, receipt
    for (const Settlement& s : days) {
      if (s.date != date) continue;
      for (const Receipt* rc : s.booked) {
        everyone.push_back(rc);
        if (s.business)
          business.emplace_back(s.number, rc);
        else
          plain.push_back(rc);
      }
    }
    Amount cash = 0, cheques = 0, cards = 0, transfers = 0, other = 0, services = 0;
    for (const Receipt* rc : plain) {
      cash += rc->cash();
      cheques += rc->cheque;
      cards += rc->card;
      transfers += rc->transfer;
      other += rc->other;
    }
    // Services and discounts cover the business receipts too, unlike the payment rows.
    services = takings(everyone).services;
    // Services are expected as a negative PROD_IZN and discounts granted as a negative NAB_IZN; a
    // day of cash 11.00 and card 15.00 wants 1100 on the cash row and 1500 on the cards row.
    const std::vector<std::tuple<const std::string*, Amount, const char*>> rows = {
        {&t.cash, cash, "PROD_IZN"},         {&t.cheques, cheques, "PROD_IZN"},
        {&t.cards, cards, "PROD_IZN"},       {&t.transfers, transfers, "PROD_IZN"},
        {&t.other, other, "PROD_IZN"},       {&t.services, -services, "PROD_IZN"},
        {&t.granted, -discountsGranted(everyone), "NAB_IZN"}};
    for (const auto& [text, want, field] : rows) {
      const Amount found = sum(date, *text, field);
      if (found != want) return Mismatch{kTrade, "TRGOVAC", dayText(date), utf8(*text), Unit::Money, want, found};
    }
    // Each payment part of a business receipt must equal its R1 and R2 rows together, so either
    // label may carry it; a part of 0 with no rows passes.
    for (const auto& [fiscal, rc] : business) {
      const std::vector<std::pair<std::string, Amount>> parts = {
          {" got.", rc->cash()}, {cp852(" ček"), rc->cheque}, {" kart.", rc->card}, {" trans", rc->transfer},
          {" ostalo", rc->other}};
      for (const auto& [suffix, want] : parts) {
        const Amount found = plus(sum(date, t.r1 + fiscal + suffix, "PROD_IZN"), sum(date, t.r2 + fiscal + suffix, "PROD_IZN"));
        // The mismatch is named with the R1 text even when the rows were posted under R2.
        if (found != want)
          return Mismatch{kTrade, "TRGOVAC", dayText(date), utf8(t.r1 + fiscal + suffix), Unit::Money, want, found};
      }
    }
  }
  // The reported figure adds PROD_IZN and NAB_IZN since either may carry the amount.
  for (const Row& r : trade)
    if (t.dayRow(r.text("OPIS")) && !manualTradeRow(r, manual) &&
        std::find(dates.begin(), dates.end(), r.date("DATUM")) == dates.end())
      return Mismatch{kTrade, "TRGOVAC", dayText(r.date("DATUM")), utf8(r.text("OPIS")) + " without a day-end",
                      Unit::Money, 0, plus(r.cents("PROD_IZN"), r.cents("NAB_IZN"))};
  return std::nullopt;
}

}  // namespace

// The live trade rows are read once and shared; the day-end check runs only when the invoice check
// found nothing.
Result checkTradeBook(const Company& company) {
  return guarded(kTrade, [&]() -> Result {
    const Texts texts;
    const std::vector<Row> trade = liveRows(company.folder, "TRGOVAC");
    if (Result m = invoiceRows(company, trade, texts)) return m;
    return dayRows(company, trade, texts);
  });
}

}  // namespace zolt::reconcile
