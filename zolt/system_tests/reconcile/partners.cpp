// partners.cpp - "ledger": the partner ledger A_ANLT against the invoices;
// "balances": each partner's running totals against its ledger rows.
#include <map>
#include <set>

#include "zolt/system_tests/reconcile/books_private.h"

namespace zolt::reconcile {

using namespace detail;

// Each invoice must have exactly one FAK row in A_ANLT with its number and date, posted to the
// invoice's partner with KUPAC equal to its total; then every FAK row must belong to some invoice.
Result checkLedger(const Company& company) {
  return guarded("ledger", [&]() -> Result {
    const std::vector<Row> ledger = liveRows(company.folder, "A_ANLT");
    std::set<DocKey> withHeader;
    // The invoices' ledger rows by number and date, gathered once (in ledger order).
    std::map<std::pair<std::string, std::string>, std::vector<const Row*>> rowsOf;
    for (const Row& r : ledger)
      if (r.text("DOK") == "FAK") rowsOf[{r.text("BR_DOK"), r.date("DATUM")}].push_back(&r);
    for (const Invoice& inv : invoices(company.folder)) {
      withHeader.insert(inv.key);
      const std::string number = std::to_string(inv.key.number);
      Amount own = 0;
      std::int64_t rows = 0;
      const auto of = rowsOf.find({number, inv.key.date});
      // An invoice with no ledger rows loops over nothing and is reported as zero rows found.
      for (const Row* r : of == rowsOf.end() ? std::vector<const Row*>{} : of->second) {
        ++rows;
        // A row posted to another partner is reported before the row count is checked.
        if (r->text("SIFRA1") == inv.partner)
          own = plus(own, r->cents("KUPAC"));
        else
          return Mismatch{"ledger", "FAK", number, "KUPAC of partner " + utf8(r->text("SIFRA1")), Unit::Money, 0,
                          r->cents("KUPAC")};
      }
      if (rows != 1) return Mismatch{"ledger", "FAK", number, "A_ANLT rows", Unit::Rows, 1, rows};
      if (own != inv.total) return Mismatch{"ledger", "FAK", number, "KUPAC", Unit::Money, inv.total, own};
    }
    for (const Row& r : ledger)
      if (r.text("DOK") == "FAK" && !withHeader.count({std::atoll(r.text("BR_DOK").c_str()), r.date("DATUM")}))
        return Mismatch{"ledger", "FAK", utf8(r.text("BR_DOK")), "A_ANLT row without invoice", Unit::Money, 0,
                        r.cents("KUPAC")};
    return std::nullopt;
  });
}

Result checkBalances(const Company& company) {
  return guarded("balances", [&]() -> Result {
    struct Sums {
      Amount customer = 0, supplier = 0;
    };
    std::map<std::pair<std::string, std::string>, Sums> ledger;  // (partner file, code)
    for (const Row& r : liveRows(company.folder, "A_ANLT")) {
      // The partner file name is lower-cased so it matches the `adr_<n>` names built below
      // whatever case ADR holds.
      Sums& s = ledger[{lower(r.text("ADR")), r.text("SIFRA1")}];
      s.customer = plus(s.customer, r.cents("KUPAC"));
      s.supplier = plus(s.supplier, r.cents("DOBAV"));
    }
    for (const auto& [key, vat] : receiptVatOnBalances(company.folder)) ledger[key].supplier = plus(ledger[key].supplier, vat);
    std::set<std::pair<std::string, std::string>> partners;
    for (const Row& f : liveRows(company.folder, "ADR_ID")) {
      // ADR_ID lists the partner files by number: IME_DBF 3 reads table adr_3.
      const std::string file = "adr_" + std::to_string(f.integer("IME_DBF"));
      for (const Row& p : liveRows(company.folder, file)) {
        const std::string code = p.text("SIFRA1");
        partners.insert({lower(file), code});
        // `operator[]` gives zero sums to a partner with no ledger rows, so its KUPAC and DOBAV
        // must both be zero.
        const Sums want = ledger[{lower(file), code}];
        if (p.cents("KUPAC") != want.customer)
          return Mismatch{"balances", file, utf8(code), "KUPAC", Unit::Money, want.customer, p.cents("KUPAC")};
        if (p.cents("DOBAV") != want.supplier)
          return Mismatch{"balances", file, utf8(code), "DOBAV", Unit::Money, want.supplier, p.cents("DOBAV")};
      }
    }
    // Keys created at the partner loop are all in `partners`, so only ledger sums of unlisted
    // partners can be reported here, and only if non-zero.
    for (const auto& [key, s] : ledger)
      if (!partners.count(key) && (s.customer != 0 || s.supplier != 0))
        return Mismatch{"balances", utf8(key.first), utf8(key.second), "A_ANLT rows of no partner", Unit::Money, 0,
                        plus(s.customer, s.supplier)};
    return std::nullopt;
  });
}

}  // namespace zolt::reconcile
