// lookups.cpp - the look-ups of the receipt header, line loop and sheet.
#include "zolt/receipts/lookups.h"

#include <algorithm>
#include <functional>

#include "zolt/core/company_tables.h"
#include "zolt/core/live_rows.h"
#include "zolt/core/net.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/forms/browse.h"
#include "zolt/core/platform/forms/browse_sources.h"
#include "zolt/core/platform/values/number_format.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/partners/choice.h"
#include "zolt/partners/common.h"
#include "zolt/partners/lookups.h"
#include "zolt/receipts/entry.h"
#include "zolt/warehouse/support.h"

namespace zolt::receipts {

namespace tb = platform::tables;
namespace con = platform::console;
namespace fm = platform::forms;
namespace keys = con::keys;
namespace nf = platform::numfmt;
using core::t852;
using core::trim;
using platform::Value;

namespace {

// Runs a partners' look-up that works on a settings variable over `text`:
// the text goes into the variable, the routine runs, the variable comes back.
std::string throughVariable(std::string_view variable, std::string_view text, const std::function<void()>& routine) {
  // The variable is left holding what the routine put there; its earlier value is not restored.
  core::setVarText(variable, std::string(text));
  routine();
  return core::varText(variable);
}

// Keeps a key's handler and puts it back.
con::HotKeyHandler saved(int key) { return con::console().hotKeys().handler(key); }
void restore(int key, const con::HotKeyHandler& h) {
  con::HotKeys& k = con::console().hotKeys();
  // A null handler means the key had none, so the key is unbound rather than bound to an empty
  // handler.
  if (h) k.bind(key, h);
  else k.unbind(key);
}

}  // namespace

// ---------------------------------------------------------------- header

std::string F2_ADR(std::string_view code) {
  return throughVariable("M_SIF_DOB", code, [] { partners::ADR_DOK("M_SIF_DOB"); });
}

std::string F3_ADR(std::string_view code) {
  con::Console& c = con::console();
  // The screen guard and the F2/F3 suspension last until the choice returns.
  con::ScreenGuard screen(c);
  partners::KeySuspend off({keys::kF2, keys::kF3});
  core::setVarText("M_SIFRA", trim(code));
  // The search uses the trimmed code padded to 30. A chosen code comes back padded to 8; otherwise
  // the untrimmed text comes back as given.
  const partners::PartnerChoice chosen = partners::choosePartner(partners::padded(trim(code), 30));
  return chosen.chosen ? partners::padded(chosen.code, 8) : std::string(code);
}

// Both earlier handlers are taken before the new bindings. The new handlers hold code by
// reference, so the Value must outlive this object.
SupplierKeys::SupplierKeys(Value& code) : f2_(saved(keys::kF2)), f3_(saved(keys::kF3)) {
  con::HotKeys& k = con::console().hotKeys();
  k.bind(keys::kF2, [&code](con::HotKeyCall&) { code = Value::character(F2_ADR(code.text())); });
  k.bind(keys::kF3, [&code](con::HotKeyCall&) { code = Value::character(F3_ADR(code.text())); });
}

SupplierKeys::~SupplierKeys() {
  restore(keys::kF2, f2_);
  restore(keys::kF3, f3_);
}

// ---------------------------------------------------------------- line loop

namespace {

// The live line rows of the receipt in the line table's index order.
std::vector<std::uint32_t> linesOf(tb::WorkArea& z, long receipt) {
  // Pairs of line number and record number, so the sort orders by BR_STVK, with ties broken by
  // record number.
  std::vector<std::pair<long, std::uint32_t>> rows;
  (void)core::forEachLive(z, [&](const core::RowView& r) {
    if (long(r.num("RBR_KALK")) == receipt) rows.emplace_back(long(r.num("BR_STVK")), r.recno());
    return true;
  });
  std::stable_sort(rows.begin(), rows.end());
  std::vector<std::uint32_t> out;
  for (const auto& [line, recno] : rows) out.push_back(recno);
  return out;
}

// The receipt's lines for the browse: the line table stands on the
// current one.
class ReceiptLines final : public fm::BrowseSource {
 public:
  // at_ indexes rows_, and every move puts the line table on that record, so field reads during
  // the browse see the row under the cursor.
  ReceiptLines(tb::WorkArea& z, std::vector<std::uint32_t> rows) : z_(z), rows_(std::move(rows)) { sync(); }
  void goTop() override { goTo(0); }
  void goBottom() override { goTo(rows_.empty() ? 0 : rows_.size() - 1); }
  long skip(long n) override {
    // The target is clamped to the list. At index 2 of 5 rows, skip(10) goes to 4 and reports 2
    // moved; an empty list stays at 0 and reports 0.
    const long last = long(rows_.size()) - 1, to = std::clamp(long(at_) + n, 0L, std::max(last, 0L));
    const long moved = to - long(at_);
    goTo(std::uint64_t(to));
    return moved;
  }
  bool empty() override { return rows_.empty(); }
  std::uint64_t bookmark() override { return at_; }
  void goTo(std::uint64_t mark) override {
    at_ = std::size_t(mark);
    sync();
  }
  long count() override { return long(rows_.size()); }
  // The record number under the cursor; meaningful only when the list is not empty.
  std::uint32_t row() const { return rows_[at_]; }

