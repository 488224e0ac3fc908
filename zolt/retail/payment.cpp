// payment.cpp - MAL_UNBX and the key handlers of the payment menu.
#include "zolt/retail/payment.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>

#include "zolt/core/net.h"
#include "zolt/core/output/pole.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/list_choice.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/screens.h"
#include "zolt/core/posting_steps.h"
#include "zolt/core/util.h"
#include "zolt/retail/common.h"
#include "zolt/retail/rules.h"
#include "zolt/retail/station_note.h"
#include "zolt/warehouse/support.h"

namespace zolt::retail {

namespace tb = platform::tables;
namespace con = platform::console;
namespace fm = platform::forms;
namespace pl = partners::lines;
using core::t852;
using core::trim;
using platform::Value;

std::vector<ReceiptLine> mergeLines(const std::vector<ReceiptLine>& lines) {
  std::vector<ReceiptLine> out;
  std::map<std::string, bool> counted;
  for (const ReceiptLine& l : lines) {
    if (l.deleted) continue;
    const std::string code = trim(l.code);
    if (counted[code]) continue;
    counted[code] = true;
    double sum = 0;
    for (const ReceiptLine& o : lines)
      if (!o.deleted && trim(o.code) == code) sum += o.quantity;
    sum = money::round(sum, 3);
    if (sum == 0) continue;
    ReceiptLine m = l;
    m.quantity = sum;
    // The discount per unit, off the goods (the fee stays whole).
    const Cents unitDiscount = pl::percentOf(pl::cents(l.price) - pl::cents(l.packaging), l.discount);
    m.amount = pl::gross(sum, l.price) - pl::gross(sum, pl::toNumber(unitDiscount));
    m.recno = 0;
    out.push_back(m);
  }
  return out;
}

Cents applyPercent(std::vector<ReceiptLine>& lines, double percent) {
  Cents total = 0;
  for (ReceiptLine& l : lines) {
    if (l.deleted) continue;
    l.discount = percent;
    l.amount = receiptLineAmount(l.quantity, l.price, l.packaging, percent);
    total += l.amount;
  }
  return total;
}

bool settleLastLine(std::vector<ReceiptLine>& lines, Cents target) {
  ReceiptLine* last = nullptr;
  for (ReceiptLine& l : lines)
    if (!l.deleted) last = &l;
  if (!last) return false;
  const Cents diff = target - lineSum(lines);
  if (diff == 0) return true;
  // The discount is off the goods: the fee stays whole in the amount.
  const Cents k = pl::gross(last->quantity, pl::toNumber(pl::cents(last->price) - pl::cents(last->packaging)));
  const Cents fee = pl::gross(last->quantity, last->price) - k;
  if (k == 0) return false;
  const Cents wanted = last->amount + diff - fee;
  const Cents discount = k - wanted;
  // The percent that gives the discount, then its neighbours in the field's
  // last decimal: the first one that rounds to the cent wanted is taken.
  const double base = money::round(double(discount) / double(k) * 100.0, 5);
  for (int step = 0; step <= 20; ++step) {
    for (int sign : {1, -1}) {
      const double pct = money::round(base + sign * step * 0.00001, 5);
      if (std::fabs(pct) >= 10000) continue;
      if (k - pl::percentOf(k, pct) == wanted) {
        last->discount = pct;
        last->amount = wanted + fee;
        return true;
      }
    }
  }
  return false;
}

PaymentParts paymentParts(char kind, Cents total, Cents cheques) {
  PaymentParts p;
  if (kind == kCheque) {
    p.cheque = total;
    return p;
  }
  // Cheques count only as far as they go toward the total, on its side of
  // zero: a refund's cheque part is 0 and the kind chosen pays it all.
  p.cheque = total >= 0 ? std::clamp(cheques, Cents(0), total) : std::clamp(cheques, total, Cents(0));
  p.part(kind) = total - p.cheque;
  return p;
}

double kindDiscount(const TillSettings& s, char kind) {
  if (kind == kCash) return s.discountCash;
  if (kind == kCard) return s.discountCard;
  return s.discountCheque;
}

namespace {

constexpr char kKinds[] = {kCash, kCard, kCheque, kTransfer, kOther};
Receipt* g_receipt = nullptr;  // the receipt the key handlers work on

// A part paid by cheque or card: above 0 and not above what the receipt
// still owes, else refused with `what` named on row 24.
std::function<bool(const Value&)> owedAtMost(Cents remaining, const char* what) {
  return [remaining, what](const Value& v) {
    const Cents x = pl::cents(v.num());
    if (x > 0 && x <= remaining) return true;
    core::ZVUK();
    core::rowMessage(t852(std::string(what) + " mora biti veći od 0 i ne veći od ostatka računa!"));
    return false;
  };
}

void showTotal(Cents total) {
  con::Console& c = con::console();
  c.clear(0, 44, 1, 79);
  c.clear(13, 20, 13, 60);
  if (total <= 9999999) {
    core::VEL_BROJK(pl::toNumber(total), 0, 44);
  } else {
    c.say(13, 20, "Zbroj: " + money(total, "999,999,999.99"));
  }
}

// Writes the lines back: the table emptied and filled again in order. Every
// line is checked first: a value its field cannot hold leaves the table as
// it was and gives the message (CP852).
std::string rewrite(tb::WorkArea& a, std::vector<ReceiptLine>& lines) {
  for (const ReceiptLine& l : lines)
    if (std::string m = lineRefusal(a, l); !m.empty()) return m;
  if (!a.zap().isOk()) return t852("Stavke računa se ne mogu prepisati.");
  bool ok = true;
  for (ReceiptLine& l : lines) {
    l.recno = 0;
    ok = writeLine(a, l) && ok;
  }
  return ok ? std::string() : t852("Stavke računa nisu sve upisane - provjerite račun.");
}

void setLoyaltyCode(tb::WorkArea& a, const std::string& code) {
  if (a.fieldIndex("VJER_SIF") < 0) return;
  for (std::uint32_t n = 1; n <= a.recordCount(); ++n)
    if (a.goTo(n).isOk()) (void)a.replace("VJER_SIF", Value::character(code));
  (void)a.commit();
}

// "Vjernosni klub?": the member and the member discount. A table that
// cannot be opened skips the step.
// Without discounts the member is chosen and shown with the discount field
// all the same (the licensee's lines carry the code); the payment gives the
// discount only where the till allows discounts.
void loyalty(Receipt& r) {
  con::Console& c = con::console();
  r.loyaltyCode.clear();
  r.loyaltyName.clear();
  r.loyaltyDiscount = 0;
  if (!core::openTable("DBFVAR", "VJER_CL", "VJER_CL", false, 5, {"vjer_cl1", "vjer_cl2"})) {
    core::rowMessage(t852("Članovi kluba vjernosti nisu dostupni - plaćanje bez popusta vjernosti."));
    return;
  }
  tb::WorkArea& v = *area("VJER_CL");
  c.say(15, 15, "Vjernosni klub?", "W+/N");
  Value code = Value::character(std::string(13, ' '));
  const int k = fm::editField(c, 15, 31, fm::bindValue("M_VJER_SIF", code), "", {"MAL_UNBX", __LINE__, "M_VJER_SIF"})
                    .exitKey;
  const std::string typed = trim(code.text());
  bool chosen = false;
  if (k != con::keys::kEsc && !typed.empty() && core::upper(typed) != "N") {
    (void)v.setOrder(1);
    if (v.seek(Value::character(fit(typed, 13))).isOk() && v.found() && !v.isDeleted()) {
      chosen = true;
    } else {
      std::vector<std::uint32_t> recs;
      std::vector<std::string> rows;
      auto collect = [&](bool all) {
        for (tb::Status s = v.goTop(); s.isOk() && !v.eof(); s = v.skip()) {
          if (v.isDeleted()) continue;
          const std::string sif = trim(v.get("SIFRA").text()), ime = trim(v.get("IME_PRE").text());
          const std::string u = core::upper(typed);
          if (!all && core::upper(sif).rfind(u, 0) != 0 && core::upper(ime).rfind(u, 0) != 0) continue;
          recs.push_back(v.recno());
          rows.push_back(fit(sif, 14) + fit(ime, 40) + transform(v.get("RABAT").num(), "999.99"));
        }
      };
      collect(false);
      if (rows.empty()) collect(true);
      if (!rows.empty()) {
        con::ScreenGuard guard(c);
        c.box(10, 6, 21, 74, con::kFrameDoubleFill, "W+/N");
        c.say(10, 8, t852(" Šifra         Prezime i ime                            Rabat "), "W+/N");
        con::ListResult lr = con::listChoice(c, 11, 7, 20, 73, rows);
        if (lr.chosen > 0 && lr.key != con::keys::kEsc) {
          (void)v.goTo(recs[std::size_t(lr.chosen - 1)]);
          chosen = true;
        }
      }
    }
  }
  if (chosen) {
    r.loyaltyCode = v.get("SIFRA").text();
    r.loyaltyName = trim(v.get("IME_PRE").text());
    c.say(15, 31, fit(r.loyaltyName, 17));
    const double own = v.get("RABAT").num();
    c.say(15, 49, "Rab.vj:", "W+/N");
    c.say(15, 61, "%");
    Value pct = Value::number(own);
    const int kk = numberField(15, 56, fm::bindValue("M_RAB_VJER", pct), "99.99", {"MAL_UNBX", __LINE__, ""}).exitKey;
    if (kk == con::keys::kEsc || (pct.num() != 0 && pct.num() != own)) {
      r.loyaltyDiscount = kk == con::keys::kEsc ? 0 : own;
      if (kk != con::keys::kEsc) {
        core::ZVUK();
        core::rowMessage(t852("Rabat člana može biti 0 ili ") + trim(transform(own, "99.99")) +
                         t852(" % - uzet je rabat člana."));
      }
    } else {
      r.loyaltyDiscount = pct.num();
    }
  }
  zolt::core::closeTable("VJER_CL");
  c.clear(15, 15, 15, 75);
}

// A cheque or card row written for a receipt, as the payment note keeps it:
// "number table recno bytes" (the record's bytes in hexadecimal).
struct NotedRow {
  std::string number, table;
  std::uint32_t recno = 0;
  std::string bytes;
};

std::vector<NotedRow> notedRows() {
  std::vector<NotedRow> out;
  for (const std::string& line : readStationNote(kPaymentNote)) {
    std::istringstream in(line);
    NotedRow n;
    std::string hex;
    if (!(in >> n.number >> n.table >> n.recno >> hex) || hex.size() % 2) continue;
    for (std::size_t i = 0; i < hex.size(); i += 2)
      n.bytes += static_cast<char>(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16));
    out.push_back(n);
  }
  return out;
}

bool writeNotedRows(const std::vector<NotedRow>& rows) {
  if (rows.empty()) {
    removeStationNote(kPaymentNote);
    return true;
  }
  std::vector<std::string> lines;
  for (const NotedRow& n : rows) {
    std::string hex;
    char b[3];
    for (unsigned char c : n.bytes) {
      std::snprintf(b, sizeof b, "%02X", c);
      hex += b;
    }
    lines.push_back(n.number + " " + n.table + " " + std::to_string(n.recno) + " " + hex);
  }
  return writeStationNote(kPaymentNote, lines);
}

// The current row of `a`, just written for receipt `number`, noted.
void noteRow(const std::string& number, const std::string& table, tb::WorkArea& a) {
  std::string rec;
  if (!a.table().readRecord(a.recno(), rec).isOk()) return;
  std::vector<NotedRow> rows = notedRows();
  rows.push_back({trim(number), table, a.recno(), rec});
  (void)writeNotedRows(rows);
}

// A noted row taken back (marked deleted): the row at its number when it
// still holds the noted bytes, else the last live row that does (a pack
// moved it); none: it is gone already. False when it cannot be had.
bool takeBack(const NotedRow& n) {
  const bool opened = !area(n.table);
  if (opened && !core::openTable("DBFVAR", n.table, n.table, false, 5, {})) return false;
  tb::WorkArea& a = *area(n.table);
  const auto same = [&](std::uint32_t recno) {
    std::string rec;
    return a.table().readRecord(recno, rec).isOk() && rec.size() == n.bytes.size() && !rec.empty() &&
           rec[0] != '*' && rec.compare(1, std::string::npos, n.bytes, 1) == 0;
  };
  bool ok = a.table().recount().isOk();
  const std::uint32_t count = a.table().recordCount();
  std::uint32_t at = 0;
  if (ok && n.recno <= count && same(n.recno)) at = n.recno;
  for (std::uint32_t r = count; ok && at == 0 && r >= 1; --r)
    if (same(r)) at = r;
  if (ok && at != 0) {
    (void)tb::workAreas().select(a.number());
    ok = a.goTo(at).isOk() && core::REC_LOCK(5);
    if (ok) {
      ok = a.remove().isOk();
      (void)a.unlock();
      ok = a.commit().isOk() && ok;
    }
  }
  if (opened) zolt::core::closeTable(n.table);
  return ok;
}

}  // namespace

