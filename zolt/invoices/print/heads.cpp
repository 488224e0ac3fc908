// heads.cpp - letterhead, invoice heads of the three layouts and the footer.
#include <algorithm>
#include <cmath>
#include <ctime>

#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/util.h"
#include "zolt/invoices/company_rules.h"
#include "zolt/invoices/print/job.h"
#include "zolt/partners/choice.h"

namespace zolt::invoices::print {

namespace con = platform::console;
using core::rtrim;
using core::t852;
using core::trim;
using core::varText;

namespace {

std::string timeOfDay() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
  return buf;
}

// Place, date and time of the head ("Zadar, 02.03.2026., 10:15:00").
std::string placeDate(const Job& j) {
  return trim(varText("MMJESTO")) + ", " + platform::dates::dtoc(j.date) + "., " + timeOfDay();
}

std::string padRight(std::string s, std::size_t n) {
  if (s.size() < n) s.append(n - s.size(), ' ');
  return s;
}

// The tax number and delivery-note row.
std::string taxRow(const Job& j) {
  const std::string tax = j.vrsta2 == "E" ? "PDV broj kupca: " + trim(j.partner.country) + trim(j.partner.vatNumber)
                                          : "OIB kupca: " + j.partner.oib;
  return tax + " Otprem.br.: " + padRight(trim(j.deliveryNote), 5) + " dat.isporuke: " +
         platform::dates::dtoc(j.deliveryDate);
}

// Number and date in the order of their rows; `underline` overprints the
// number unless the bridge renders the pages.
void queueNumberAndDate(Job& j, const std::string& numberText, const std::string& underline, bool twoBlanks) {
  const std::string date = control("NORMAL") + placeDate(j);
  const std::string number = control("SIROKI") + numberText + (twoBlanks ? "  " : "");
  if (j.pos.datGr < j.pos.fakGr) queue(j, j.pos.datGr, j.pos.datLm, date);
  queue(j, j.pos.fakGr, j.pos.fakLm, number);
  if (!j.wMode) queue(j, j.pos.fakGr, j.pos.fakLm, underline);
  j.head.back().text += control("NORMAL2");
  if (j.pos.datGr >= j.pos.fakGr) queue(j, j.pos.datGr, j.pos.datLm, date);
}

void queueDeliveryAndOrder(Job& j, const std::string& deliveryLabel) {
  queue(j, j.pos.otpGr, j.pos.otpLm, taxRow(j));
  queue(j, j.pos.dosGr, j.pos.dosLm, deliveryLabel + j.delivery);
  queue(j, j.pos.narGr, j.pos.narLm, t852("Narudžba: ") + j.order);
}

// The column heading above the lines: rule, heading rows, rule.
void queueHeading(Job& j, bool secondRow, const std::string& before = {}) {
  if (!j.pos.naslov) return;
  int r = j.pos.redpPoc - (secondRow ? 4 : 3);
  queue(j, r++, j.lMargin, before + j.rule);
  queue(j, r++, j.lMargin, j.stup1);
  if (secondRow) queue(j, r++, j.lMargin, j.stup2);
  queue(j, r, j.lMargin, j.rule);
}

// The head of layout 2 with a given number text.
void layout2Head(Job& j, const std::string& numberText) {
  const bool bare = companyRule(CompanyRule::RqtHead, j.firma) || companyRule(CompanyRule::SevantHead, j.firma);
  if (!bare) {
    queueNumberAndDate(j, numberText, j.otpRac ? "__________________________ " : "_______________ ", true);
    queueDeliveryAndOrder(j, "Dostava : " + std::string(10, ' '));
  }
  queueHeading(j, false, control("USKI"));
}

}  // namespace

std::string Job::numberTitle(std::string_view invoiceWord) const {
  const std::string word = otpRac ? t852("Račun-otpremnica br. ") : t852(invoiceWord);
  return word + number + fisk;
}

std::string control(std::string_view setting) {
  return con::console().controlString(varText(setting));
}

std::string pic(double v, std::string_view picture) {
  return platform::expr::transform(platform::Value::number(v), picture);
}

