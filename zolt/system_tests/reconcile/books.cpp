// books.cpp - reading a company's tables for the checks, and the figures
// several checks share: invoices, their lines and VAT breakdown, the settled
// receipts and the day-end rows that book them.
#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>

#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/text/codepage.h"
#include "zolt/core/platform/values/variables.h"
#include "zolt/system_tests/reconcile/books_private.h"

namespace zolt::reconcile {

namespace tb = platform::tables;
namespace fs = std::filesystem;

namespace detail {

// Either side unreadable makes the sum unreadable, so a sum that takes in an overflowed field can
// never pass as a figure.
Amount plus(Amount a, Amount b) { return a == kUnreadable || b == kUnreadable ? kUnreadable : a + b; }

// Rounds on the magnitudes and then puts the sign back: (2a + b) / 2b is a/b plus one half,
// truncated. For example n = -25 and d = 10 give a = 25, b = 10, q = 60 / 20 = 3, and the result
// is -3.
Amount divRound(__int128 n, __int128 d) {
  const bool negative = (n < 0) != (d < 0);
  const __int128 a = n < 0 ? -n : n, b = d < 0 ? -d : d;
  const __int128 q = (a * 2 + b) / (b * 2);
  return Amount(negative ? -q : q);
}

// Strips only spaces, not tabs. Empty or all-space text gives an empty string.
std::string trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(' ') - first + 1));
}

namespace {

// A number's text ("  -12.50", "3", "") exactly, scaled by 10^places.
Amount decimal(std::string_view text, int places) {
  // Blank text reads as zero. A sign with no digits, a second point or any other character reads
  // as kUnreadable.
  std::string s = trimmed(text);
  if (s.empty()) return 0;
  bool negative = false;
  std::size_t i = 0;
  if (s[0] == '-' || s[0] == '+') {
    negative = s[0] == '-';
    ++i;
  }
  __int128 value = 0;
  // -1 means no point has been seen. A second '.' then falls through to the final branch and makes
  // the text unreadable.
  int decimals = -1;  // digits after the point
  bool any = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '.' && decimals < 0) {
      decimals = 0;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      // Stops before value * 10 could leave the range of __int128. A number this long counts as
      // unreadable.
      if (value > (__int128(1) << 100)) return kUnreadable;
      value = value * 10 + (c - '0');
      any = true;
      if (decimals >= 0) ++decimals;
    } else {
      return kUnreadable;
    }
  }
  if (!any) return kUnreadable;
  if (decimals < 0) decimals = 0;
  if (negative) value = -value;
  // Too few decimals are padded with zeros. For example "12.5" at 2 places gives value 125 with 1
  // decimal, times 10, which is 1250.
  if (decimals <= places) {
    for (int k = decimals; k < places; ++k) value *= 10;
    return Amount(value);
  }
  // Too many decimals are divided off with rounding. For example "1.2345" at 3 places gives 12345
  // / 10, which divRound turns into 1235.
  __int128 d = 1;
  for (int k = places; k < decimals; ++k) d *= 10;
  return divRound(value, d);
}

// A folder's tables by their file names in upper case (the first of the
// listing where two differ only in case).
using Listing = std::map<std::string, fs::path>;

// While every check runs (runAll) each folder is listed once: the checks
// look a line table up for every document, and a year's folder holds tens
// of thousands of tables. The checks only read, so the listing stays true.
thread_local std::map<fs::path, Listing>* t_listings = nullptr;

// Returns the path of the regular file named name + ".DBF" in any case. A folder that cannot be
// listed leaves the directory iterator empty, so the lookup finds nothing.
std::optional<fs::path> findTable(const fs::path& folder, std::string_view name) {
  const std::string want = upper(name) + ".DBF";
  std::error_code ec;
  // With no cache installed, each call scans the folder again and returns the first match.
  if (!t_listings) {
    for (const auto& e : fs::directory_iterator(folder, ec))
      if (upper(e.path().filename().string()) == want && e.is_regular_file(ec)) return e.path();
    return std::nullopt;
  }
  // The cache key is the lexically normalised folder. The folder is listed only the first time its
  // key is seen, and emplace keeps the first of two names that differ only in case. A listing that
  // failed stays cached empty.
  auto [listing, fresh] = t_listings->try_emplace(folder.lexically_normal());
  if (fresh)
    for (const auto& e : fs::directory_iterator(folder, ec))
      if (e.is_regular_file(ec)) listing->second.emplace(upper(e.path().filename().string()), e.path());
  const auto found = listing->second.find(want);
  if (found == listing->second.end()) return std::nullopt;
  return found->second;
}

}  // namespace