bool takeBackEarlierPayments(const Receipt& r) {
  core::SelectGuard keep;
  const std::string number = trim(r.number);
  std::vector<NotedRow> kept;
  bool ok = true;
  for (const NotedRow& n : notedRows()) {
    // Another receipt's rows: it can no longer be reopened.
    if (n.number != number) continue;
    const bool thisPayment = n.table == "CEK" && std::find(r.chequeRows.begin(), r.chequeRows.end(), n.recno) !=
                                                      r.chequeRows.end();
    const bool stays = thisPayment || !takeBack(n);
    if (stays) kept.push_back(n);
    ok = ok && (thisPayment || !stays);
  }
  return writeNotedRows(kept) && ok;
}

PaymentOutcome MAL_UNBX(TillSettings& s, Receipt& r) {
  con::Console& c = con::console();
  tb::WorkArea* a = area(r.lineAlias);
  if (!a) return PaymentOutcome::Empty;
  // Lines deleted during entry go for good; equal codes merged when set so.
  (void)a->pack();
  std::vector<ReceiptLine> lines = readLines(*a);
  if (s.mergeLines) {
    std::vector<ReceiptLine> merged = mergeLines(lines);
    // Lines whose sum their fields cannot hold stay as they were typed.
    if (const std::string m = rewrite(*a, merged); !m.empty()) core::rowMessage(m);
    lines = readLines(*a);
    std::erase_if(lines, [](const ReceiptLine& l) { return l.deleted; });
  }
  if (lines.empty()) return PaymentOutcome::Empty;

  r.lineSum = lineSum(lines);
  c.say(2, 30, "Ukupni iznos: ", "W+/N");
  showTotal(r.lineSum);
  r.total = r.toPay = r.lineSum;
  c.clear(22, 0, 22, 79);
  r.shown = {};
  r.paid = {};
  r.open = r.total;
  c.box(14, 4, 22, 77, con::kFrameDoubleFill, "W+/N");

  // Amount discount: smaller than the total in absolute value.
  r.amountDiscount = 0;
  r.amountDiscountPercent = 0;
  // Discounts of every kind are given only where the till allows them.
  if (s.discounts && s.amountDiscount) {
    c.say(15, 15, "Iznos rab.:");
    Value amount = Value::number(0);
    const Cents total = r.total;
    (void)numberField(15, 27, fm::bindValue("M_RAB_IZN", amount), "99999999.99", {"MAL_UNBX", __LINE__, ""});
    Cents a2 = pl::cents(amount.num());
    if (std::llabs(a2) >= std::llabs(total)) {
      core::ZVUK();
      core::rowMessage(t852("Rabat u iznosu mora biti manji od iznosa računa - nije uzet."));
      a2 = 0;
    }
    r.amountDiscount = a2;
    if (a2 != 0) r.amountDiscountPercent = money::round(double(a2) / double(total), 7) * 100;
    c.clear(15, 15, 15, 75);
  }
  loyalty(r);

  if (s.display) core::PRIK2_DISP("UKUPNO:              ", pl::toNumber(r.total));
  core::clearRow(24);
  c.say(24, 6,
        std::string("Kupac=F4, Evidenc.kred.kart.=F9, Evidenc.") + t852("čeka=F10, ") +
            (s.paymentBasis ? t852("R2 rač=F6") : t852("R1 rač=F6")) + ", F5=paragon",
        "W+/N");
  g_receipt = &r;
  auto& hot = c.hotKeys();
  hot.bind(con::keys::kF10, [](con::HotKeyCall&) { MAL_CEK(*g_receipt); });
  hot.bind(con::keys::kF5, [](con::HotKeyCall&) { MAL_PARAGON(*g_receipt); });
  hot.bind(con::keys::kF4, [](con::HotKeyCall&) { MAL_KUP(*g_receipt); });
  hot.bind(con::keys::kF9, [](con::HotKeyCall&) { MAL_CARD(*g_receipt); });
  hot.bind(con::keys::kF6, [&s, &r](con::HotKeyCall&) {
    r.business = !r.business;
    con::console().say(3, 2, r.business ? t852(s.paymentBasis ? "Gotovinski R2 račun" : "Gotovinski R1 račun")
                                        : std::string(19, ' '),
                       "W+/N");
  });

  const std::vector<con::MenuItem> kinds = {
      {16, 15, "Gotovina   ", ""}, {17, 15, "Kartica    ", ""}, {18, 15, t852("Ček        "), ""},
      {19, 15, t852("Trans.rač. "), ""}, {20, 15, "Ostalo     ", ""},
  };
  int k = 0;
  while (k == 0) k = con::menuChoose(c, kinds, 1, {"MAL_UNBX", __LINE__, ""});
  const char kind = kKinds[k - 1];
  const int row = 15 + k;
  r.paymentKind = kind;

  // Discounts: the kind's default (or the amount discount's percent) plus the member's.
  const Cents before = r.lineSum;
  r.discountPercent = 0;
  if (s.discounts) {
    const char* picture = s.amountDiscount ? "999.99999" : "99.99";
    c.say(row, 29, "Rabat %:");
    Value v = Value::number(r.amountDiscount != 0 ? r.amountDiscountPercent : kindDiscount(s, kind));
    for (;;) {
      (void)numberField(row, 38, fm::bindValue("M_RABAT_M", v), picture, {"MAL_UNBX", __LINE__, ""});
      // The lines keep the percent with the member's in their RABAT: what it holds, and no more than 100.
      ReceiptLine probe;
      probe.discount = v.num() + r.loyaltyDiscount;
      const std::string m = v.num() < 0 || v.num() > 100 ? t852("Rabat mora biti između 0 i 100 % - upišite ga ponovo.")
                                                         : lineRefusal(*a, probe);
      if (m.empty()) break;
      core::ZVUK();
      core::rowMessage(m);
    }
    core::clearRow(24);
    const double pct = v.num() + r.loyaltyDiscount;
    if (r.loyaltyDiscount != 0) c.say(row, 45, "Uk.rabat: " + transform(pct, picture) + "%", "W+/N");
    r.discountPercent = pct;
    Cents total = before;
    if (pct != 0) total = applyPercent(lines, pct);
    if (r.amountDiscount != 0) {
      if (!settleLastLine(lines, before - r.amountDiscount)) {
        core::rowMessage(t852("Razlika rabata ostaje na ukupnom iznosu (zadnja stavka je ne može primiti)."));
      }
      total = lineSum(lines);
    }
    if (const std::string m = rewrite(*a, lines); !m.empty()) {
      // Nothing was changed: the receipt is paid as its lines stand.
      core::rowMessage(m);
      lines = readLines(*a);
      total = lineSum(lines);
      r.discountPercent = 0;
    }
    r.total = r.toPay = total;
    showTotal(total);
    if (s.display) core::PRIK2_DISP("UKUPNO:              ", pl::toNumber(total));
  }
  // The member's code on every line, with or without a discount (a member
  // whose discount was set to 0 still buys as a member).
  if (companyRule(CompanyRule::LoyaltyLineCode, s.company, s.licence) && !r.loyaltyCode.empty())
    setLoyaltyCode(*a, r.loyaltyCode);
  r.lineSum = r.total;

  // The kind takes what the cheques recorded with F10 leave.
  const Cents cheques = r.paid.cheque;
  r.paid = paymentParts(kind, r.total, cheques);
  r.shown.part(kind) = r.total;
  const Cents due = kind == kCheque ? 0 : r.paid.part(kind);
  if (kind == kCash) {
    c.say(15, 64, t852("Uplaćeno:"));
    // A refund is paid out: nothing is taken in and the whole amount is handed back.
    const Cents least = std::max(due, Cents(0));
    Value tendered = Value::number(pl::toNumber(least));
    // As wide as the amount it proposes: a total it could not show would
    // be taken unseen.
    const std::string picture = amountPicture(due);
    const int tc = s.discounts ? 64 : 29;
    for (;;) {
      (void)numberField(16, tc, fm::bindValue("X_UK_CASH", tendered), picture, {"MAL_UNBX", __LINE__, ""});
      if (pl::cents(tendered.num()) >= least) break;
      core::ZVUK();
      core::rowMessage(t852("Uplaćeni iznos je manji od iznosa za platiti!"));
    }
    core::clearRow(24);  // the amount is right now
    r.shown.cash = pl::cents(tendered.num());
    r.open = r.shown.cash - due;
    c.say(20, 15, std::string(60, '_'));
    c.say(21, 15, "Za vratiti: ", "W+/N");
    c.say(21, 28, money(std::llabs(r.open), amountPicture(r.open)));
  } else {
    c.say(16, 64, t852("Uplaćeno:"));
    c.say(row, s.discounts ? 64 : 29, money(r.total, amountPicture(r.total)), "W+/N");
    r.open = 0;
  }
  (void)c.keyboard().read(std::nullopt, {"MAL_UNBX", __LINE__, ""});
  for (int key : {con::keys::kF10, con::keys::kF5, con::keys::kF4, con::keys::kF9}) hot.unbind(key);
  g_receipt = nullptr;
  return PaymentOutcome::Paid;
}

