// print_menu.cpp - "Ispis": the kind, the shelf-label question, a number
// range or a browse of the register, and KLK_ISPS2, which prints.
#include <algorithm>
#include <optional>
#include <vector>

#include "zolt/core/company_tables.h"
#include "zolt/core/live_rows.h"
#include "zolt/core/output/report.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/number_format.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/partners/common.h"
#include "zolt/receipts/entry.h"
#include "zolt/receipts/labels.h"
#include "zolt/receipts/print.h"

namespace zolt::receipts {

namespace con = platform::console;
namespace fm = platform::forms;
namespace tb = platform::tables;
namespace nf = platform::numfmt;
using core::t852;
using platform::Value;

namespace {

struct Listed {
  long number = 0;
  bool posted = false;
  std::string line;
};

// The live register rows of a kind, in number order.
std::vector<Listed> registerRows(const KindTables& t) {
  // Starts empty and returns empty when the register cannot be opened, so callers treat an
  // unopenable register the same as one without receipts of this kind.
  std::vector<Listed> out;
  core::TableUse reg({"KLK_IMNK", {"klk_imnk"}});
  if (!reg.ok()) return out;
  (void)core::forEachLive(*reg, [&](const core::RowView& r) {
    // Rows whose BAZA_ZAP names another kind's line table belong to the other kind and are
    // skipped.
    if (r.text("BAZA_ZAP") != t.lines) return true;
    const long n = long(r.num("RBR_KALK"));
    // The display line's fields are the number (8 wide), supplier (30), invoice (15), receipt date
    // and warehouse (10), which line up under the heading written in KAL_ISPS.
    out.push_back({n, r.flag("PREUZETA"),
                   nf::str(double(n), 8, 0) + " " + partners::padded(r.text("DOBAV"), 30) + " " +
                       partners::padded(r.text("BR_RAC"), 15) + " " + platform::dates::dtoc(r.day("DAT_KALK")) + " " +
                       partners::padded(r.text("SKLAD"), 10)});
    return true;
  });
  // The stable sort keeps table order among equal numbers, and `back()` is then the highest
  // number, which KAL_ISPS proposes as the default range.
  std::stable_sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) { return a.number < b.number; });
  return out;
}

// The sticker labels of receipt `number`, when the label settings ask for them.
void printStickers(ReceiptKind kind, long number, bool posted) {
  const StickerSettings s = readStickerSettings();
  // No label settings asking for print means a silent return, with no message and no output
  // prepared.
  if (!s.print) return;
  const StickerResult r = stickerLabels(kind, number, posted, s);
  // On failure the message is shown on the status row and the keyboard wait holds it until a key
  // is pressed; nothing is printed.
  if (!r.ok) {
    core::ZVUK_UPOZ();
    core::rowMessage(t852(r.message));
    (void)con::console().keyboard().waitSeconds(0);
    return;
  }
  // No output is prepared when there are no labels, and nothing is written when PRIPREMA returns
  // false.
  if (r.labels.empty() || !core::PRIPREMA()) return;
  writeStickerLabels(r.labels, s);
  core::POZOR2();
}

}  // namespace

void KLK_ISPS2() {
  // KAL_ISPS stores menu choice 1 or 2 in IZBKLK, and only 1 selects the import tables.
  const ReceiptKind kind = core::var("IZBKLK").num() == 1 ? ReceiptKind::Import : ReceiptKind::Domestic;
  const long from = long(core::var("M_OD").num()), to = long(core::var("M_DO").num());
  // NLJ_RBR is nonzero only after a pick in the register browse; the range form resets it to 0, so
  // only a single picked receipt gets stickers.
  const long single = long(core::var("NLJ_RBR").num());
  ReceiptPrintOptions o = printOptionsFromSettings();
  o.shelfLabels = core::varFlag("IZBREG");
  bool any = false;
  bool posted = false;
  // The loop finds whether any live receipt falls in the range and takes the posted flag of the
  // picked one. For example, with from = to = single = 42 and row 42 posted, `any` and `posted`
  // are both true.
  for (const Listed& l : registerRows(tablesOf(kind)))
    if (l.number >= from && l.number <= to) {
      any = true;
      if (l.number == single) posted = l.posted;
    }
  // With nothing in range the message is shown and the function returns before PRIPREMA, so no
  // empty print is started.
  if (!any) {
    core::SM("kal_nm");
    core::SIGNAL();
    (void)con::console().keyboard().waitSeconds(0);
    return;
  }
  if (!core::PRIPREMA()) return;
  std::string unavailable;
  (void)writeReceipts(kind, from, to, o, &unavailable);
  if (!unavailable.empty()) {
    // The print ends there; what was written still reaches the output menu.
    con::Console& c = con::console();
    // Routing is saved and cleared so the warning reaches the screen rather than the print, then
    // restored so POZOR2 still finishes the output already written.
    const auto routing = c.routing();
    c.routing() = {};
    core::ZVUK_UPOZ();
    core::rowMessage(t852("Tablica " + unavailable + " se ne može otvoriti - ispis je prekinut !"));
    (void)c.keyboard().waitSeconds(0);
    c.routing() = routing;
  }
  core::POZOR2();
  // Stickers follow the finished receipt print, using the posted flag found in the register above.
  if (single != 0) printStickers(kind, single, posted);
}