void queue(Job& j, int row, int col, std::string text) {
  j.head.push_back({std::max(row, 0), std::max(col, 0), std::move(text), {}, {}});
}

void flushHead(Job& j) {
  con::Console& c = con::console();
  std::stable_sort(j.head.begin(), j.head.end(), [](const HeadItem& a, const HeadItem& b) {
    return a.row != b.row ? a.row < b.row : a.col < b.col;
  });
  // Nothing is written above the printer's row: that would eject a page.
  const int top = c.printFile().row();
  for (const HeadItem& h : j.head) {
    const int row = std::max(h.row, top);
    core::setVar("REDP", platform::Value::number(row));
    if (!h.codesBefore.empty()) partners::ZAGG(h.codesBefore);
    c.say(row, h.col, h.text);
    if (!h.codesAfter.empty()) partners::ZAGG(h.codesAfter);
  }
  j.head.clear();
}

void FAK_ZAG(Job& j) {
  j.hasLetterhead = false;
  std::string lines[8];
  for (int n = 1; n <= 8; ++n) {
    lines[n - 1] = varText("FAKZAG" + std::to_string(n));
    core::setVarText("ZAG" + std::to_string(n), lines[n - 1]);
    if (!trim(lines[n - 1]).empty()) j.hasLetterhead = true;
  }
  core::setVar("M_IMA_ZAG", platform::Value::logical(j.hasLetterhead));
  if (core::upper(trim(lines[0])) == "*SLIKA*") {
    queue(j, j.redp, j.lMargin, lines[0]);
    ++j.redp;
    return;
  }
  for (int n = 1; n <= 8; ++n) {
    const std::string id = "F" + std::to_string(n);
    j.head.push_back({j.redp, j.lMargin, lines[n - 1], id + "1", id + "2"});
    ++j.redp;
  }
}

void queuePartnerBlock(Job& j, bool formLine) {
  if (formLine && j.r1r2 == "2") queue(j, j.pos.strGr, j.pos.strLm, "Obrazac: R2");
  const PartnerBlock& p = j.partner;
  queue(j, j.pos.adrGr, j.pos.adrLm, p.name);
  queue(j, j.pos.adrGr + 1, j.pos.adrLm, p.contact);
  queue(j, j.pos.adrGr + 2, j.pos.adrLm, p.street);
  queue(j, j.pos.adrGr + 3, j.pos.adrLm, p.country + " - " + p.postCode + " " + p.town);
}

void FAK_ISPPN(Job& j) {
  queueNumberAndDate(j, j.numberTitle(), j.otpRac ? "__________________________ " : "_______________ ", true);
  queueDeliveryAndOrder(j, "Dostava : ");
  queueHeading(j, true);
}

void FAK_ISPN2(Job& j) { layout2Head(j, j.numberTitle()); }

void FAK_AUTOT(Job& j) {
  const std::string word = j.otpRac ? t852("Račun-otpremnica br. ") : t852("Račun br. ");
  layout2Head(j, word + trim(varText("BR_NET")) + "000-" + trim(j.partnerCode) + "-" + j.number);
}

void FAK_ISPN3(Job& j) {
  queueNumberAndDate(j, j.numberTitle("Račun   br. "), j.otpRac ? std::string(26, '_') : std::string(17, '_'), true);
  queueDeliveryAndOrder(j, "Dostava : " + std::string(10, ' '));
  queueHeading(j, false);
}

void FAK_PODN(Job& j) {
  con::Console& c = con::console();
  c.say(j.redp, j.lMargin,
        control("NORMAL") + t852("Način plaćanja: ") + trim(j.payment) + " // operater: " + trim(j.operatorName));
  j.redp += 2;
  for (const std::string& line : j.footer) {
    std::string text = line;
    for (std::size_t at; (at = text.find("<BROJ>")) != std::string::npos;) text.replace(at, 6, j.number + j.fisk);
    for (std::size_t at; (at = text.find("<KUPAC>")) != std::string::npos;) text.replace(at, 7, trim(j.partnerCode));
    text = rtrim(text);
    if (!text.empty()) c.say(j.redp, j.lMargin, text);
    ++j.redp;
  }
}

}  // namespace zolt::invoices::print
