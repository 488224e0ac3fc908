// books_private.h - what the checks share (their sources only): the live rows
// of a company table read as bytes, figures decoded exactly from their text,
// the stock-document kinds, the invoices and the day-end's settlements.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "zolt/core/platform/tables/dbf.h"
#include "zolt/system_tests/reconcile/reconcile.h"

namespace zolt::reconcile::detail {

using Amount = std::int64_t;
// A number field that holds no number (asterisks of an overflow): it matches
// nothing, and a sum with it stays unreadable.
inline constexpr Amount kUnreadable = INT64_MIN;
Amount plus(Amount a, Amount b);

// A number's text ("-12.50") exactly, scaled by 10^places; kUnreadable when
// it is no number.
Amount scaledText(std::string_view text, int places);

// n / d rounded half away from zero.
Amount divRound(__int128 n, __int128 d);

// One live record; fields the table lacks read as blank.
class Row {
 public:
  Row(std::shared_ptr<const std::vector<platform::tables::Field>> fields, std::string rec)
      : fields_(std::move(fields)), rec_(std::move(rec)) {}
  std::string raw(std::string_view field) const;   // as stored, code page 852
  std::string text(std::string_view field) const;  // trimmed
  // The field's decimal text scaled by 10^places, rounded half away from zero.
  Amount scaled(std::string_view field, int places) const;
  Amount cents(std::string_view field) const { return scaled(field, 2); }
  Amount quantity(std::string_view field) const { return scaled(field, 3); }  // thousandths
  std::int64_t integer(std::string_view field) const;
  std::string date(std::string_view field) const;  // "YYYYMMDD", empty when blank
  int year(std::string_view field) const;           // 0 when blank
  bool flag(std::string_view field) const;

