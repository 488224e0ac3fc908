// register.cpp - SKL_MJSK and SKL_MSPK.
#include "zolt/warehouse/register.h"

#include <algorithm>

#include "zolt/core/net.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/list_choice.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/warehouse/card.h"
#include "zolt/warehouse/layout.h"

namespace zolt::warehouse {

namespace tb = platform::tables;
namespace con = platform::console;
namespace fm = platform::forms;
using core::t852;
using core::trim;
using core::upper;
using core::varText;
using platform::Value;

namespace {

// The result of one pass over the register, used both to check the name and the point of sale
// before adding and to pick the next table number.
struct RegisterScan {
  bool nameTaken = false, posTaken = false;
  int highest = 0;
};

// Visits every record by number, deleted ones included, and compares trimmed texts. An empty pos
// never sets posTaken. The new number is highest + 1, so tables numbered 1, 2 and 5 give 6. The
// record position is restored at the end.
RegisterScan scanRegister(tb::WorkArea& r, const std::string& name, const std::string& pos) {
  RegisterScan out;
  const std::uint32_t keep = r.recno();
  (void)r.table().recount();
  for (std::uint32_t n = 1; n <= r.table().recordCount(); ++n) {
    if (!r.goTo(n).isOk()) break;
    if (trim(r.get("NAZIV").text()) == name) out.nameTaken = true;
    if (!pos.empty() && trim(r.get("BR_PROD").text()) == pos) out.posTaken = true;
    out.highest = std::max(out.highest, int(r.get("IME_DBF").num()));
  }
  (void)r.goTo(keep);
  return out;
}

// Rows of the register marked deleted are recalled (every way out of the
// form but the choice of a warehouse does it).
void recallRegister(tb::WorkArea& r) {
  bool any = false;
  for (std::uint32_t n = 1; n <= r.table().recordCount() && !any; ++n)
    if (r.goTo(n).isOk() && r.isDeleted()) any = true;
  if (!any || !r.lockFile().isOk()) return;
  for (std::uint32_t n = 1; n <= r.table().recordCount(); ++n)
    if (r.goTo(n).isOk() && r.isDeleted()) (void)r.recall();
  (void)r.unlock();
}

// Fills the variable with width blanks first, so the field shows that many characters. Esc returns
// the one-character text "\x1B", which callers compare against; any other exit returns the trimmed
// text.
std::string readText(int row, int col, int width, const char* picture, const char* var) {
  core::setVarText(var, std::string(std::size_t(width), ' '));
  fm::FormResult res = fm::editField(con::console(), row, col, fm::bindVariable(var), picture, {"SKL_MJSK", row, ""});
  if (res.exitKey == con::keys::kEsc) return "\x1B";
  return trim(varText(var));
}

}  // namespace

// Needs SKL_ID open and its file lock. The name is checked before the point of sale, which is kept
// only for kind 'M'. The new number goes into IME_DBF and all four index-name fields. KRE_SKL is
// called after M_IME holds that number.
AddResult addWarehouse(const std::string& name, char kind, const std::string& pos, Warehouse* added) {
  tb::WorkArea* r = tb::workAreas().find("SKL_ID");
  if (!r) return AddResult::Refused;
  AreaGuard keep;
  (void)tb::workAreas().select(r->number());
  if (!core::FIL_LOCK(0)) return AddResult::Refused;
  const std::string p = kind == 'M' ? pos : std::string();
  RegisterScan scan = scanRegister(*r, name, p);
  if (scan.nameTaken || scan.posTaken) {
    (void)r->unlock();
    // A taken name wins over a taken point of sale when both are found.
    return scan.nameTaken ? AddResult::DuplicateName : AddResult::DuplicatePos;
  }
  Warehouse w{name, kind, scan.highest + 1, p};
  if (!r->appendBlank().isOk()) {
    (void)r->unlock();
    return AddResult::Refused;
  }
  (void)r->replace("NAZIV", Value::character(name));
  (void)r->replace("VRSTA", Value::character(std::string(1, kind)));
  for (const char* f : {"IME_DBF", "IME_NTX1", "IME_NTX2", "IME_NTX3", "IME_NTX4"})
    (void)r->replace(f, Value::number(w.number));
  (void)r->replace("BR_PROD", Value::character(p));
  (void)r->unlock();
  core::setVarText("M_IME", std::to_string(w.number));
  (void)KRE_SKL();
  if (added) *added = w;
  return AddResult::Added;
}

// Enter makes the chosen warehouse active and closes everything without recalling deleted rows.
// F10 asks for a new warehouse's name, kind and, for kind 'M', its point of sale, then adds it.
// Every way out except Enter recalls the deleted rows.
void SKL_MJSK() {
  con::Console& c = con::console();
  tb::WorkAreas& wa = tb::workAreas();
  if (!core::openTable("DBFVAR", "SKL_ID", "SKL_ID", false, 10, {"skl_id"})) return;
  tb::WorkArea& r = *wa.find("SKL_ID");
  core::SM("mas_pro1");
  std::vector<std::uint32_t> recs;
  std::vector<std::string> items;
  for (tb::Status s = r.goTop(); s.isOk() && !r.eof(); s = r.skip(1)) {
    recs.push_back(r.recno());
    std::string name = r.get("NAZIV").text();
    name.resize(10, ' ');
    // Each item is the name padded to 10 characters, a space and the kind's first letter; recs
    // holds the record numbers in the same order.
    items.push_back(name + " " + r.get("VRSTA").text().substr(0, 1));
  }
  int pressed = 0;
  con::ListResult lr = con::listChoice(
      c, 18, 65, 22, 76, items, 1,
      [&](con::ListEvent& e) {
        pressed = e.key;
        if (e.key == con::keys::kEnter || e.key == con::keys::kEsc || e.key == con::keys::kF10)
          return con::ListAction::Leave;
        return con::ListAction::Continue;
      },
      {"SKL_MJSK", __LINE__, ""});
  // current counts from 1, so it picks recs[current - 1].
  if (pressed == con::keys::kEnter && lr.current >= 1 && lr.current <= int(recs.size())) {
    (void)r.goTo(recs[std::size_t(lr.current - 1)]);
    Warehouse w;
    w.name = trim(r.get("NAZIV").text());
    w.number = int(r.get("IME_DBF").num());
    setActiveWarehouse(w);
    (void)wa.closeAll();
    return;
  }
  if (pressed == con::keys::kF10) {
    core::SM("adr_pro2");
    const std::string name = readText(22, 48, 10, "@!", "M_NAZSKL");
    if (name != "\x1B" && !name.empty()) {
      // A name that is already taken only sounds a tone, and nothing is added.
      if (scanRegister(r, name, "").nameTaken) {
        core::ZVUK();
      } else {
        core::SM("skl_pro1");
        c.say(24, 29, "A = Materijalno; V = Veleprodajno; M = Maloprodajno");
        core::setVarText("M_VRSTA", " ");
        fm::Form f(c);
        f.add(22, 53, fm::bindVariable("M_VRSTA"), "!").valid([](const Value& v) {
          return v.text() == "A" || v.text() == "M" || v.text() == "V";
        });
        fm::FormResult fr = f.run({"SKL_MJSK", __LINE__, ""});
        const std::string kind = trim(varText("M_VRSTA"));
        std::string pos;
        // Esc or an empty kind ends the addition without adding anything.
        bool go = fr.exitKey != con::keys::kEsc && !kind.empty();
        if (go && kind == "M") {
          core::SM("skl_pro6");
          core::setVarText("M_BRPROD", std::string(5, ' '));
          fm::Form g(c);
          g.add(22, 51, fm::bindVariable("M_BRPROD"), "@!").valid([](const Value& v) { return !trim(v.text()).empty(); });
          fm::FormResult gr = g.run({"SKL_MJSK", __LINE__, ""});
          pos = trim(varText("M_BRPROD"));
          go = gr.exitKey != con::keys::kEsc && !pos.empty();
          // Only the point-of-sale result is used here, so a taken point of sale is refused before
          // addWarehouse locks the register.
          if (go && scanRegister(r, "\x01", pos).posTaken) {
            core::ZVUK();
            go = false;
          }
        }
        if (go) {
          Warehouse w;
          switch (addWarehouse(name, kind[0], pos, &w)) {
            case AddResult::Added:
              setActiveWarehouse(w);
              break;
            case AddResult::Refused:
              message24(t852("Skladište nije dodano: registar je zauzet. (tipka)"));
              break;
            // A duplicate name or point of sale found by addWarehouse under its lock only sounds a
            // tone.
            default:
              core::ZVUK();
          }
        }
      }
    }
  }
  recallRegister(r);
  (void)wa.closeAll();
}

// Returns 0 when an area is missing or both are the same, -1 when the target cannot be
// file-locked, and otherwise the number of cards added. IZBPR3 is 1 when prices are copied and 2
// when they are not.
int copySelectedCards(const std::string& from, const std::string& to, bool prices) {
  tb::WorkAreas& wa = tb::workAreas();
  tb::WorkArea* src = wa.find(from);
  tb::WorkArea* dst = wa.find(to);
  if (!src || !dst || src == dst) return 0;
  AreaGuard keep;
  (void)wa.select(dst->number());
  if (!core::FIL_LOCK(0)) return -1;
  core::setVar("IZBPR3", Value::number(prices ? 1 : 2));
  int added = 0;
  (void)src->setOrder(1);
  for (tb::Status s = src->goTop(); s.isOk() && !src->eof(); s = src->skip(1)) {
    // Only live cards with SELECT2 set and a nonblank code are copied, and a code the target
    // already has is skipped.
    if (src->isDeleted() || !src->get("SELECT2").flag()) continue;
    const std::string code = src->get("SIF_PRO1").text();
    if (core::trim(code).empty()) continue;
    (void)dst->seek(Value::character(code));
    if (dst->found()) continue;
    (void)wa.select(src->number());
    // SKL_REV runs with the source selected and SKL_POH2 with the target selected after the blank
    // append; that order hands each card from one to the other. If an append fails, the copying
    // stops.
    SKL_REV();
    (void)wa.select(dst->number());
    if (!dst->appendBlank().isOk()) break;
    (void)SKL_POH2();
    ++added;
  }
  (void)dst->unlock();
  return added;
}

void SKL_MSPK() {
  con::Console& c = con::console();
  tb::WorkAreas& wa = tb::workAreas();
  const std::string active = varText("SKL_AKT");
  const bool hide = wa.hideDeleted();
  wa.setHideDeleted(true);
  // Puts the hide-deleted setting back on every return, because the destructor runs at each exit.
  struct Restore {
    bool h;
    ~Restore() { platform::tables::workAreas().setHideDeleted(h); }
  } restore{hide};
  if (!core::openTable("DBFVAR", "SKL_ID", "SKL_ID", false, 10, {"skl_id"}) || !openStockCards(active)) {
    (void)wa.closeAll();
    return;
  }
  tb::WorkArea& r = *wa.find("SKL_ID");
  core::SM("mas_pro9");
  std::vector<Warehouse> list;
  std::vector<std::string> items;
  for (tb::Status s = r.goTop(); s.isOk() && !r.eof(); s = r.skip(1)) {
    Warehouse w;
    w.name = trim(r.get("NAZIV").text());
    w.number = int(r.get("IME_DBF").num());
    list.push_back(w);
    items.push_back(r.get("NAZIV").text());
  }
  con::ListResult lr = con::listChoice(c, 15, 51, 19, 62, items, 1, {}, {"SKL_MSPK", __LINE__, ""});
  // chosen counts from 1; no choice, or the active warehouse itself, ends with nothing copied.
  if (lr.chosen < 1 || list[std::size_t(lr.chosen - 1)].table() == active) {
    (void)wa.closeAll();
    return;
  }
  const Warehouse target = list[std::size_t(lr.chosen - 1)];
  if (!openStockCards(target.table(), false, 0, "SKL_CIL")) {
    (void)wa.closeAll();
    return;
  }
  core::SM("skl_pro3");
  const std::optional<bool> k =
      con::askYesNo(c, {.row = 23, .yesCol = 61, .noCol = 66, .yes = "DA", .no = "NE"}, {"SKL_MSPK", __LINE__, ""});
  // DA copies with prices and NE without; leaving without an answer copies nothing.
  if (k) {
    core::CEKAJ();
    const int n = copySelectedCards(active, "SKL_CIL", *k);
    if (n < 0) message24(t852("Kartice nisu prenesene: ciljno skladište je zauzeto. (tipka)"));
  }
  (void)wa.closeAll();
}

}  // namespace zolt::warehouse
