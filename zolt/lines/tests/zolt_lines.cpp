// zolt-lines - the document line editor on its own, on the first company of
// the working folder: `zolt-lines FAK|IZD|OTP|POV|OKL|NAR|PRE [number]`.
// It types the lines of that kind's line table of that number (created when
// missing) in the active warehouse; Esc packs the table and shows the totals
// until a key. A tool for trying the editor and for its end-to-end test.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/screens.h"
#include "zolt/core/session.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/core/util.h"
#include "zolt/partners/common.h"
#include "zolt/partners/files.h"
#include "zolt/lines/key_loop.h"
#include "zolt/lines/totals.h"
#include "zolt/partners/routines.h"

namespace con = zolt::platform::console;
namespace tb = zolt::platform::tables;
namespace core = zolt::core;
using namespace zolt::partners::lines;
using zolt::platform::Value;

namespace {

constexpr const char* kUsage = "usage: zolt-lines FAK|IZD|OTP|POV|OKL|NAR|PRE [number]\n";

const char* titleOf(DocKind k) {
  switch (k) {
    case DocKind::Invoice: return "FAKTURA";
    case DocKind::IssueSlip: return "IZDATNICA";
    case DocKind::DeliveryNote: return "OTPREMNICA";
    case DocKind::Return: return "POVRATNICA";
    case DocKind::WriteOff: return "OTPIS";
    case DocKind::Order: return "NARUDŽBA";
    case DocKind::Offer: return "PREDRAČUN";
    default: return "DOKUMENT";
  }
}

// The register's kind of warehouse `name` ("V" when it cannot be read).
std::string warehouseKind(const std::string& name) {
  const std::string reg = core::joinWin(core::varText("DBFVAR"), "skl_id");
  core::SelectGuard keep;
  bool opened = false;
  if (!zolt::core::openTable(zolt::partners::tableAt(reg, "skl_id", {reg}, false, &opened))) return "V";
  tb::WorkArea& r = tb::workAreas().current();
  (void)r.setOrder(1);
  (void)r.seek(Value::character(zolt::partners::padded(core::upper(name), 10)));
  const std::string kind = r.found() ? core::trim(r.get("VRSTA").text()) : "V";
  if (opened) zolt::core::closeTable("skl_id");
  return kind.empty() ? "V" : kind;
}

// The line table of the kind and number, created when missing (from its
// built-in definition when there is one, else with the editor's fields) and
// opened exclusively under its name.
bool openLineTable(DocKind kind, int number, std::string& alias) {
  alias = std::string(rules(kind).prefix) + std::to_string(number);
  const std::string win = core::joinWin(core::varText("DBFVAR"), alias);
  const std::filesystem::path path = core::tableFile(win);
  if (!std::filesystem::exists(path)) {
    const auto def = core::tabledefs::find(alias);
    const tb::Status st = def ? core::tabledefs::create(*def, path)
                              : tb::DbfTable::create(path.string(), lineFields(kind), false);
    if (!st.isOk()) return false;
  }
  return zolt::core::openTable(zolt::partners::tableAt(win, alias, {}, true));
}

std::string money(Cents c, const char* picture = "999,999,999,999.99") {
  return zolt::platform::expr::transform(Value::number(toNumber(c)), picture);
}

// The totals after the lines, until a key.
void showTotals(const std::string& alias) {
  con::Console& c = con::console();
  const Cents total = ZBR_REK(alias).value_or(0);
  const Cents discount = IZR_RABAT(alias).value_or(0);
  const std::optional<Breakdown> vat = IZR_POREZ(alias);
  c.clear(5, 0, 20, 79);
  c.clear(22, 0, 22, 79);
  c.say(6, 10, "Ukupni iznos:");
  c.say(6, 40, money(total));
  c.say(7, 10, "Rabat stavaka:");
  c.say(7, 40, money(discount));
  c.say(9, 10, core::t852("PDV po stopama:        Osnovica             Porez"));
  int row = 10;
  if (vat) {
    for (const RateRow& r : vat->rows) {
      if (row > 19) break;
      c.say(row, 10, zolt::platform::expr::transform(Value::number(r.rate), "999.99") + " %");
      c.say(row, 20, money(r.base));
      c.say(row, 40, money(r.vat));
      ++row;
    }
  }
  core::SREDINA("Pritisnite bilo koju tipku ...", 22);
  c.keyboard().wait(std::nullopt);
}

int run(DocKind kind, int number) {
  if (!core::openFirstCompany()) return 1;
  const std::string naz = core::varText("SKL_NAZ");
  if (naz.empty() || !PROM_SKL(naz)) return 1;
  (void)zolt::partners::openActivePartners();
  std::string alias;
  if (!openLineTable(kind, number, alias)) return 1;
  Context ctx;
  ctx.kind = kind;
  ctx.vrskl = warehouseKind(naz);
  ctx.vrCij = priceKind(kind, ctx.vrskl);
  ctx.povr = kind == DocKind::Return;
  ctx.dBaza = alias;
  ctx.mZbroj = ZBR_REK(alias).value_or(0);
  drawLineScreen(ctx, core::t852(std::string(titleOf(kind)) + " BR. " + std::to_string(number) + " - STAVKE"));
  runKeyLoop(ctx);
  if (tb::WorkArea* a = tb::workAreas().find(alias)) {
    if (!a->pack().isOk()) core::rowMessage(core::t852("Tablica stavaka nije sažeta."));
  }
  showTotals(alias);
  (void)tb::workAreas().closeAll();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<DocKind> kind = argc >= 2 ? kindOfCode(argv[1]) : std::nullopt;
  const int number = argc >= 3 ? std::atoi(argv[2]) : 1;
  if (!kind || number <= 0 || argc > 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  return core::runOnTerminal("zolt-lines", [&] {
    zolt::partners::registerPartnerRoutines();
    registerLineRoutines();
    const int status = run(*kind, number);
    con::console().clear();
    con::console().flush();
    return status;
  });
}