void KAL_ISPS() {
  con::Console& c = con::console();
  con::ScreenGuard screen(c);
  (void)tb::workAreas().closeAll();
  core::SM("kal_ul1");
  // menuChoose returns 0 on Esc, 1 for import and 2 for domestic; the highlight starts on 2.
  const int k = con::menuChoose(c, con::columnMenu(9, 49, {"Inozemna kalkulac.", t852("Domaća kalkulacija")}), 2,
                                {"KAL_ISPS", 0, ""});
  if (k == 0) return;
  const KindTables& t = tablesOf(k == 1 ? ReceiptKind::Import : ReceiptKind::Domestic);
  core::setVar("IZBKLK", Value::number(k));
  core::SM("kal_pr2");
  c.clear(16, 21, 16, 78);  // the box's own question gives way to this one
  c.say(16, 32, t852("Želite li ispis etiketa za police? "));
  const std::optional<bool> shelf = con::askYesNo(
      c, {.row = 16, .yesCol = 70, .noCol = 75, .yesProposed = false, .yes = "DA", .no = "NE"}, {"KAL_ISPS", 0, ""});
  // Esc on the yes/no question abandons the whole print.
  if (!shelf) return;
  core::setVar("IZBREG", Value::logical(*shelf));
  core::setVar("NLJ_RBR", Value::number(0));
  std::vector<Listed> rows = registerRows(t);
  // The highest receipt number, or 0 when there are none, is proposed as both bounds of the range.
  const long highest = rows.empty() ? 0 : rows.back().number;
  // With KLK_TAB off the user types a number range; with it on they browse the register and print
  // one receipt per pick.
  if (!core::varFlag("KLK_TAB")) {
    core::SM("kal_od1");
    Value from = Value::number(double(highest)), to = Value::number(double(highest));
    fm::Form f(c);
    f.add(15, 57, fm::bindValue("M_OD", from), "99999999");
    // `from` is bound to the first field, so the check compares against the value just typed there
    // and rejects an upper bound below it.
    f.add(15, 70, fm::bindValue("M_DO", to), "99999999").valid([&](const Value& v) { return v.num() >= from.num(); });
    if (f.run({"KAL_ISPS", __LINE__, ""}).exitKey == con::keys::kEsc) return;
    core::setVar("M_OD", from);
    core::setVar("M_DO", to);
    KLK_ISPS2();
    (void)tb::workAreas().closeAll();
    return;
  }
  // Starting at the row count puts the highlight on the last, highest receipt; the clamp below
  // trims it to the window size.
  int choice = int(rows.size());
  for (;;) {
    // The register is reread on every pass, so the list shows the register's state after the
    // previous print.
    rows = registerRows(t);
    if (rows.empty()) {
      core::SM("kal_nm");
      core::SIGNAL();
      (void)c.keyboard().waitSeconds(0);
      break;
    }
    c.box(3, 0, 23, 79, con::kFrameDouble, "W+/B");
    c.clear(4, 1, 22, 78);
    c.say(3, 2, "ISPIS KALKULACIJE", "W+/N");
    c.say(4, 1, t852(" Rbr.klk. Dobavljač                      Br.rač.         Dat.klk. Skladište"));
    // The last 17 rows, the last one chosen first.
    const std::size_t first = rows.size() > 17 ? rows.size() - 17 : 0;
    std::vector<con::MenuItem> items;
    // Screen rows run from 5 downward: with 20 receipts, `first` is 3 and receipts 3 to 19 occupy
    // rows 5 to 21.
    for (std::size_t i = first; i < rows.size(); ++i) items.push_back({int(5 + i - first), 2, rows[i].line, ""});
    // The previous pick stays highlighted; clamping keeps it within 1 to the number of items
    // shown, for example 20 becomes 17.
    const int picked = con::menuChoose(c, items, std::clamp(choice, 1, int(items.size())), {"KAL_ISPS", 0, ""});
    if (picked == 0) break;
    choice = picked;
    // `picked` is 1-based within the shown window, so the offset `first` maps it back to the full
    // list.
    const Listed& l = rows[first + std::size_t(picked - 1)];
    core::setVar("M_OD", Value::number(double(l.number)));
    core::setVar("M_DO", Value::number(double(l.number)));
    core::setVar("NLJ_RBR", Value::number(double(l.number)));
    KLK_ISPS2();
    (void)tb::workAreas().closeAll();
  }
  (void)tb::workAreas().closeAll();
}

}  // namespace zolt::receipts
