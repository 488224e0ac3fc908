// heads.cpp - the invoice heads of the three layouts and the footer, queued
// in and written through the print frame.
#include <ctime>

#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/util.h"
#include "zolt/invoices/company_rules.h"
#include "zolt/invoices/print/job.h"
#include "zolt/document_kinds/kind.h"

namespace zolt::invoices::print {

using core::t852;
using core::trim;
using core::varText;

namespace {

// Reads the local wall-clock time through localtime_r and formats it as HH:MM:SS; the 16-byte
// buffer holds those 8 characters and the terminator. The time is the moment of printing and is
// not read from the invoice record.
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

// Only pads and never cuts: "12" with n = 5 becomes "12   ", while a longer text is returned whole
// and pushes the rest of the row to the right.
std::string padRight(std::string s, std::size_t n) {
  if (s.size() < n) s.append(n - s.size(), ' ');
  return s;
}

// The tax number and delivery-note row.
std::string taxRow(const Job& j) {
  // An invoice with VRSTA2 "E" prints the partner's country code joined directly to its VAT
  // number, for example "PDV broj kupca: " + "DE" + the number. Every other kind prints the OIB as
  // stored, untrimmed.
  const std::string tax = j.vrsta2 == "E" ? "PDV broj kupca: " + trim(j.partner.country) + trim(j.partner.vatNumber)
                                          : "OIB kupca: " + j.partner.oib;
  // The delivery-note number is padded to 5 characters so that the delivery-date label starts at
  // the same column for short numbers.
  return tax + " Otprem.br.: " + padRight(trim(j.deliveryNote), 5) + " dat.isporuke: " +
         platform::dates::dtoc(j.deliveryDate);
}

// Number and date in the order of their rows; `underline` overprints the
// number unless the bridge renders the pages.
void queueNumberAndDate(Job& j, const std::string& numberText, const std::string& underline, bool twoBlanks) {
  PrintFrame& f = j.frame;
  const auto num = f.positions().place("FAK"), dat = f.positions().place("DAT");
  const std::string date = control("NORMAL") + placeDate(j);
  const std::string number = control("SIROKI") + numberText + (twoBlanks ? "  " : "");
  // The date is queued before or after the number depending on which of the two rows comes first,
  // so the two items reach the queue in row order.
  if (dat.row < num.row) f.queue(dat.row, dat.col, date);
  // In W mode the number is followed directly by NORMAL2. Otherwise the underline is queued a
  // second time at the same place, so that it overprints the number before the pitch returns to
  // normal.
  if (f.wMode()) {
    f.queue(num.row, num.col, number + control("NORMAL2"));
  } else {
    f.queue(num.row, num.col, number);
    f.queue(num.row, num.col, underline + control("NORMAL2"));
  }
  if (dat.row >= num.row) f.queue(dat.row, dat.col, date);
}

void queueDeliveryAndOrder(Job& j, const std::string& deliveryLabel) {
  PrintFrame& f = j.frame;
  const auto otp = f.positions().place("OTP"), dos = f.positions().place("DOS"), nar = f.positions().place("NAR");
  f.queue(otp.row, otp.col, taxRow(j));
  f.queue(dos.row, dos.col, deliveryLabel + j.delivery);
  f.queue(nar.row, nar.col, t852("Narudžba: ") + j.order);
}

// The head of layout 2 with a given number text.
void layout2Head(Job& j, const std::string& numberText) {
  // Under either head rule this routine queues no number, date, delivery or order. Writer::head
  // queues those rows itself for such companies, but the condensed line heading is still queued
  // here.
  const bool bare = companyRule(CompanyRule::RqtHead, j.firma) || companyRule(CompanyRule::SevantHead, j.firma);
  if (!bare) {
    queueNumberAndDate(j, numberText, j.otpRac ? "__________________________ " : "_______________ ", true);
    queueDeliveryAndOrder(j, "Dostava : " + std::string(10, ' '));
  }
  // Layout 2 switches to condensed pitch (USKI) together with its column heading, so the lines
  // print in the narrow font.
  j.frame.queueHeading(control("USKI"));
}

}  // namespace

const documents::DocumentKind& invoiceKind() {
  // The kind is looked up once, on the first call, and the same reference is returned on every
  // later call.
  static const documents::DocumentKind& kind = *documents::findKind("FAK");
  return kind;
}

std::string Job::numberTitle(std::string_view invoiceWord) const {
  // OTP_RAC overrides the word passed in, so layout 3's spaced "Račun   br. " also becomes
  // "Račun-otpremnica br. " when it is set. The fiscal suffix follows the number directly.
  const std::string word = otpRac ? t852("Račun-otpremnica br. ") : t852(invoiceWord);
  return word + number + fisk;
}

std::string pic(double v, std::string_view picture) {
  return platform::expr::transform(platform::Value::number(v), picture);
}

void queuePartnerBlock(Job& j, bool formLine) {
  PrintFrame& f = j.frame;
  // The form line is printed only for R2 invoices when the caller asks for it. An R1 invoice never
  // gets one.
  if (formLine && j.r1r2 == "2") {
    const auto str = f.positions().place("STR");
    f.queue(str.row, str.col, "Obrazac: R2");
  }
  const PartnerBlock& p = j.partner;
  const auto adr = f.positions().place("ADR");
  // The partner block takes four consecutive rows starting at ADR: the name, the contact, the
  // street, then the country, postal code and town.
  f.queue(adr.row, adr.col, p.name);
  f.queue(adr.row + 1, adr.col, p.contact);
  f.queue(adr.row + 2, adr.col, p.street);
  f.queue(adr.row + 3, adr.col, p.country + " - " + p.postCode + " " + p.town);
}

void FAK_ISPPN(Job& j) {
  queueNumberAndDate(j, j.numberTitle(), j.otpRac ? "__________________________ " : "_______________ ", true);
  queueDeliveryAndOrder(j, "Dostava : ");
  j.frame.queueHeading();
}

void FAK_ISPN2(Job& j) { layout2Head(j, j.numberTitle()); }

void FAK_AUTOT(Job& j) {
  const std::string word = j.otpRac ? t852("Račun-otpremnica br. ") : t852("Račun br. ");
  // The number text is built as BR_NET, "000-", the partner code, "-" and the number, without the
  // fiscal suffix. For example BR_NET "12", partner "345" and number "67" give "Račun br.
  // 12000-345-67".
  layout2Head(j, word + trim(varText("BR_NET")) + "000-" + trim(j.partnerCode) + "-" + j.number);
}

void FAK_ISPN3(Job& j) {
  queueNumberAndDate(j, j.numberTitle("Račun   br. "), j.otpRac ? std::string(26, '_') : std::string(17, '_'), true);
  queueDeliveryAndOrder(j, "Dostava : " + std::string(10, ' '));
  j.frame.queueHeading();
}

void FAK_PODN(Job& j) {
  PrintFrame& f = j.frame;
  // The footer is written straight to the console at the current row, not through the head queue.
  // It then skips two rows before the footer lines, which carry the number with its suffix and the
  // partner code.
  platform::console::console().say(
      f.row, f.leftMargin,
      control("NORMAL") + t852("Način plaćanja: ") + trim(j.payment) + " // operater: " + trim(j.operatorName));
  f.row += 2;
  f.footerLines(j.footer, j.number + j.fisk, trim(j.partnerCode));
}

}  // namespace zolt::invoices::print
