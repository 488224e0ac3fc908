// lines.cpp - FAK_UNPR: the invoice's lines, its footer (the document
// kit's), posting, print and the stored print text.

#include "zolt/core/modules.h"
#include "zolt/core/net.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/invoices/entry.h"
#include "zolt/invoices/footer.h"
#include "zolt/invoices/posting.h"
#include "zolt/invoices/tables.h"
#include "zolt/invoices/take_over.h"
#include "zolt/partners/common.h"
#include "zolt/document_kinds/amounts.h"
#include "zolt/kit/footer.h"
#include "zolt/kit/line_table.h"
#include "zolt/lines/editor.h"
#include "zolt/lines/key_loop.h"
#include "zolt/lines/totals.h"

namespace zolt::invoices {

namespace con = platform::console;
namespace lines = partners::lines;
using core::t852;
using core::trim;
using platform::Value;

namespace {

// A text wider than the row ends on row 24, its first part on the row above.
void rowFailure(std::string_view cp852) {
  con::Console& c = con::console();
  core::ZVUK_UPOZ();
  const std::vector<std::string> rows = core::messageRows(cp852);
  const int top = 25 - int(rows.size());
  const std::string above = c.screen().save(top, 0, 24, 79);
  c.clear(top, 0, 24, 79);
  for (std::size_t i = 0; i < rows.size(); ++i) c.say(top + int(i), 0, rows[i], "W+/N");
  (void)c.keyboard().waitSeconds(0);
  c.screen().restore(top, 0, 24, 79, above);
  c.clear(24, 0, 24, 79);
}

}  // namespace

partners::lines::Context lineContext(const Invoice& inv) {
  lines::Context ctx;
  ctx.kind = lines::DocKind::Invoice;
  ctx.dBaza = inv.lineAlias;
  ctx.vrCij = "V";
  ctx.vrskl = inv.vrskl;
  ctx.date = inv.datFak;
  ctx.mVr3 = inv.bookKind();
  ctx.totalTooBig = [](Cents total) { return documents::totalMessage(*documents::findKind("FAK"), total); };
  return ctx;
}

const documents::DocumentKind& invoiceKind() { return *documents::findKind("FAK"); }

bool openLineTable(const Invoice& inv) { return documents::openLineTable(invoiceKind(), inv.number, inv.existing); }

std::optional<Totals> footerTotals(std::string_view lineAlias, double ukRab, double sktoPp) {
  return documents::footerTotals(invoiceKind(), lineAlias, ukRab, sktoPp);
}

namespace {

// The footer of the kit on the invoice's fields: the box (false when the
// total is too large for the books: row 24 says so, nothing more is asked),
// then the footer lines and the additional text.
bool footer(Invoice& inv) {
  documents::Footer f{inv.ukRab, inv.sktoPp, inv.sktoDn, inv.podn, inv.tekst, inv.totals};
  if (documents::footerBox(invoiceKind(), inv.lineAlias, f)) inv.totals = f.totals;
  inv.ukRab = f.docDiscount;
  inv.sktoPp = f.cashDiscount;
  inv.sktoDn = f.cashDays;
  if (const std::string tooBig = documents::totalMessage(invoiceKind(), inv.totals.total); !tooBig.empty()) {
    rowFailure(tooBig);
    return false;
  }
  documents::footerTexts(invoiceKind(), inv.existing, f);
  documents::additionalText(invoiceKind(), f);
  inv.podn = f.lines;
  inv.tekst = f.text;
  return true;
}

// Prints by the layout of the settings, on the invoice's header record; the
// layout stores the printed text in IZGLED and closes the line table.
void printInvoice(const Invoice& inv) {
  tb::WorkArea* h = areaOf(headerTable().alias());
  if (!h) return;
  core::setVar("M_BR_FAK", Value::number(inv.number));
  core::setVarText("D_BAZA", inv.lineAlias);
  (void)h->setOrder(1);
  const std::string n = std::to_string(inv.number);
  (void)h->seek(Value::character(std::string(8 - std::min<std::size_t>(8, n.size()), ' ') + n));
  while (h->found() && !h->eof() && h->isDeleted()) (void)h->skip(1);
  if (!h->found() || h->eof()) return;
  (void)tb::workAreas().select(h->number());
  const std::string layout = trim(core::varText("VR_FAK"));
  core::runRoutine(layout == "2" ? "FAK_ISP2" : layout == "3" ? "FAK_ISP3" : "FAK_ISP1");
}

}  // namespace

void FAK_UNPR() {
  con::Console& c = con::console();
  Invoice& inv = current();
  inv.lineAlias = core::upper(lineTableName(inv.number));
  core::setVarText("D_BAZA", inv.lineAlias);
  if (!openLineTable(inv)) return;
  // A saved invoice's editing is marked in its journal before a line changes.
  if (std::string why; inv.existing && !holdEditing(inv, &why)) {
    rowFailure(why);
    closeTable(inv.lineAlias);
    return;
  }
  lines::Context ctx = lineContext(inv);
  if (!core::varText("VR_CIJ").empty()) ctx.vrCij = core::varText("VR_CIJ");
  ctx.mRabb = partners::numVar("M_RABB");
  ctx.poruka1 = t852("Pretraž.:(Ctrl+F2=kol>0) (*DIO) F2-naziv, F3-šifra1, F4-šifra2");
  ctx.poruka3 = t852("Upis proizvoda...");
  bool reopened = inv.existing;
  for (;;) {
    if (reopened) ctx.mZbroj = lines::ZBR_REK(inv.lineAlias).value_or(0);
    {
      con::ScreenGuard guard(c);
      const std::string title = t852("Faktura br. ") + std::to_string(inv.number) + "   " +
                                trim(partners::textVar("M_PODUZ"));
      ctx.mDod = !(reopened && areaOf(inv.lineAlias)->recordCount() > 0);
      lines::drawLineScreen(ctx, title);
      c.keyboard().clearQueue();
      lines::runKeyLoop(ctx);
    }
    {
      tb::WorkArea& t = *areaOf(inv.lineAlias);
      (void)t.pack();
    }
    reopened = true;
    // A total too large for the books goes back to the lines: nothing is written.
    if (!footer(inv)) continue;
    inv.postingRan = true;
    const PostingResult r = postInvoice(inv);
    if (!r.tooLarge.empty()) {
      // An amount refused before the first write: back to the lines too.
      rowFailure(r.tooLarge);
      continue;
    }
    if (!r.complete) {
      rowFailure(documents::stoppedMessage(invoiceKind(), std::to_string(inv.number), r.failedTable, r.written));
    } else {
      printInvoice(inv);
    }
    break;
  }
  closeTable(inv.lineAlias);
}

void registerInvoiceRoutines() {
  registerInvoiceResume();
  core::registerRoutine("FAK_GL", FAK_GL);
  core::registerRoutine("FAK_UNOS", FAK_UNOS);
  core::registerRoutine("FAK_UNAD", FAK_UNAD);
  core::registerRoutine("FAK_UNVR", FAK_UNVR);
  core::registerRoutine("FAK_UNPR", FAK_UNPR);
  core::registerRoutine("FAK_BAZE", [] { (void)FAK_BAZE(); });
  core::registerRoutine("F3_VR_IRA", F3_VR_IRA);
  core::registerRoutine("F1_VR_IRA", F1_VR_IRA);
  core::registerRoutine("F2_FAK_OPER", [] { (void)F2_FAK_OPER(); });
  core::registerRoutine("CLEAR_STASI", [] { (void)CLEAR_STASI(); });
  core::registerRoutine("FAK_POH", [] { (void)FAK_POH(current()); });
  registerTakeOverRoutines();
}

}  // namespace zolt::invoices