// Exposes decimal to the check sources under the header's name.
Amount scaledText(std::string_view text, int places) { return decimal(text, places); }

std::string utf8(std::string_view cp852) { return platform::cp::cp852ToUtf8(cp852); }
std::string cp852(std::string_view utf8) { return platform::cp::utf8ToCp852(utf8); }

// The cast to unsigned char keeps code page 852 bytes above 127 from reaching toupper as negative
// values. Those bytes go through the current locale's toupper.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Only text of exactly 8 characters yields a year, taken from its first four digits. Any other
// text gives 0.
int yearOf(const std::string& yyyymmdd) { return yyyymmdd.size() == 8 ? std::atoi(yyyymmdd.substr(0, 4).c_str()) : 0; }

// Text that is not 8 characters long comes back unchanged.
std::string dayText(const std::string& yyyymmdd) {
  if (yyyymmdd.size() != 8) return yyyymmdd;
  return yyyymmdd.substr(6, 2) + "." + yyyymmdd.substr(4, 2) + "." + yyyymmdd.substr(0, 4);
}

// Field names match exactly, case included. A field the table lacks gives an empty string, which
// every typed reader below treats as blank.
std::string Row::raw(std::string_view field) const {
  for (const tb::Field& f : *fields_)
    if (f.name == field) return rec_.substr(f.offset, std::size_t(f.length));
  return {};
}

std::string Row::text(std::string_view field) const { return trimmed(raw(field)); }
Amount Row::scaled(std::string_view field, int places) const { return decimal(raw(field), places); }

// Decimals are rounded, so "2.5" gives 3. Blank gives 0 and unreadable gives -1.
std::int64_t Row::integer(std::string_view field) const {
  const Amount v = scaled(field, 0);
  return v == kUnreadable ? -1 : v;
}

// The text is only trimmed, not checked as a date.
std::string Row::date(std::string_view field) const { return text(field); }

int Row::year(std::string_view field) const { return yearOf(date(field)); }

// Only "T" or "Y", in either case, count as set. Blank counts as unset.
bool Row::flag(std::string_view field) const {
  const std::string v = upper(text(field));
  return v == "T" || v == "Y";
}

bool tableExists(const fs::path& folder, std::string_view name) { return findTable(folder, name).has_value(); }

// A missing table gives no rows, while a table that fails to open or to read throws Unreadable
// under the name as the caller gave it. Records are numbered from 1 and deleted ones are skipped.
// All rows share one copy of the field list.
std::vector<Row> liveRows(const fs::path& folder, std::string_view name) {
  std::vector<Row> out;
  const std::optional<fs::path> path = findTable(folder, name);
  if (!path) return out;
  tb::DbfTable t;
  const tb::Status s = t.open(path->string(), tb::lock::Share::Shared, true);
  if (!s.isOk()) throw Unreadable{std::string(name), s.message()};
  auto fields = std::make_shared<const std::vector<tb::Field>>(t.fields());
  std::string rec;
  for (std::uint32_t n = 1; n <= t.recordCount(); ++n) {
    const tb::Status r = t.readRecord(n, rec);
    if (!r.isOk()) throw Unreadable{std::string(name), r.message()};
    if (!tb::DbfTable::isDeleted(rec)) out.emplace_back(fields, rec);
  }
  (void)t.close();
  return out;
}

// Each entry follows StockKind's member order: journal, storno, headers, number, date, lines and
// archive.
const std::vector<StockKind>& stockKinds() {
  static const std::vector<StockKind> kinds = {
      {"FAK", "S.F", "FAKTURE", "BR_FAK", "DAT_FAK", "FA_", "FAKT_ARH"},
      {"OTP", "S.O", "OTPREM", "BR_OTP", "DAT_OTP", "OT_", "OTPR_ARH"},
      {"IZD", "S.I", "IZDAT", "BR_IZD", "DAT_IZD", "IZ_", "IZD_ARH"},
  };
  return kinds;
}

// Relies on the invoice kind being the first entry of stockKinds.
const StockKind& invoiceKind() { return stockKinds().front(); }