void MAL_KUP(Receipt& r) {
  con::Console& c = con::console();
  con::ScreenGuard guard(c);
  core::SelectGuard keep;
  c.say(24, 2, "Kupac: ");
  Value v = Value::character(fit(r.customer, 60));
  (void)fm::editField(c, 24, 9, fm::bindValue("M_KUPAC", v), "", {"MAL_KUP", __LINE__, "M_KUPAC"});
  r.customer = v.text();
}

void MAL_PARAGON(Receipt& r) {
  con::Console& c = con::console();
  con::ScreenGuard guard(c);
  core::SelectGuard keep;
  c.say(24, 2, t852("Broj paragon računa: "));
  Value v = Value::character(fit(r.paperNumber, 20));
  (void)fm::editField(c, 24, 22, fm::bindValue("M_PARAGON", v), "", {"MAL_PARAGON", __LINE__, "M_PARAGON"});
  r.paperNumber = v.text();
}

void MAL_CARD(Receipt& r) {
  con::Console& c = con::console();
  con::ScreenGuard guard(c);
  core::SelectGuard keep;
  if (!core::openTable("DBFVAR", "CARD", "CARD", false, 5, {"card"})) return;
  tb::WorkArea& a = *area("CARD");
  std::vector<std::string> names;
  for (tb::Status s = a.goTop(); s.isOk() && !a.eof(); s = a.skip())
    if (!a.isDeleted()) names.push_back(fit(trim(a.get("NAZIV").text()), 23));
  zolt::core::closeTable("CARD");
  if (names.empty()) return;
  c.box(16, 55, 22, 79, con::kFrameDoubleFill, "W+/N");
  c.say(16, 57, "KRED.KART.", "W+/N");
  con::ListResult lr = con::listChoice(c, 17, 56, 21, 78, names);
  if (lr.chosen <= 0 || lr.key == con::keys::kEsc) return;
  c.say(23, 55, "Iznos: ");
  // What the receipt still owes bounds the card, as it bounds a cheque;
  // the card's amount shown is proposed, else that remainder.
  const Cents remaining = r.total - r.paid.cheque;
  Value amount = Value::number(pl::toNumber(r.shown.card != 0 ? r.shown.card : remaining));
  fm::Form f(c);
  tillDigits(f.add(23, 63, fm::bindValue("X_UK_CARD", amount), amountPicture(remaining, 7)))
      .valid(owedAtMost(remaining, "Iznos kartice"));
  if (f.run({"MAL_CARD", __LINE__, ""}).exitKey == con::keys::kEsc) return;
  // Recorded in CARD_REP only when the receipt is saved paid by card.
  r.shown.card = pl::cents(amount.num());
  r.cardKind = trim(names[std::size_t(lr.chosen - 1)]);
  r.cardAmount = r.shown.card;
}

