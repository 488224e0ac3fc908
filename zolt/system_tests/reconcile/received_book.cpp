// received_book.cpp - "received book": the book of received invoices KUR
// against the taken-over goods receipts and their tax rows.
#include <map>
#include <set>

#include "zolt/system_tests/reconcile/books_private.h"

namespace zolt::reconcile {

using namespace detail;

namespace {

const char* const kCheck = "received book";

struct ReceiptKind {
  const char* lines;         // BAZA_ZAP of the register
  const char* postedHeader;  // KAZG_0nP
  const char* postedLines;   // KALK_0nP
  const char* taxKind;       // VRSTA2 of its POREZ row
  bool import;
};
const ReceiptKind kKinds[] = {{"KALK_01", "KAZG_01P", "KALK_01P", "KU", true},
                              {"KALK_02", "KAZG_02P", "KALK_02P", "KD", false}};

// The book's side of a kind: a domestic receipt's rows are "R", an import's
// any other kind but the storno's customs row "C".
bool ofKind(const Row& r, const ReceiptKind& k) {
  const std::string v = r.text("VRSTA");
  return v != "C" && (v == "R") != k.import;
}

// Every amount column of the book.
const std::vector<std::string>& amountFields() {
  static const std::vector<std::string> f = {"UK_IZNOS", "OSN_0",   "OSN_5",   "POR_5_M",  "POR_5_N",
                                             "OSN_10",   "POR_10_M", "POR_10_N", "OSN_22",   "POR_22_M",
                                             "POR_22_N", "OSN_23",  "POR_23_M", "POR_23_N", "OSN_25",
                                             "POR_25_M", "POR_25_N"};
  return f;
}

Amount vatOf(const std::map<std::string, Amount>& sums) {
  Amount v = 0;
  for (const auto& [f, a] : sums)
    if (startsWith(f, "POR_")) v = plus(v, a);
  return v;
}

// The deposits of a domestic receipt's posted lines: AMBALAZA × KOLICINA,
// each line to the cent.
Amount deposits(const std::vector<Row>& lines, std::int64_t number) {
  Amount sum = 0;
  for (const Row& l : lines)
    if (l.integer("RBR_KALK") == number)
      sum = plus(sum, divRound(__int128(l.scaled("AMBALAZA", 4)) * l.scaled("KOLICINA", 3), 100000));
  return sum;
}

}  // namespace

std::map<std::pair<std::string, std::string>, Amount> detail::receiptVatOnBalances(const std::filesystem::path& folder) {
  std::map<std::pair<std::string, std::string>, Amount> out;
  const std::vector<Row> headers = liveRows(folder, "KAZG_02P");
  const std::vector<Row> tax = liveRows(folder, "POREZ");
  for (const Row& l : liveRows(folder, "A_ANLT")) {
    if (l.text("DOK") != "KAL") continue;
    const std::string number = l.text("BR_DOK");
    bool domestic = false;
    for (const Row& h : headers)
      domestic = domestic || (std::to_string(h.integer("RBR_KALK")) == number && h.text("SIF_DOB") == l.text("SIFRA1"));
    if (!domestic) continue;
    for (const Row& t : tax)
      if (t.text("DOK") == "KALKULAC." && t.text("BR_DOK") == number && t.text("VRSTA2") == "KD") {
        Amount& a = out[{lower(l.text("ADR")), l.text("SIFRA1")}];
        a = plus(a, t.cents("POREZ"));
      }
  }
  return out;
}

Result checkReceivedBook(const Company& company) {
  return guarded(kCheck, [&]() -> Result {
    const std::vector<Row> book = liveRows(company.folder, "KUR");
    const std::vector<Row> tax = liveRows(company.folder, "POREZ");
    const std::vector<Row> reg = liveRows(company.folder, "KLK_IMNK");
    for (const ReceiptKind& k : kKinds) {
      // Per receipt number: the net of its book rows, field by field.
      std::map<std::int64_t, std::map<std::string, Amount>> net;
      std::map<std::int64_t, std::int64_t> rows;
      for (const Row& r : book) {
        if (!r.flag("KALKULAC") || !ofKind(r, k)) continue;
        const std::int64_t n = r.integer("RBR_KALK");
        ++rows[n];
        for (const std::string& f : amountFields()) net[n][f] = plus(net[n][f], r.cents(f));
      }
      std::set<std::int64_t> posted;
      const std::vector<Row> headers = liveRows(company.folder, k.postedHeader);
      const std::vector<Row> lines = liveRows(company.folder, k.postedLines);
      for (const Row& r : reg) {
        if (r.text("BAZA_ZAP") != k.lines || !r.flag("PREUZETA")) continue;
        const std::int64_t n = r.integer("RBR_KALK");
        const std::string number = std::to_string(n);
        posted.insert(n);
        bool headed = false;
        for (const Row& h : headers) headed = headed || h.integer("RBR_KALK") == n;
        if (!headed) return Mismatch{kCheck, k.postedHeader, number, "posted header", Unit::Rows, 1, 0};
        if (!rows.count(n)) continue;  // taken over without the book
        std::vector<const Row*> own;
        for (const Row& t : tax)
          if (t.text("DOK") == "KALKULAC." && t.text("BR_DOK") == number && t.text("VRSTA2") == k.taxKind) own.push_back(&t);
        if (own.size() != 1) return Mismatch{kCheck, "POREZ", number, "KALKULAC. rows", Unit::Rows, 1, std::int64_t(own.size())};
        const Amount invoice = own.front()->cents("IZNOS"), vat = own.front()->cents("POREZ");
        const Amount total = k.import ? invoice : vat != 0 ? plus(plus(invoice, vat), deposits(lines, n)) : invoice;
        const std::map<std::string, Amount>& s = net[n];
        if (s.at("UK_IZNOS") != total)
          return Mismatch{kCheck, "KUR", number, "UK_IZNOS", Unit::Money, total, s.at("UK_IZNOS")};
        if (!k.import && vatOf(s) != vat) return Mismatch{kCheck, "KUR", number, "VAT columns", Unit::Money, vat, vatOf(s)};
      }
      // A receipt no longer taken over (reversed) leaves rows that net to 0.
      for (const auto& [n, s] : net) {
        if (posted.count(n)) continue;
        for (const auto& [f, a] : s)
          if (a != 0) return Mismatch{kCheck, "KUR", std::to_string(n), f + " of a receipt not taken over", Unit::Money, 0, a};
      }
    }
    return std::nullopt;
  });
}

}  // namespace zolt::reconcile