// The line table is the prefix plus the number, so invoice 123 reads "FA_123". A missing table
// gives nullopt, which differs from a table with no live lines. The braced list follows Line's
// member order, and RABAT and POREZ read at 2 places to give hundredths of a per cent.
std::optional<std::vector<Line>> documentLines(const fs::path& folder, const StockKind& kind, std::int64_t number) {
  const std::string table = kind.lines + std::to_string(number);
  if (!tableExists(folder, table)) return std::nullopt;
  std::vector<Line> out;
  for (const Row& r : liveRows(folder, table))
    out.push_back({r.text("SIF_PRO1"), r.text("SKLAD"), r.quantity("KOLICINA"), r.cents("CIJENA"), r.cents("RABAT"),
                   r.cents("POREZ"), r.cents("IZNOS"), r.cents("AMBALAZA"), r.flag("USLUGA"), r.cents("NABVR"), r.cents("VELVR")});
  return out;
}

std::vector<Invoice> invoices(const fs::path& folder) {
  std::vector<Invoice> out;
  const StockKind& k = invoiceKind();
  for (const Row& r : liveRows(folder, k.headers)) {
    Invoice inv;
    inv.key = {r.integer(k.number), r.date(k.date)};
    inv.partner = r.text("SIF_STR");
    inv.total = r.cents("UK_IZNOS");
    // A VR3 that is not a number gives bookKind -1. A blank VR3 gives 0.
    inv.bookKind = int(r.scaled("VR3", 0) == kUnreadable ? -1 : r.scaled("VR3", 0));
    // Compares the trimmed text exactly, so a lower-case "m" does not count as retail.
    inv.retail = r.text("SKL_VR") == "M";
    inv.cashConfirmed = r.flag("SS");
    inv.documentDiscount = r.cents("RABAT2");
    inv.cashDiscount = r.cents("SKTO_PP");
    out.push_back(std::move(inv));
  }
  return out;
}

// True when any journal row has the kind's storno code together with the same number and date.
bool stornoed(const std::vector<Row>& journal, const StockKind& kind, const DocKey& key) {
  return std::any_of(journal.begin(), journal.end(), [&](const Row& r) {
    return r.text("DOK") == kind.storno && r.integer("BR_DOK") == key.number && r.date("DATUM") == key.date;
  });
}

namespace {

// ROUND(price × quantity, 2): cents times thousandths.
Amount gross(Amount price, Amount quantity) { return divRound(__int128(price) * quantity, 1000); }
// ROUND(amount × pct / 100, 2) with the per cent in hundredths.
Amount percentOf(Amount amount, Amount pct) { return divRound(__int128(amount) * pct, 10000); }

}  // namespace

// Each line's base is cut first by the line discount and then by the document discount on what
// remains. The cash discount comes off last and only when cashConfirmed. Every step is rounded to
// the cent. For example price 1000 and quantity 2000 give gross 2000, and a 10 % discount (1000)
// leaves 1800. At rate 2500 that line adds VAT 450, and lines with the same rate share one entry.
std::map<Amount, RateSum> invoiceBreakdown(const std::vector<Line>& lines, const Invoice& inv) {
  std::map<Amount, RateSum> out;
  for (const Line& l : lines) {
    const Amount g = gross(l.price, l.quantity);
    Amount base = g - percentOf(g, l.discount);
    base -= percentOf(base, inv.documentDiscount);
    if (inv.cashConfirmed) base -= percentOf(base, inv.cashDiscount);
    RateSum& s = out[l.rate];
    s.base += base;
    s.vat += percentOf(base, l.rate);
  }
  return out;
}

// Rounds each line to the cent before summing.
Amount packagingOf(const std::vector<Line>& lines) {
  Amount sum = 0;
  for (const Line& l : lines) sum += gross(l.packaging, l.quantity);
  return sum;
}

// Ascending by rate. The prefixes stand as the book's field names.
const std::vector<RateColumn>& rateColumns() {
  static const std::vector<RateColumn> columns = {
      {500, "O_5_"}, {1300, "O_10_"}, {2200, "O_22_"}, {2300, "O_23_"}, {2500, "O_25_"}};
  return columns;
}

// Uses plus, so one unreadable IZNOS makes the total, and therefore cash(), unreadable.
Amount Receipt::total() const {
  Amount sum = 0;
  for (const ReceiptLine& l : lines) sum = plus(sum, l.amount);
  return sum;
}