bool recordCardPayment(const Receipt& r) {
  if (r.paymentKind != kCard || r.cardKind.empty()) return true;
  const Cents amount = std::min(r.cardAmount, r.paid.card);
  if (amount <= 0) return true;
  core::SelectGuard keep;
  const bool opened = !area("CARD_REP");
  if (opened && !core::openTable("DBFVAR", "CARD_REP", "CARD_REP", false, 5, {"card_rep"})) return false;
  tb::WorkArea& rep = *area("CARD_REP");
  (void)tb::workAreas().select(rep.number());
  bool ok = core::ADD_REC();
  if (ok) {
    ok = rep.replace("DATUM", Value::date(r.date)).isOk() &&
         rep.replace("NAZIV", Value::character(r.cardKind)).isOk() &&
         rep.replace("IZNOS", Value::number(pl::toNumber(amount))).isOk();
    (void)rep.unlock();
    ok = rep.commit().isOk() && ok;
    if (ok) noteRow(r.number, "CARD_REP", rep);
  }
  if (opened) zolt::core::closeTable("CARD_REP");
  return ok;
}

void MAL_CEK(Receipt& r) {
  con::Console& c = con::console();
  con::ScreenGuard guard(c);
  core::SelectGuard keep;
  tb::WorkArea* open = area("CEK");
  const bool opened = !open;
  if (opened && !core::openTable("DBFVAR", "CEK", "CEK", false, 5, {"cek"})) return;
  tb::WorkArea& cek = *area("CEK");
  core::SM("mal_cek1");
  for (;;) {
    const Cents remaining = r.total - r.paid.cheque;
    Value serial = Value::character(std::string(10, ' '));
    Value date = Value::date(platform::dates::today());
    Value account = Value::character(std::string(15, ' '));
    Value amount = Value::number(pl::toNumber(remaining));
    fm::Form f(c);
    f.add(9, 44, fm::bindValue("M_SER_BR", serial));
    f.add(11, 44, fm::bindValue("M_DAT_CEK", date));
    f.add(13, 53, fm::bindValue("M_TEK_RAC", account));
    // A cheque above what the receipt still owes is refused here.
    tillDigits(f.add(15, 42, fm::bindValue("M_IZNOS", amount), "999999999999999.99"))
        .valid(owedAtMost(remaining, "Iznos čeka"));
    if (f.run({"MAL_CEK", __LINE__, ""}).exitKey == con::keys::kEsc) break;
    const Cents x = pl::cents(amount.num());
    (void)tb::workAreas().select(cek.number());
    if (!core::ADD_REC()) break;
    const core::RowFields row = {{"BR_MALO", Value::character(r.number)}, {"SER_BR", serial}, {"DAT_CEK", date},
                                 {"TEK_RAC", account}, {"IZNOS", amount}, {"STATUS", Value::character("P")}};
    bool ok = core::putRow(cek, row);
    if (!ok) {
      // No half cheque: the new row blank and deleted.
      for (const auto& [field, v] : row) (void)cek.replace(field, Value());
      (void)cek.remove();
    }
    (void)cek.unlock();
    ok = cek.commit().isOk() && ok;
    if (!ok) {
      core::ZVUK();
      core::rowMessage(t852("Ček nije upisan - tablica CEK nije primila zapis."));
      break;
    }
    r.chequeRows.push_back(cek.recno());
    noteRow(r.number, "CEK", cek);
    r.paid.cheque += x;
    r.open = r.total - r.paid.cheque;
    if (r.open <= 0) break;
    core::clearRow(24);
    c.say(24, 33, t852("Unos čeka ?"));
    const bool more =
        con::askYesNo(c, {.row = 24, .yesCol = 46, .noCol = 52, .yes = "DA", .no = "NE"}, {"MAL_CEK", __LINE__, ""})
            .value_or(false);
    core::clearRow(24);
    if (!more) break;
  }
  r.toPay = r.open;
  if (opened) zolt::core::closeTable("CEK");
}

}  // namespace zolt::retail
