// line_entry.cpp - _UNPR of the stock documents.
#include "zolt/stock_documents/line_entry.h"

#include <algorithm>

#include "zolt/core/company_tables.h"
#include "zolt/document_kinds/amounts.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/stock_documents/entry.h"
#include "zolt/stock_documents/note_print.h"
#include "zolt/partners/common.h"
#include "zolt/kit/footer.h"
#include "zolt/kit/line_table.h"
#include "zolt/kit/posting.h"
#include "zolt/lines/editor.h"
#include "zolt/lines/key_loop.h"
#include "zolt/lines/totals.h"
#include "zolt/warehouse/support.h"

namespace zolt::documents {

namespace con = platform::console;
namespace lines = partners::lines;
using core::t852;
using core::trim;

void lineEntry(const DocumentKind& k) {
  con::Console& c = con::console();
  Entry& e = currentEntry();
  StockHeader& h = e.header;
  if (!openLineTable(k, h.number, e.existing)) return;
  const std::string alias = core::upper(lineTableName(k, h.number));
  // What a reopened order or offer reserves is held in its journal until the save.
  if (e.existing && !h.takenOver && !holdReservations(k, h.number, *core::areaOf(alias))) {
    core::closeTable(alias);
    warehouse::message24(t852("Dnevnik knjiženja dokumenta nije dostupan - unos nije moguć."));
    return;
  }
  core::setVarText("D_BAZA", alias);
  lines::Context ctx;
  ctx.kind = *k.lineKind;
  ctx.dBaza = alias;
  ctx.vrskl = std::string(1, h.warehouseKind);
  ctx.vrCij = lines::priceKind(*k.lineKind, ctx.vrskl);
  ctx.povr = h.direction > 0 && k.movement == Movement::ByDirection;
  ctx.date = h.date;
  ctx.mRabb = e.lineDiscount;
  ctx.poruka1 = t852("Pretraž.:(Ctrl+F2=kol>0) (*DIO) F2-naziv, F3-šifra1, F4-šifra2");
  // A line whose running total the header cannot hold is refused.
  ctx.totalTooBig = [&k](Cents total) { return totalMessage(k, total); };
  // A document taken over into an invoice (reopened with F10): its lines are
  // the invoice's movement now, shown but not changed.
  ctx.readOnly = e.existing && h.takenOver;
  if (ctx.readOnly)
    ctx.poruka2 = t852("PREUZETO U FAKTURU - stavke se ne mijenjaju: ") + "\x18 \x19 PgUp PgDn Home End Esc";
  bool reopened = e.existing;
  for (;;) {
    if (reopened) ctx.mZbroj = lines::ZBR_REK(alias).value_or(0);
    {
      con::ScreenGuard guard(c);
      std::string title = t852(k.entryTexts().title) + std::to_string(h.number);
      if (k.partner && k.code != "IZD") title += "    " + trim(partners::textVar("M_PODUZ"));
      ctx.mDod = !(reopened && core::areaOf(alias)->recordCount() > 0);
      lines::drawLineScreen(ctx, title);
      c.keyboard().clearQueue();
      lines::runKeyLoop(ctx);
    }
    reopened = true;
    (void)core::areaOf(alias)->pack();
    Footer f;
    f.docDiscount = h.ukRab;
    f.cashDiscount = h.sktoPp;
    f.cashDays = h.sktoDn;
    f.lines = h.podn;
    f.text = h.tekst;
    if (!footerBox(k, alias, f)) {
      core::closeTable(alias);
      return;
    }
    h.ukRab = f.docDiscount;
    h.sktoPp = f.cashDiscount;
    h.sktoDn = f.cashDays;
    // A total too large for the header goes back to the lines: nothing is written.
    if (const std::string tooBig = totalMessage(k, std::max(f.totals.zbroj, f.totals.total)); !tooBig.empty()) {
      warehouse::message24(tooBig);
      continue;
    }
    footerTexts(k, e.existing, f);
    additionalText(k, f);
    h.podn = f.lines;
    h.tekst = f.text;
    h.zbroj = f.totals.zbroj;
    h.iznRab = f.totals.iznRab;
    h.iznPor = f.totals.iznPor;
    h.porez = f.totals.porez;
    h.total = f.totals.total;
    const SaveResult r = saveDocument(h, alias);
    if (!r.tooLarge.empty()) {
      // Refused before the first write: back to the lines.
      warehouse::message24(r.tooLarge);
      continue;
    }
    if (!r.complete) {
      warehouse::message24(stoppedMessage(k, std::to_string(h.number), r.failedTable, r.written));
    } else {
      printDocument(k, h.number, printLayout(k));
    }
    break;
  }
  core::closeTable(alias);
}

}  // namespace zolt::documents
