// routines.cpp - the fiscal suffix, the stored print text, opening an
// invoice for its print and the routine names of the layouts.
#include "zolt/core/modules.h"
#include "zolt/core/net.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/number_format.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/invoices/print/invoice_print.h"
#include "zolt/invoices/print/job.h"
#include "zolt/partners/common.h"
#include "zolt/kit/printed_text.h"
#include "zolt/partners/files.h"

namespace zolt::invoices::print {

namespace tb = platform::tables;
using core::t852;
using core::trim;
using core::varText;
using platform::Value;

namespace {

// Sounds ZVUK_UPOZ, then shows the UTF-8 text, passed through t852, as a row message.
void warn(const std::string& utf8) {
  core::ZVUK_UPOZ();
  partners::rowMessage(t852(utf8));
}

}  // namespace

// Builds FISK_CRTIC + FISK_PROST + FISK_CRTIC + FISK_VNAP from the first SETUP record, with the
// two parts trimmed and the separator as stored, and saves it in FISK_DOD. An empty SETUP, or one
// that cannot be opened, leaves the suffix "".
std::string fiscalSuffix() {
  partners::SelectGuard keep;
  tb::WorkAreas& wa = tb::workAreas();
  std::string suffix;
  auto read = [&](tb::WorkArea& s) {
    if (s.eof()) return;
    const std::string dash = s.get("FISK_CRTIC").text();
    suffix = dash + trim(s.get("FISK_PROST").text()) + dash + trim(s.get("FISK_VNAP").text());
  };
  if (tb::WorkArea* s = wa.find("SETUP")) {
    // An already open SETUP is read from its top and then put back on the caller's record.
    const std::uint32_t at = s->recno();
    (void)s->goTop();
    read(*s);
    (void)s->goTo(at);
  } else if (core::openTable(partners::tableAt(core::joinWin(varText("DBF2VAR"), "setup"), "SETUP", {}))) {
    tb::WorkArea& s2 = wa.current();
    (void)s2.goTop();
    read(s2);
    zolt::core::closeTable("SETUP");
  }
  core::setVarText("FISK_DOD", suffix);
  return suffix;
}

bool storePrintedText() { return documents::storePrintedText(invoiceKind()); }

// Seeks the header by the number as an eight-wide key with no decimals. It then opens the line
// table under the alias FA_<number>, so 7 gives FA_7, and names it in D_BAZA. Returns false if a
// table fails to open, or with a warning if the number is unknown.
bool openInvoice(double number) {
  tb::WorkAreas& wa = tb::workAreas();
  const std::string dbf = varText("DBFVAR");
  const std::string headers = core::joinWin(dbf, "fakture");
  if (!core::openTable(partners::tableAt(headers, "FAKTURE", {headers}))) return false;
  tb::WorkArea& h = wa.current();
  (void)h.setOrder(1);
  (void)h.seek(Value::character(platform::numfmt::str(number, 8, 0)));
  if (!h.found()) {
    warn("Faktura " + trim(platform::numfmt::str(number, 8, 0)) + " ne postoji !");
    return false;
  }
  const std::string alias = "FA_" + trim(platform::numfmt::str(number, 8, 0));
  if (!core::openTable(partners::tableAt(core::joinWin(dbf, alias), alias, {}))) return false;
  core::setVarText("D_BAZA", alias);
  return true;
}

void registerInvoicePrintRoutines() {
  core::registerRoutine("FAK_ISP1", FAK_ISP1);
  core::registerRoutine("FAK_ISP2", FAK_ISP2);
  core::registerRoutine("FAK_ISP3", FAK_ISP3);
  // FAK_ISP chooses the layout from a setting; FAK_ISP_TIHO prints without the menu and drops the
  // result.
  core::registerRoutine("FAK_ISP", printByLayoutSetting);
  core::registerRoutine("FAK_ISP_TIHO", [] { (void)printWithoutMenu(); });
}

}  // namespace zolt::invoices::print