// Headers are indexed by (BR_MALO, DATUM). When two headers share a key, the later index wins, so
// their lines attach to the later receipt.
std::vector<Receipt> receipts(const fs::path& folder) {
  std::vector<Receipt> out;
  std::map<std::pair<std::string, std::string>, std::size_t> byKey;
  for (const Row& r : liveRows(folder, "MALO_P")) {
    Receipt rc;
    rc.number = r.text("BR_MALO");
    rc.date = r.date("DATUM");
    // Drops the first character and reads the leading digits of the rest, so "2145" gives 145. A
    // number of one character or none gives 0.
    rc.sequence = rc.number.size() > 1 ? std::atoll(rc.number.substr(1).c_str()) : 0;
    rc.premises = r.text("FISK_PROST");
    rc.till = r.text("FISK_NAPL");
    rc.business = r.flag("R1");
    rc.partner = r.text("SIF_STR");
    rc.cheque = r.cents("IZN_CEK");
    rc.card = r.cents("IZN_CARD");
    rc.transfer = r.cents("IZN_TRANS");
    rc.other = r.cents("IZN_OST");
    byKey[{rc.number, rc.date}] = out.size();
    out.push_back(std::move(rc));
  }
  for (const Row& r : liveRows(folder, "MALOPROD")) {
    auto it = byKey.find({r.text("BR_MALO"), r.date("DATUM")});
    if (it == byKey.end()) continue;  // a line without its receipt: the book check names it
    const std::string usl = upper(r.text("USLUGA"));
    // The braced list follows ReceiptLine's member order. RABAT is read at 5 places, and USLUGA
    // counts as a service when it is "T" or "U".
    out[it->second].lines.push_back({r.text("SIF_PRO1"), r.quantity("KOLICINA"), r.cents("CIJENA"),
                                     r.cents("AMBALAZA"), r.scaled("RABAT", 5), r.cents("POREZ"), r.cents("IZNOS"),
                                     upper(r.text("X")) == "X", usl == "T" || usl == "U"});
  }
  return out;
}

namespace {

// A fiscal number "seq<s>premises<s>till" read back: `text` must be exactly
// `sequence` digits followed by `tail`.
struct Fiscal {
  // The leading digits of the text, as a number.
  std::int64_t sequence = 0;
  std::string tail;  // "<s>premises<s>till"
};

// Empty text is not all digits.
bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Needs at least one leading digit and something after the digits. For example "12-3-1" gives
// sequence 12 with tail "-3-1", while "12" alone gives nullopt.
std::optional<Fiscal> fiscal(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && std::isdigit(static_cast<unsigned char>(text[n]))) ++n;
  if (n == 0 || n == text.size()) return std::nullopt;
  return Fiscal{std::atoll(std::string(text.substr(0, n)).c_str()), std::string(text.substr(n))};
}

// "first-last" of one till's range: both fiscal numbers end in the same
// "<s>premises<s>till", whatever the separator.
std::optional<std::pair<Fiscal, Fiscal>> range(std::string_view text) {
  // The rest must split as T + "-" + digits + T, so its size is 2m + 1 + lastDigits. Shorter digit
  // runs are tried first. For example "5/1/2-9/1/2" leaves "/1/2-9/1/2" (size 10). With lastDigits
  // 1, m is 4, rest[4] is '-', the digit is "9" and "/1/2" repeats, so the range is 5 to 9 on tail
  // "/1/2".
  const std::optional<Fiscal> first = fiscal(text);
  if (!first) return std::nullopt;
  const std::string& rest = first->tail;  // tail "-" last-digits tail
  for (std::size_t lastDigits = 1; lastDigits + 1 < rest.size(); ++lastDigits) {
    if ((rest.size() - 1 - lastDigits) % 2 != 0) continue;
    const std::size_t m = (rest.size() - 1 - lastDigits) / 2;
    if (m == 0 || rest[m] != '-') continue;
    const std::string digits = rest.substr(m + 1, lastDigits);
    if (!allDigits(digits) || rest.compare(m + 1 + lastDigits, std::string::npos, rest, 0, m) != 0) continue;
    return std::make_pair(Fiscal{first->sequence, rest.substr(0, m)},
                          Fiscal{std::atoll(digits.c_str()), rest.substr(0, m)});
  }
  return std::nullopt;
}