 private:
  void sync() {
    // An index past the end leaves the table where it was.
    if (at_ < rows_.size()) (void)z_.goTo(rows_[at_]);
  }
  tb::WorkArea& z_;
  std::vector<std::uint32_t> rows_;
  std::size_t at_ = 0;
};

// The list's columns: field and heading.
constexpr std::pair<const char*, const char*> kLineColumns[] = {
    {"BR_STVK", "Broj stavke"}, {"SIF_PRO1", "Šifra proizvoda"}, {"NAZIV1", "Naziv proizvoda"},
    {"CJ_KN", "Nab. cijena"},   {"KOLICINA", "Kolicina"},          {"RABAT", "Rabat"},
    {"MARZA", "Marza"},         {"VEL_CIJ", "Vel. cijena"},        {"POREZ", "Porez %"},
    {"AMBALAZA", "Ambalaza"},   {"PR_CIJ", "Malopr. cijena"},
};

// DB_F2_FJ's deletion: the line marked deleted, the table packed when it
// can be had at once, the receipt's lines numbered 1, 2, 3 ... again. False
// when the line table could not be opened again (every table closed then).
bool deleteLine(const KindTables& t, long receipt, std::uint32_t row) {
  tb::WorkArea* z = core::areaOf("ZAPIS");
  if (!z) return false;
  {
    core::SelectGuard keep;
    (void)tb::workAreas().select(z->number());
    (void)z->goTo(row);
    // A record that cannot be locked is left undeleted; true is returned because the table is
    // still open.
    if (!core::REC_LOCK(core::openWait())) return true;
    (void)z->remove();
    (void)z->unlock();
    (void)z->commit();
  }
  // The pack: once, without waiting; another station's use leaves the row marked.
  const std::string index = t.kind == ReceiptKind::Import ? "kalk_01" : "kalk_02";
  // ZAPIS is closed before the pack and the file's own alias after it; the table is then opened
  // again as ZAPIS with the kind's index.
  core::closeTable("ZAPIS");
  (void)core::packTable({t.lines, {index}}, 0);
  core::closeTable(core::upper(t.lines));
  // On failure, every work area is closed and area 1 selected; false tells the caller the line
  // table is gone.
  if (!core::openTable("DBFVAR", t.lines, "ZAPIS", false, core::openWait(), {index})) {
    (void)tb::workAreas().closeAll();
    (void)tb::workAreas().select(1);
    return false;
  }
  // The area is looked up again because the table was closed and reopened.
  z = core::areaOf("ZAPIS");
  core::SelectGuard keep;
  (void)tb::workAreas().select(z->number());
  int n = 0;
  for (std::uint32_t r : linesOf(*z, receipt)) {
    (void)z->goTo(r);
    ++n;
    if (long(z->get("BR_STVK").num()) == n) continue;
    if (!core::REC_LOCK(core::openWait())) continue;
    (void)z->replace("BR_STVK", Value::number(n));
    (void)z->unlock();
  }
  (void)z->commit();
  return true;
}

}  // namespace

std::optional<int> F2_STAVKE(const KindTables& t, long receipt) {
  con::Console& c = con::console();
  tb::WorkArea* z = core::areaOf("ZAPIS");
  // An unopened line table, or a receipt with no lines, gives nullopt before anything is drawn.
  if (!z) return std::nullopt;
  std::vector<std::uint32_t> rows = linesOf(*z, receipt);
  if (rows.empty()) return std::nullopt;
  partners::KeySuspend off({keys::kF2});
  con::ScreenGuard screen(c);
  // The record before the browse is put back unless a line was deleted.
  const std::uint32_t at = z->recno();
  c.screen().fill(2, 2, 23, 77, ' ', c.standardAttr());
  c.box(2, 2, 23, 77, con::kFrameDouble, "W+/B");
  ReceiptLines lines(*z, std::move(rows));
  fm::Browser b(c, lines, 3, 3, 22, 76);
  for (const auto& [field, heading] : kLineColumns) b.addColumn(fm::fieldColumn(*z, field, t852(heading)));
  std::optional<int> chosen;
  bool deleted = false;
  (void)b.run(
      [&](fm::Browser&, int key) {
        if (key == keys::kEsc) return fm::kBrowseLeave;
        if (key == keys::kEnter) {
          // BR_STVK is read from the table, which ReceiptLines keeps on the cursor row.
          chosen = int(z->get("BR_STVK").num());
          return fm::kBrowseLeave;
        }
        if (key != keys::kDel) return fm::kBrowseContinue;
        const std::string line = c.screen().save(23, 0, 23, 79);
        c.say(23, 3, t852("Jeste li sigurni da želite obrisati ovu stavku ?"), "W+/R");
        // NE is proposed, and a question left without an answer counts as no.
        const bool sure =
            con::askYesNo(c, {.row = 23, .yesCol = 65, .noCol = 69, .yesProposed = false, .yes = "DA", .no = "NE"},
                          {"DB_F2_FJ", 0, ""})
                .value_or(false);
        c.screen().restore(23, 0, 23, 79, line);
        if (!sure) return fm::kBrowseContinue;
        // The line table is closed and opened again: the browse ends at once.
        deleted = true;
        (void)deleteLine(t, receipt, lines.row());
        return fm::kBrowseLeave;
      },
      {"DB_F2_FJ", 0, ""});
  // After a deletion the saved record is not used, and nullopt is returned even if a line had been
  // chosen.
  if (!deleted) (void)z->goTo(at);
  return deleted ? std::nullopt : chosen;
}

LineListKey::LineListKey(const KindTables& t, long receipt, Value& line) : f2_(saved(keys::kF2)) {
  // t and line are held by reference and must outlive the binding. A chosen number replaces the
  // field; when nothing is chosen, the field stays as it was.
  con::console().hotKeys().bind(keys::kF2, [&t, receipt, &line](con::HotKeyCall&) {
    if (const std::optional<int> n = F2_STAVKE(t, receipt)) line = Value::number(*n);
  });
}

LineListKey::~LineListKey() { restore(keys::kF2, f2_); }

// ---------------------------------------------------------------- sheet

std::optional<std::string> F2_SIF_PRO(std::string_view text) {
  const std::string before(text);
  const std::string code =
      throughVariable("UNOS", text, [] { partners::productLookup(partners::kProductLookups[1], "UNOS"); });
  // A result equal to the given text, or a blank one, gives nullopt, so choosing the code already
  // typed counts as no choice.
  if (code == before || trim(code).empty()) return std::nullopt;
  return code;
}

std::optional<std::string> F2_NAZ_PRO(std::string_view text) {
  const std::string before(text);
  const std::string code =
      throughVariable("UNOS", text, [] { partners::productLookup(partners::kProductLookups[0], "UNOS"); });
  // The same rule as F2_SIF_PRO, applied to the other product look-up.
  if (code == before || trim(code).empty()) return std::nullopt;
  return code;
}

const std::vector<PriceTakeOver>& priceTakeOvers() {
  // Built once on first use; each entry gives the routine, the kind, its sheet row and the
  // card-price letter.
  static const std::vector<PriceTakeOver> t = {
      {"F2_2_PR_N", ReceiptKind::Domestic, 5, 'N'},  {"F2_2_PR_V", ReceiptKind::Domestic, 16, 'V'},
      {"F2_2_PR_M", ReceiptKind::Domestic, 19, 'M'}, {"F2_1_PR_V", ReceiptKind::Import, 19, 'V'},
      {"F2_1_PR_M", ReceiptKind::Import, 22, 'M'},
  };
  return t;
}

const PriceTakeOver* priceTakeOver(ReceiptKind kind, int row) {
  // Returns the first entry matching both kind and row.
  for (const PriceTakeOver& p : priceTakeOvers())
    if (p.kind == kind && p.row == row) return &p;
  return nullptr;
}

namespace {

// Row 1 of `texts` looked up in the active warehouse: the card current, or nullptr.
bool lookUpRowOne(std::vector<std::string>& texts, bool unitAndGroup) {
  // Fewer than four texts, or a blank code, fail at once, before any table is touched.
  if (texts.size() < 4 || trim(texts[0]).empty()) return false;
  // The warehouse is the table named in SKL_AKT. It is opened here only when not already open, and
  // then closed afterwards; the guard restores the selected area.
  const std::string table = trim(core::varText("SKL_AKT"));
  core::SelectGuard keep;
  bool opened = false;
  tb::WorkArea* cards = core::areaOf(core::upper(table));
  if (!cards) {
    if (!warehouse::openStockCards(table, false, core::openWait())) return false;
    opened = true;
    cards = core::areaOf(core::upper(table));
  }
  // A deleted card counts as not found and changes no text.
  const bool found = warehouse::seekCode(*cards, trim(texts[0])) && !cards->isDeleted();
  if (found) {
    texts[0] = partners::padded(cards->get("SIF_PRO1").text(), 15);
    texts[1] = partners::padded(cards->get("NAZIV1").text().substr(0, 39), 40);
    // Here the unit goes to the third text and the group to the fourth.
    if (unitAndGroup) {
      texts[2] = partners::padded(cards->get("MJ_JED").text(), 3);
      texts[3] = partners::padded(cards->get("GR_PR").text(), 10);
    }
  }
  if (opened) core::closeTable(core::upper(table));
  return found;
}

}  // namespace

bool MOTO_SIF(std::vector<std::string>& texts) { return lookUpRowOne(texts, true); }
bool AUTO_SIF(std::vector<std::string>& texts) { return lookUpRowOne(texts, false); }

}  // namespace zolt::receipts