 private:
  std::shared_ptr<const std::vector<platform::tables::Field>> fields_;
  std::string rec_;
};

// A table that exists but cannot be read ends the check with a mismatch.
struct Unreadable {
  std::string table, why;
};

// The live rows of table `name` (any case) in `folder`; none when the
// table is not there. Throws Unreadable.
std::vector<Row> liveRows(const std::filesystem::path& folder, std::string_view name);
bool tableExists(const std::filesystem::path& folder, std::string_view name);

// Runs a check's body, turning an unreadable table into its mismatch.
template <class Body>
Result guarded(const char* check, Body body) {
  try {
    return body();
  } catch (const Unreadable& u) {
    return Mismatch{check, "table", u.table, "cannot be read: " + u.why, Unit::Rows, 1, 0};
  }
}

std::string trimmed(std::string_view s);
std::string utf8(std::string_view cp852);
std::string cp852(std::string_view utf8);
std::string upper(std::string_view s);  // ASCII letters
std::string lower(std::string_view s);
bool startsWith(std::string_view s, std::string_view prefix);
int yearOf(const std::string& yyyymmdd);            // 0 when blank
std::string dayText(const std::string& yyyymmdd);  // "DD.MM.YYYY"

// A stock document kind: its journal and storno kinds, header table with
// number and date fields, line tables ("FA_" + number) and line archive
// (numbered and dated by the header's field names).
struct StockKind {
  const char* journal;
  const char* storno;
  const char* headers;
  const char* number;
  const char* date;
  const char* lines;
  const char* archive;
};
const std::vector<StockKind>& stockKinds();
const StockKind& invoiceKind();

// A document's key: number and date ("YYYYMMDD").
struct DocKey {
  std::int64_t number = 0;
  std::string date;
  auto operator<=>(const DocKey&) const = default;
};

// One line of a document's line table.
struct Line {
  std::string code, warehouse;  // trimmed, code page 852
  Amount quantity = 0;          // thousandths
  Amount price = 0;             // cents
  Amount discount = 0;          // RABAT, hundredths of a per cent
  Amount rate = 0;              // POREZ, hundredths of a per cent
  Amount amount = 0;            // IZNOS, cents
  Amount packaging = 0;         // AMBALAZA per unit, cents
  bool service = false;
  Amount nabvr = 0, velvr = 0;  // NABVR, VELVR: purchase and net selling price per unit, cents
};
// The live lines of a document's line table; nullopt when it is missing.
std::optional<std::vector<Line>> documentLines(const std::filesystem::path& folder, const StockKind& kind,
                                               std::int64_t number);

// The delivery notes whose journal rows an invoice's posting took over (the
// note named by a posted invoice's DOKVR "O" and BRDOK): they keep none.
std::set<std::int64_t> notesCarriedByInvoices(const Company& company);

// An invoice as its header gives it.
struct Invoice {
  DocKey key;
  std::string partner;  // SIF_STR, trimmed
  Amount total = 0;     // UK_IZNOS
  int bookKind = 0;     // the number of VR3
  bool retail = false;  // SKL_VR "M"
  bool cashConfirmed = false;  // SS: the cash discount granted
  Amount documentDiscount = 0, cashDiscount = 0;  // RABAT2, SKTO_PP: hundredths of a per cent
};
std::vector<Invoice> invoices(const std::filesystem::path& folder);

// What taken-over domestic goods receipts added to their suppliers' DOBAV
// beyond their ledger rows (which carry the invoice and deposits only): the
// VAT of their tax rows, by (partner file in lower case, code).
std::map<std::pair<std::string, std::string>, Amount> receiptVatOnBalances(const std::filesystem::path& folder);

// Invoices known here without a header: stornoed (their storno rows in the
// journal) or leaving archive rows.
bool stornoed(const std::vector<Row>& journal, const StockKind& kind, const DocKey& key);

// The VAT breakdown of an invoice's lines as the book takes it: per rate the
// base after the line and document discounts (and the cash discount once it
// is granted), each rounded to the cent in turn, and the VAT of each line.
struct RateSum {
  Amount base = 0, vat = 0;
};
std::map<Amount, RateSum> invoiceBreakdown(const std::vector<Line>& lines, const Invoice& inv);
Amount packagingOf(const std::vector<Line>& lines);

// The book's rate columns: rate (hundredths of a per cent) and field prefix.
struct RateColumn {
  Amount rate;
  const char* prefix;  // "O_25_" + "OSN" / "POR"
};
const std::vector<RateColumn>& rateColumns();

// A settled receipt: its header in MALO_P and lines in MALOPROD.
struct ReceiptLine {
  std::string code;
  Amount quantity = 0;   // thousandths
  Amount price = 0;      // CIJENA, cents
  Amount packaging = 0;  // AMBALAZA per unit, cents
  Amount discount = 0;   // RABAT, 10^-5 of a per cent
  Amount rate = 0;       // POREZ, hundredths of a per cent
  Amount amount = 0;     // IZNOS, cents
  bool marked = false;   // X
  bool service = false;  // USLUGA
};
struct Receipt {
  std::string number;  // BR_MALO
  std::string date;
  std::int64_t sequence = 0;  // the number without its first digit
  std::string premises, till;
  bool business = false;
  std::string partner;
  Amount cheque = 0, card = 0, transfer = 0, other = 0;
  std::vector<ReceiptLine> lines;
  Amount total() const;     // Σ IZNOS
  Amount cash() const { return total() - cheque - card - transfer - other; }
};
std::vector<Receipt> receipts(const std::filesystem::path& folder);

// A day-end row of KIR ("B") and the receipts it books.
struct Settlement {
  Row row;
  std::string number;  // BR_IFA, trimmed (code page 852)
  std::string date;
  bool business = false;              // one business customer's receipt
  bool understood = false;            // BR_IFA read as fiscal numbers
  std::vector<const Receipt*> booked;
};
std::vector<Settlement> settlements(const std::vector<Row>& book, const std::vector<Receipt>& receipts);

// Manual daily takings: a takings row of KIR ("B", KUPAC "BLAGAJNA") whose
// trade-book rows carry its receipt range (BR_IFA, as far as BR_DOK holds
// it) in BR_DOK on its date. The till's day-end leaves BR_DOK blank.
struct ManualEntry {
  const Row* row;
  std::string number, date;  // BR_IFA (code page 852), "YYYYMMDD"
  Amount trade = 0;          // Σ PROD_IZN of its trade-book rows
};
std::vector<ManualEntry> manualEntries(const std::vector<Row>& book, const std::vector<Row>& trade);
// A trade-book row of one of the entries.
bool manualTradeRow(const Row& r, const std::vector<ManualEntry>& entries);

// The takings of receipts as the book takes them: per line the packaging
// A = ROUND(AMBALAZA × KOLICINA, 2), gross G = IZNOS − A, base
// ROUND(G / (1 + POREZ / 100), 2) and VAT G − base, summed per rate.
struct Takings {
  Amount total = 0, packaging = 0, services = 0;
  std::map<Amount, RateSum> rates;  // zero rate: its gross as base
};
Takings takings(const std::vector<const Receipt*>& receipts);

}  // namespace zolt::reconcile::detail