// The till of a tail "<s>premises<s>till", and its premises.
std::pair<std::string, std::string> premisesAndTill(const std::string& tail) {
  // The first character is the separator, and its last occurrence splits premises from till. For
  // example "/1/2" gives premises "1" and till "2", while "/7" gives premises "7" and an empty
  // till. The pair is returned as (premises, till).
  if (tail.empty()) return {};
  const char sep = tail[0];
  const std::size_t last = tail.rfind(sep);
  if (last == 0) return {tail.substr(1), {}};
  return {tail.substr(1, last - 1), tail.substr(last + 1)};
}

}  // namespace

// Only "B" rows of the book are kept, each copied with its parse. A BR_IFA that is neither a range
// nor a fiscal number stays not understood and books nothing. The booked pointers point into
// receipts, which must outlive the result and must not grow.
std::vector<Settlement> settlements(const std::vector<Row>& book, const std::vector<Receipt>& receipts) {
  std::vector<Settlement> out;
  for (const Row& r : book) {
    if (r.text("VRST_DOK") != "B") continue;
    Settlement s{r, r.text("BR_IFA"), r.date("DATUM"), false, false, {}};
    const int year = r.year("DATUM");
    // Dates compare as "YYYYMMDD" text, so a plain string comparison orders them by day.
    auto sameYearBefore = [&](const Receipt& rc) { return yearOf(rc.date) == year && rc.date <= s.date; };
    // A range books the private receipts of its till, matching on till only and not on premises,
    // with sequences inclusive. A range row with SIF_KUP set goes on to the single-number branch,
    // because its text also parses as one fiscal number.
    if (const auto rg = range(s.number); rg && r.text("SIF_KUP").empty()) {
      s.understood = true;
      const auto [premises, till] = premisesAndTill(rg->first.tail);
      for (const Receipt& rc : receipts)
        if (!rc.business && rc.till == till && rc.sequence >= rg->first.sequence && rc.sequence <= rg->second.sequence &&
            sameYearBefore(rc))
          s.booked.push_back(&rc);
    } else if (const auto f = fiscal(s.number)) {
      s.understood = true;
      s.business = true;
      const auto [premises, till] = premisesAndTill(f->tail);
      for (const Receipt& rc : receipts)
        if (rc.business && rc.till == till && rc.premises == premises && rc.sequence == f->sequence && sameYearBefore(rc))
          s.booked.push_back(&rc);
    }
    out.push_back(std::move(s));
  }
  return out;
}

namespace {
constexpr std::size_t kDocumentWidth = 10;  // TRGOVAC.BR_DOK
}

// A blank BR_DOK never matches. BR_IFA is cut to the width of BR_DOK before it is compared, and
// the date must be equal.
bool manualTradeRow(const Row& r, const std::vector<ManualEntry>& entries) {
  const std::string doc = r.text("BR_DOK");
  if (doc.empty()) return false;
  for (const ManualEntry& e : entries)
    if (e.date == r.date("DATUM") && doc == e.number.substr(0, kDocumentWidth)) return true;
  return false;
}

// Only "B" rows for KUPAC "BLAGAJNA" with no SIF_KUP are considered. An entry is kept once at
// least one trade row matches it, even when their PROD_IZN sum to zero. Each entry's row points
// into book, which must outlive it.
std::vector<ManualEntry> manualEntries(const std::vector<Row>& book, const std::vector<Row>& trade) {
  std::vector<ManualEntry> out;
  for (const Row& r : book) {
    if (r.text("VRST_DOK") != "B" || r.text("KUPAC") != "BLAGAJNA" || !r.text("SIF_KUP").empty()) continue;
    ManualEntry e{&r, r.text("BR_IFA"), r.date("DATUM"), 0};
    bool any = false;
    for (const Row& t : trade)
      if (manualTradeRow(t, {e})) {
        e.trade = plus(e.trade, t.cents("PROD_IZN"));
        any = true;
      }
    if (any) out.push_back(std::move(e));
  }
  return out;
}

// A receipt listed twice is counted twice. For example IZNOS 1250 with no packaging at rate 2500
// gives base 1250 × 10000 / 12500 = 1000 and VAT 250. Services take the gross without its
// packaging.
Takings takings(const std::vector<const Receipt*>& receipts) {
  Takings t;
  for (const Receipt* rc : receipts)
    for (const ReceiptLine& l : rc->lines) {
      const Amount a = l.packaging == 0 ? 0 : divRound(__int128(l.packaging) * l.quantity, 1000);
      const Amount g = l.amount - a;
      const Amount base = divRound(__int128(g) * 10000, 10000 + l.rate);
      t.total += l.amount;
      t.packaging += a;
      if (l.service) t.services += g;
      RateSum& s = t.rates[l.rate];
      s.base += l.rate == 0 ? g : base;
      s.vat += l.rate == 0 ? 0 : g - base;
    }
  return t;
}

}  // namespace detail

