// archive.cpp - "archive": one line-archive row per saved line of every
// document of a kind that keeps an archive.
#include <algorithm>
#include <map>
#include <set>

#include "zolt/system_tests/reconcile/books_private.h"

namespace zolt::reconcile {

using namespace detail;

namespace {

// A line as the archive repeats it: code and quantity.
using Entry = std::pair<std::string, Amount>;

// The kinds whose saving writes a line archive: the stock kinds and write-offs.
std::vector<StockKind> archiveKinds() {
  std::vector<StockKind> kinds = stockKinds();
  // Write-offs are appended after the stock kinds, so `checkArchive` checks them last, and a stock
  // kind's mismatch is reported before any write-off one.
  kinds.push_back({"OKL", "S.K", "OTPIS", "BR_OTP", "DAT_OTP", "OK_", "OTPS_ARH"});
  return kinds;
}

// Skips a company that lacks either the header table or the archive table. Otherwise it checks
// each live header's line table against the archive rows of that document and returns the first
// disagreement.
Result checkKind(const std::filesystem::path& dir, const StockKind& k) {
  if (!tableExists(dir, k.headers) || !tableExists(dir, k.archive)) return std::nullopt;
  // Keyed by number and date, so the same number on another date is a separate document with
  // separate archive rows.
  std::map<DocKey, std::vector<Entry>> archived;
  for (const Row& r : liveRows(dir, k.archive))
    archived[{r.integer(k.number), r.date(k.date)}].push_back({r.text("SIF_PRO1"), r.quantity("KOLICINA")});
  std::set<DocKey> withHeader;
  for (const Row& h : liveRows(dir, k.headers)) {
    const DocKey key{h.integer(k.number), h.date(k.date)};
    withHeader.insert(key);
    const std::string number = std::to_string(key.number);
    const std::optional<std::vector<Line>> lines = documentLines(dir, k, key.number);
    // A header whose line table cannot be read counts as one expected row and none found.
    if (!lines) return Mismatch{"archive", k.journal, number, "line table " + std::string(k.lines) + number, Unit::Rows, 1, 0};
    // `found` is a copy taken through `operator[]`, so a header without archive rows gets an empty
    // entry, which the later loop skips through its header test.
    std::vector<Entry> expected, found = archived[key];
    for (const Line& l : *lines) expected.push_back({l.code, l.quantity});
    if (found.size() != expected.size())
      return Mismatch{"archive", k.journal, number, std::string(k.archive) + " rows", Unit::Rows,
                      std::int64_t(expected.size()), std::int64_t(found.size())};
    // Sorting both sides makes the check independent of order: lines (M2, 2), (M1, 4) match
    // archive rows (M1, 4), (M2, 2).
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    // On the first differing pair, the found quantity is reported only when the code is the same;
    // a different code reports 0.
    for (std::size_t i = 0; i < expected.size(); ++i)
      if (expected[i] != found[i])
        return Mismatch{"archive", k.journal, number, std::string(k.archive) + " " + utf8(expected[i].first),
                        Unit::Quantity, expected[i].second, found[i].first == expected[i].first ? found[i].second : 0};
  }
  // Catches archive rows whose number and date belong to no live header.
  for (const auto& [key, rows] : archived)
    if (!withHeader.count(key) && !rows.empty())
      return Mismatch{"archive", k.journal, std::to_string(key.number), std::string(k.archive) + " rows without header",
                      Unit::Rows, 0, std::int64_t(rows.size())};
  return std::nullopt;
}

}  // namespace

Result checkArchive(const Company& company) {
  // Kinds are checked in order, and the first mismatch ends the check.
  return guarded("archive", [&]() -> Result {
    for (const StockKind& k : archiveKinds())
      if (Result m = checkKind(company.folder, k)) return m;
    return std::nullopt;
  });
}

}  // namespace zolt::reconcile
