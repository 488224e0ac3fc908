// lines.cpp - FAK_UNPR: the invoice's lines, the footer box, the footer
// texts, posting, print and the stored print text.
#include <filesystem>
#include <sstream>

#include "zolt/core/modules.h"
#include "zolt/core/net.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/platform/forms/text_editor.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/screens.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/core/util.h"
#include "zolt/invoices/entry.h"
#include "zolt/invoices/footer.h"
#include "zolt/invoices/posting.h"
#include "zolt/invoices/tables.h"
#include "zolt/partners/common.h"
#include "zolt/partners/documents/amounts.h"
#include "zolt/partners/lines/editor.h"
#include "zolt/partners/lines/key_loop.h"
#include "zolt/partners/lines/totals.h"

namespace zolt::invoices {

namespace con = platform::console;
namespace fm = platform::forms;
namespace fs = std::filesystem;
namespace keys = con::keys;
namespace lines = partners::lines;
using core::t852;
using core::trim;
using platform::Value;

namespace {

void say(int row, int col, std::string_view utf8) { con::console().say(row, col, t852(utf8)); }

std::string padded(std::string_view s, std::size_t n) { return partners::padded(s, n); }

// The file of a table of DBFVAR, found without regard to case.
std::string tablePath(std::string_view name) { return core::tableFile(core::joinWin(core::varText("DBFVAR"), name)); }

bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

void rowFailure(std::string_view cp852) {
  con::Console& c = con::console();
  core::ZVUK_UPOZ();
  c.clear(24, 0, 24, 79);
  c.say(24, 0, cp852.substr(0, 80), "W+/N");
  (void)c.keyboard().waitSeconds(0);
  c.clear(24, 0, 24, 79);
}

// Gives back to the cards the goods of a line table left by an entry that
// was cut off, then closes it.
void giveBackLeftover(const std::string& alias) {
  lines::Context ctx;
  ctx.kind = lines::DocKind::Invoice;
  ctx.dBaza = alias;
  ctx.vrCij = "V";
  const std::string active = core::varText("SKL_NAZ");
  tb::WorkArea& t = *areaOf(alias);
  for (tb::Status s = t.goTop(); s.isOk() && !t.eof(); s = t.skip(1)) {
    if (t.isDeleted()) continue;
    const lines::Line l = lines::DOK_REV1(ctx);
    if (!lines::movesStock(ctx, l)) continue;
    if (lines::PROM_SKL(l.sklad)) (void)lines::moveCard(l.sifPro1, l.kolicina);
  }
  (void)lines::PROM_SKL(active);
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

bool openLineTable(const Invoice& inv) {
  const std::string name = lineTableName(inv.number);
  const std::string path = tablePath(name);
  const std::string failure =
      t852("Datoteka ") + name + t852(" nije dostupna (druga stanica?) - unos je prekinut.");
  closeTable(name);
  if (!inv.existing && exists(path)) {
    // A table of this number with no header: an entry cut off before its posting.
    if (!ensureOpen(CompanyTable{name, {}}, true, 1)) {
      rowFailure(failure);
      return false;
    }
    giveBackLeftover(core::upper(name));
    closeTable(name);
    std::error_code ec;
    fs::remove(path, ec);
    fs::path memo = path;
    memo.replace_extension(".dbt");
    fs::remove(memo, ec);
  }
  if (!exists(path)) {
    const std::optional<core::tabledefs::TableDef> def = core::tabledefs::find(name);
    const std::string target = platform::os::mapPathForCreate(core::joinWin(core::varText("DBFVAR"), name + ".dbf"));
    if (!def || !core::tabledefs::create(*def, target).isOk()) {
      rowFailure(failure);
      return false;
    }
  }
  if (!ensureOpen(CompanyTable{name, {}}, true, 1)) {
    rowFailure(failure);
    return false;
  }
  // A table cut off on disk holds fewer lines than its header counts: it is
  // refused rather than edited and posted without its last lines.
  if (!areaOf(name)->table().wholeOnDisk()) {
    closeTable(name);
    rowFailure(t852("Datoteka ") + name + t852(" je oštećena - unos je prekinut."));
    return false;
  }
  return true;
}

std::optional<Totals> footerTotals(std::string_view lineAlias, double ukRab, double sktoPp) {
  tb::WorkArea* t = areaOf(lineAlias);
  if (!t) return std::nullopt;
  Totals r;
  r.zbroj = lines::ZBR_REK(lineAlias).value_or(0);
  r.iznRab = lines::IZR_RABAT(lineAlias).value_or(0);
  r.iznPor = lines::computeBreakdown(*t, lines::Discounts::Line, ukRab, sktoPp).vat;
  r.ukIznos = r.zbroj - r.iznPor + r.iznRab;
  r.pkIzn = r.ukIznos - r.iznRab;
  r.rab = lines::percentOf(r.pkIzn, ukRab);
  // The cash discount is what it takes off line by line, so that the amount
  // shown is the sum of the bases its VAT is computed on (as printed and,
  // once confirmed at payment, booked).
  const lines::Breakdown cash = lines::computeBreakdown(*t, lines::Discounts::LineDocumentAndCash, ukRab, sktoPp);
  r.skto = sktoPp == 0 ? 0 : r.pkIzn - r.rab - lines::baseOf(cash);
  r.porezShown = cash.vat;
  r.ambalaza = lines::IZR_AMB(lineAlias).value_or(0);
  r.shown = r.pkIzn - r.rab - r.skto + r.porezShown + r.ambalaza;
  const lines::Breakdown b = lines::computeBreakdown(*t, lines::Discounts::LineAndDocument, ukRab, sktoPp);
  r.porez = b.vat;
  r.total = r.pkIzn - r.rab + r.porez + r.ambalaza;
  // A total too large for the books is refused by the footer and the
  // posting; its breakdown is not written (it does not fit either).
  const bool fits = documents::totalMessage(*documents::findKind("FAK"), r.total).empty();
  if (fits && !lines::writePorez2(b)) return std::nullopt;
  core::setVar("M_ZBROJ", Value::number(lines::toNumber(r.zbroj)));
  core::setVar("M_IZNRAB", Value::number(lines::toNumber(r.iznRab)));
  core::setVar("M_IZNPOR", Value::number(lines::toNumber(r.iznPor)));
  core::setVar("X_RAB", Value::number(lines::toNumber(r.rab)));
  core::setVar("X_SKTO", Value::number(lines::toNumber(r.skto)));
  core::setVar("X_POREZ", Value::number(lines::toNumber(r.porez)));
  core::setVar("X_AMBALAZA", Value::number(lines::toNumber(r.ambalaza)));
  core::setVar("K_IZNOS", Value::number(lines::toNumber(r.total)));
  return r;
}

namespace {

// The footer box: document discount, cash discount and its days; the totals.
void footerBox(Invoice& inv) {
  con::Console& c = con::console();
  con::ScreenGuard guard(c);
  c.box(13, 2, 24, 77, con::kFrameDouble);
  c.clear(14, 3, 23, 76);
  const auto amount = [&](int row, Cents v) {
    c.say(row, 62, platform::expr::transform(Value::number(lines::toNumber(v)), "999,999,999.99"));
  };
  std::optional<Totals> t = footerTotals(inv.lineAlias, inv.ukRab, inv.sktoPp);
  if (!t) return;
  say(14, 5, "Zbroj :  ");
  amount(14, t->ukIznos);
  say(15, 5, "Rabat: - ");
  amount(15, t->iznRab);
  c.say(16, 5, std::string(72, '_'));
  say(17, 5, "Ukupno: ");
  amount(17, t->ukIznos - t->iznRab);
  say(18, 5, "Rabat (%): ");
  say(19, 5, "Casa sconto (%): ");
  say(19, 31, "Cs.scnt (dani): ");
  say(20, 5, "Porez  : ");
  say(21, 5, "Ambalažna naknada: ");
  c.say(22, 5, std::string(72, '_'));
  say(23, 5, "Sveukupno:");
  Value ukRab = Value::number(inv.ukRab);
  Value sktoPp = Value::number(inv.sktoPp);
  Value sktoDn = Value::number(inv.sktoDn);
  fm::Form f(c);
  f.add(18, 23, fm::bindValue("UK_RAB", ukRab), "999.99");
  f.add(19, 23, fm::bindValue("M_SKTOPP", sktoPp), "999.99");
  f.add(19, 47, fm::bindValue("M_SKTODN", sktoDn), "999");
  (void)f.run({"FAK_UNPR", __LINE__, ""});
  inv.ukRab = ukRab.num();
  inv.sktoPp = sktoPp.num();
  inv.sktoDn = int(sktoDn.num());
  t = footerTotals(inv.lineAlias, inv.ukRab, inv.sktoPp);
  if (!t) return;
  amount(18, t->rab);
  amount(19, t->skto);
  amount(20, t->porezShown);
  amount(21, t->ambalaza);
  amount(23, t->shown);
  inv.totals = *t;
  (void)c.keyboard().waitSeconds(0);
}

// The six footer lines: from the footer table by code for a new invoice,
// the stored ones for a reopened one; then edited on "fak_pod1".
void footerTexts(Invoice& inv) {
  con::Console& c = con::console();
  if (!inv.existing) {
    OpenedHere opened;
    std::array<std::string, 6> podn;
    for (std::string& p : podn) p = std::string(78, ' ');
    if (opened.ensure(CompanyTable{"podnoz", {"podnoz"}}, openWait())) {
      c.clear(22, 0, 22, 79);
      say(22, 1, "Unesite šifru podnožja (F2=pomoć): ");
      core::setVar("M_PODN", Value::character("  "));
      partners::KeySuspend previous{keys::kF2};
      c.hotKeys().bind(keys::kF2, [](con::HotKeyCall&) {
        core::setVarText("READVAR", "M_PODN");
        core::runRoutine("F2_PODN");
      });
      (void)fm::editField(c, 22, 37, fm::bindVariable("M_PODN"), "", {"FAK_UNPR", __LINE__, "M_PODN"});
      c.hotKeys().unbind(keys::kF2);
      const std::string code = padded(trim(core::varText("M_PODN")), 2);
      tb::WorkArea& p = *areaOf("PODNOZ");
      (void)p.setOrder(1);
      (void)p.seek(Value::character(code));
      if (p.found() && !p.isDeleted() && !trim(code).empty())
        for (int i = 0; i < 6; ++i) podn[std::size_t(i)] = padded(p.get("POD" + std::to_string(i + 1)).text(), 78);
    }
    inv.podn = podn;
  }
  con::ScreenGuard guard(c);
  core::SM("fak_pod1");
  std::array<Value, 6> v;
  fm::Form f(c);
  for (int i = 0; i < 6; ++i) {
    v[std::size_t(i)] = Value::character(padded(inv.podn[std::size_t(i)], 78));
    f.add(18 + i, 1, fm::bindValue("FAKPOD" + std::to_string(i + 1), v[std::size_t(i)]));
  }
  (void)f.run({"FAK_UNPR", __LINE__, ""});
  for (int i = 0; i < 6; ++i) inv.podn[std::size_t(i)] = v[std::size_t(i)].text();
  c.clear(22, 0, 22, 79);
}

void additionalText(Invoice& inv) {
  con::Console& c = con::console();
  if (trim(stationSetting("UN_SPEC_FA")) != "D") return;
  c.clear(22, 0, 22, 79);
  say(22, 3, "Želite upisati dodatni tekst? (specifikac.) ");
  const int k = con::menuChoose(c, con::rowMenu(22, {{50, "Da"}, {55, "Ne"}}), 2, {"FAK_UNPR", __LINE__, ""});
  c.clear(22, 0, 22, 79);
  if (k != 1) return;
  con::ScreenGuard guard(c);
  c.box(10, 0, 20, 79, con::kFrameDouble);
  say(22, 3, "F9 = pohrani i završi, F10 ili ESC = završi bez pohranjivanja ");
  fm::TextEditor ed(c, 11, 1, 19, 78, inv.tekst);
  ed.setHook(lines::MEM_FUN);
  const fm::EditorResult r = ed.run({"FAK_UNPR", __LINE__, "M_TEKST"});
  if (r.saved) inv.tekst = r.text;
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
    footerBox(inv);
    // A total too large for the books goes back to the lines: nothing is written.
    const std::string tooBig = documents::totalMessage(*documents::findKind("FAK"), inv.totals.total);
    if (tooBig.empty()) break;
    rowFailure(tooBig);
    reopened = true;
  }
  footerTexts(inv);
  additionalText(inv);
  const PostingResult r = FAK_POH(inv);
  if (!r.tooLarge.empty()) {
    rowFailure(r.tooLarge);
  } else if (!r.complete) {
    rowFailure(t852("Datoteka ") + r.failedTable + t852(" nije dostupna - faktura nije proknjižena. Spremite je ponovno."));
  } else {
    printInvoice(inv);
  }
  closeTable(inv.lineAlias);
}

void registerInvoiceRoutines() {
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
}

}  // namespace zolt::invoices