using namespace detail;

Company::Company(fs::path f, std::string retail) : folder(std::move(f)), retailWarehouse(std::move(retail)) {}

// MSKLAD comes from the first live SETUP row of the station folder. A missing or empty SETUP
// leaves the retail warehouse blank.
Company Company::withStation(fs::path folder, const fs::path& station) {
  std::string retail;
  for (const Row& r : liveRows(station, "SETUP")) {
    retail = utf8(r.text("MSKLAD"));
    break;
  }
  return Company(std::move(folder), retail);
}

// Session variables that are missing or are not text read as empty. A session MSKLAD wins, and
// only when it is blank is the station folder under DBF2VAR read. The "7K" prefix of FIRMA is
// compared case-sensitively and untrimmed.
Company Company::ofSession() {
  auto text = [](std::string_view name) {
    const platform::Value* v = platform::variables().find(name);
    return v && v->isText() ? v->text() : std::string();
  };
  const fs::path folder = platform::os::mapPathForOpen(text("DBFVAR"));
  const std::string retail = trimmed(text("MSKLAD"));
  Company c = retail.empty() ? withStation(folder, platform::os::mapPathForOpen(text("DBF2VAR")))
                             : Company(folder, utf8(retail));
  const platform::Value* basis = platform::variables().find("PONAPLATI");
  c.paymentBasis = basis && basis->flag();
  c.wholesaleJournalAtPurchase = startsWith(text("FIRMA"), "7K");
  return c;
}

namespace {

// Rows print as a plain integer, money with 2 decimals and any other unit with 3. The fraction is
// zero-padded, so -1234 as money gives "-12.34" and 5 as a quantity gives "0.005". Testing
// kUnreadable first keeps -v from overflowing.
std::string figure(std::int64_t v, Unit unit) {
  if (v == kUnreadable) return "unreadable";
  if (unit == Unit::Rows) return std::to_string(v);
  const int places = unit == Unit::Money ? 2 : 3;
  const std::int64_t scale = unit == Unit::Money ? 100 : 1000;
  const std::int64_t a = v < 0 ? -v : v;
  std::string frac = std::to_string(a % scale);
  frac.insert(0, std::size_t(places) - frac.size(), '0');
  return (v < 0 ? "-" : "") + std::to_string(a / scale) + "." + frac;
}

}  // namespace

std::string Mismatch::text() const {
  std::ostringstream o;
  o << check << ": " << kind << " " << number << ": " << what << " expected " << figure(expected, unit) << ", found "
    << figure(found, unit);
  return o.str();
}

std::ostream& operator<<(std::ostream& out, const Mismatch& m) { return out << m.text(); }

// Checks run in this order, and each name prefixes its mismatch text.
const std::vector<Check>& checks() {
  static const std::vector<Check> all = {
      {"cards", checkCards},           {"journal", checkJournal}, {"book", checkBook},
      {"book columns", checkBookColumns}, {"trade book", checkTradeBook}, {"ledger", checkLedger},
      {"balances", checkBalances},
      {"reservations", checkReservations},
      {"archive", checkArchive},
      {"received book", checkReceivedBook},
      {"journal values", checkJournalValues},
      {"transfers", checkTransfers},
      {"stocktaking", checkStocktaking},
      {"fiscal", checkFiscal},
      {"vat form", checkVatForm},
      {"postings", checkPostings},
  };
  return all;
}

// Installs the folder-listing cache for this run only. Done clears the pointer on return and on an
// exception alike. Each check adds at most its one mismatch.
std::vector<Mismatch> runAll(const Company& company) {
  std::map<fs::path, detail::Listing> listings;
  detail::t_listings = &listings;
  struct Done {
    ~Done() { detail::t_listings = nullptr; }
  } done;
  std::vector<Mismatch> out;
  for (const Check& c : checks())
    if (Result r = c.run(company)) out.push_back(std::move(*r));
  return out;
}

}  // namespace zolt::reconcile
