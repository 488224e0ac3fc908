// posted_rows.cpp - removal of the rows an invoice's posting wrote.
#include "zolt/invoices/posted_rows.h"

#include <vector>

#include "zolt/core/net.h"
#include "zolt/core/util.h"
#include "zolt/warehouse/support.h"

namespace zolt::invoices {

using core::t852;
using core::trim;

bool removeMatchingRows(std::string_view name, std::string_view alias, std::initializer_list<std::string_view> indexes,
                        const std::function<bool(const RowView&)>& match,
                        const std::function<void(tb::WorkArea&)>& before) {
  std::vector<std::uint32_t> hits;
  {
    TableUse t("DBFVAR", name, alias, indexes);
    if (!t.ok()) return false;
    forEachLive(*t, [&](std::uint32_t n, const RowView& r) {
      if (match(r)) hits.push_back(n);
      return true;
    });
    for (std::uint32_t n : hits) {
      (void)t->goTo(n);
      if (before) before(*t);
      (void)deleteLocked(*t);
    }
    if (!hits.empty()) (void)t->commit();
  }
  if (!hits.empty()) (void)packIfFree("DBFVAR", name, alias, indexes);
  return true;
}

bool removeJournalRows(int number, DayNumber date) {
  return removeMatchingRows("STATIST", "STATIST", {"statist", "statist2"}, [&](const RowView& r) {
    return r.text("DOK") == "FAK" && int(r.num("BR_DOK")) == number && r.day("DATUM") == date;
  });
}

double removeLedgerRows(int number, const std::string& partnerFile) {
  const std::string num = std::to_string(number);
  std::map<std::string, double> perPartner;
  double sum = 0;
  (void)removeMatchingRows(
      "A_ANLT", "A_ANLT", {"a_anlt"},
      [&](const RowView& r) {
        return core::upper(r.text("ADR")) == core::upper(trim(partnerFile)) && r.text("DOK") == "FAK" &&
               r.text("BR_DOK") == num;
      },
      [&](tb::WorkArea& a) {
        const double k = a.get("KUPAC").num();
        perPartner[trim(a.get("SIFRA1").text())] += k;
        sum += k;
      });
  // Each row's amount goes back from its own partner's turnover.
  if (!perPartner.empty() && openPartnerFile("ADR_STOR")) {
    tb::WorkArea& p = *area("ADR_STOR");
    core::SelectGuard keep;
    (void)tb::workAreas().select(p.number());
    for (const auto& [code, amount] : perPartner) {
      std::string key = code;
      key.resize(8, ' ');
      (void)p.setOrder(1);
      (void)p.seek(Value::character(key));
      if (!p.found() || !core::REC_LOCK(0)) continue;
      (void)p.replace("KUPAC", Value::number(round2(p.get("KUPAC").num() - amount)));
      (void)p.unlock();
    }
    (void)p.commit();
    close("ADR_STOR");
  }
  return round2(sum);
}

bool removeArchiveRows(int number) {
  return removeMatchingRows("FAKT_ARH", "FAKT_ARH", {"fakt_arh", "fakt_ar2", "fakt_ar3"},
                    [&](const RowView& r) { return int(r.num("BR_FAK")) == number; });
}

bool removeTradeBookRows(int number, DayNumber date) {
  const std::string num = std::to_string(number);
  return removeMatchingRows("TRGOVAC", "TRGOVAC", {"trgovac"}, [&](const RowView& r) {
    if (r.day("DATUM") != date || r.text("BR_DOK") != num) return false;
    const std::string opis = r.text("OPIS");
    for (const char* t : kTradeBookTexts) {
      const std::string w = t852(t);
      if (opis.compare(0, w.size(), w) == 0) return true;
    }
    return false;
  });
}

}  // namespace zolt::invoices
