// copy.cpp - KAL_PRE2 and DB_KLK4: a taken-over receipt copied open.
#include "zolt/receipts/copy.h"

#include <algorithm>

#include "zolt/core/company_tables.h"
#include "zolt/core/live_rows.h"
#include "zolt/core/net.h"
#include "zolt/core/posting_steps.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/kit/counter.h"
#include "zolt/receipts/entry.h"
#include "zolt/receipts/take_over.h"

namespace zolt::receipts {

namespace tb = platform::tables;
namespace con = platform::console;
using core::t852;
using core::trim;
using platform::Value;

namespace {

using Row = std::vector<std::pair<std::string, Value>>;

// The index has the table's name with A to Z folded to lower case; other characters stay.
core::CompanyTable tableNamed(const std::string& name) {
  std::string index = name;
  for (char& ch : index)
    if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
  return {name, {index}};
}

Row rowOf(const tb::WorkArea& a) {
  Row r;
  // Every field of the current record is taken in table order as name and value, so the row can be
  // filled into a table with the same field names.
  for (const tb::FieldDef& f : a.table().fields()) r.emplace_back(f.name, a.get(f.name));
  return r;
}

// The live rows of `a` whose RBR_KALK is `number`, in record order.
std::vector<std::uint32_t> rowsOfNumber(tb::WorkArea& a, long number) {
  std::vector<std::uint32_t> out;
  (void)core::forEachLive(a, [&](const core::RowView& r) {
    // RBR_KALK is compared after conversion to long, and only live rows are seen.
    if (long(r.num("RBR_KALK")) == number) out.push_back(r.recno());
    return true;
  });
  return out;
}

class Copy {
 public:
  Copy(const KindTables& t, long number, long newNumber) : t_(t), number_(number), newNumber_(newNumber) {}

  CopyOutcome run() {
    // All five tables, the register, the posted header and lines read from and the open header and
    // lines written to, must open before anything is read.
    for (const std::string& name : {std::string("KLK_IMNK"), t_.postedHeader, t_.postedLines, t_.header, t_.lines})
      if (!opened_.ensure(tableNamed(name), core::openWait())) return fail("Datoteka " + name + " se ne može otvoriti !");
    tb::WorkArea& reg = *core::areaOf("KLK_IMNK");
    // Row 0 means the register has no such number for the kind.
    const std::uint32_t row = findRegisterRow(reg, t_, number_);
    if (row == 0) return fail("Kalkulacija br. " + std::to_string(number_) + " ne postoji !");
    (void)reg.goTo(row);
    // Only a receipt already taken over may be copied; an open one is refused.
    if (!reg.get("PREUZETA").flag()) return fail("Kalkulacija br. " + std::to_string(number_) + " nije preuzeta !");
    registerRow_ = rowOf(reg);
    tb::WorkArea& ph = *core::areaOf(t_.postedHeader);
    const std::vector<std::uint32_t> headers = rowsOfNumber(ph, number_);
    if (headers.empty()) return fail("Kalkulacija br. " + std::to_string(number_) + " nema zaglavlja !");
    (void)ph.goTo(headers.front());
    header_ = rowOf(ph);
    tb::WorkArea& pl = *core::areaOf(t_.postedLines);
    for (std::uint32_t n : rowsOfNumber(pl, number_)) {
      (void)pl.goTo(n);
      lines_.push_back(rowOf(pl));
    }
    // Lines are ordered by BR_STVK; the sort is stable, so lines with the same number, or none,
    // which counts as 0, keep their record order.
    std::stable_sort(lines_.begin(), lines_.end(), [](const Row& a, const Row& b) { return line(a) < line(b); });

    const documents::Counter counter{"KLK_RBR", t_.counterField};
    // An unreadable counter stops the copy before any lock is taken or anything is written.
    const std::optional<int> seen = documents::readCounter(counter);
    if (!seen) return fail("Brojač kalkulacija se ne može pročitati !");
    std::string refused = "Uneseni broj već postoji !";
    const documents::ClaimResult claim = documents::claimNumber(counter, int(newNumber_), *seen, [&] {
      // Asked again under the counter's lock, so a number registered since the user typed it is
      // refused and nothing is written.
      if (findRegisterRow(reg, t_, newNumber_) != 0) return false;
      if (std::string failed = write(); !failed.empty()) {
        // The write's own message replaces the default one, so the user sees which table failed.
        refused = failed;
        return false;
      }
      return true;
    });
    // Failed means the counter itself could not be taken; Refused carries either the
    // existing-number message or the write's failure.
    if (claim.claim == documents::Claim::Failed) return fail("Brojač kalkulacija je zauzet, pokušajte ponovo !");
    if (claim.claim == documents::Claim::Refused) return fail(refused);
    // Groups are added only after a copy is written, and a failure there does not change the
    // outcome.
    addGroups();
    CopyOutcome out;
    out.done = true;
    return out;
  }

 private:
  const KindTables& t_;
  long number_, newNumber_;
  core::OpenedHere opened_;
  Row registerRow_, header_;
  std::vector<Row> lines_;

  static CopyOutcome fail(std::string m) {
    CopyOutcome out;
    out.message = std::move(m);
    return out;
  }
  static long line(const Row& r) {
    for (const auto& [name, v] : r)
      if (name == "BR_STVK") return long(v.num());
    return 0;
  }
  static Value field(const Row& r, std::string_view name) {
    for (const auto& [n, v] : r)
      if (n == name) return v;
    return Value::character("");
  }

  // Appends `fields` to `a` under the new number; "" or the failed table.
  std::string append(tb::WorkArea& a, const std::string& name, Row fields) {
    (void)tb::workAreas().select(a.number());
    // ADD_REC takes no area, which is why `a` is selected just before it.
    if (!core::ADD_REC(core::openWait())) return "Datoteka " + name + " je zauzeta !";
    for (auto& [n, v] : fields)
      if (n == "RBR_KALK") v = Value::number(double(newNumber_));
    core::fillRow(a, fields);
    // The record is unlocked whether or not the buffer was written; commit is only tried after a
    // good write.
    const bool ok = a.writeBuffer().isOk();
    (void)a.unlock();
    if (!ok || !a.commit().isOk()) return "Datoteka " + name + " se ne može zapisati !";
    return {};
  }

  // Under the counter's lock: rows of the new number left by a copy cut
  // off before its register row go, then the header, the lines and at the
  // end the register row (which makes the number the kind's).
  std::string write() {
    core::SelectGuard keep;
    for (const std::string& name : {t_.header, t_.lines}) {
      tb::WorkArea& a = *core::areaOf(name);
      (void)tb::workAreas().select(a.number());
      // Removing rows left by an interrupted copy first keeps a second attempt from doubling the
      // header or lines; a row that cannot be locked stops the copy.
      for (std::uint32_t n : rowsOfNumber(a, newNumber_)) {
        (void)a.goTo(n);
        if (!core::REC_LOCK(core::openWait())) return "Datoteka " + name + " je zauzeta !";
        (void)a.remove();
        (void)a.unlock();
      }
    }
    if (std::string f = append(*core::areaOf(t_.header), t_.header, header_); !f.empty()) return f;
    for (const Row& l : lines_)
      if (std::string f = append(*core::areaOf(t_.lines), t_.lines, l); !f.empty()) return f;
    // The register row is built anew: PREUZETA false makes the copy an open receipt, while date,
    // warehouse and supplier come from the original.
    const Row reg = {{"RBR_KALK", Value::number(double(newNumber_))},
                     {"BAZA_ZAP", Value::character(t_.lines)},
                     {"PREUZETA", Value::logical(false)},
                     {"DAT_KALK", field(registerRow_, "DAT_KALK")},
                     {"SKLAD", field(registerRow_, "SKLAD")},
                     {"SIF_DOB", field(registerRow_, "SIF_DOB")},
                     {"DOBAV", field(registerRow_, "DOBAV")}};
    return append(*core::areaOf("KLK_IMNK"), "KLK_IMNK", reg);
  }

  // A product group of a line that GRPR no longer has is added.
  void addGroups() {
    core::OpenedHere groups;
    // If GRPR cannot be opened, groups are left as they are without a message.
    if (!groups.ensure({"GRPR", {"grpr"}}, core::openWait())) return;
    tb::WorkArea& g = *core::areaOf("GRPR");
    core::SelectGuard keep;
    (void)tb::workAreas().select(g.number());
    for (const Row& l : lines_) {
      const std::string group = trim(field(l, "GP").text());
      if (group.empty()) continue;
      (void)g.seek(Value::character(group));
      // A group already present, or a record that cannot be added, is skipped.
      if (g.found() || !core::ADD_REC(core::openWait())) continue;
      (void)g.replace("GR_PR", Value::character(group));
      (void)g.writeBuffer();
      (void)g.unlock();
    }
    (void)g.commit();
  }
};

}  // namespace

CopyOutcome copyReceipt(ReceiptKind kind, long number, long newNumber) {
  // A new number not above 0 is refused before any table is opened.
  if (newNumber <= 0) {
    CopyOutcome out;
    out.message = "Uneseni broj nije ispravan !";
    return out;
  }
  return Copy(tablesOf(kind), number, newNumber).run();
}

void KAL_PRE2() {
  con::Console& c = con::console();
  con::ScreenGuard screen(c);
  (void)tb::workAreas().closeAll();
  core::SM("kal_ul1");
  const int k = con::menuChoose(c, con::columnMenu(9, 49, {"Inozemna kalkulac.", t852("Domaća kalkulacija")}), 2,
                                {"KAL_PRE2", 0, ""});
  // 0 is the menu left without a choice; 1 is import, 2 domestic.
  if (k == 0) return;
  const KindTables& t = tablesOf(k == 1 ? ReceiptKind::Import : ReceiptKind::Domestic);
  int choice = 1;
  for (;;) {
    const long picked = pickReceipt(t, true, "KOPIRANJE KALKULACIJE", "DB_KLK4", choice, "kal_prx");
    if (picked <= 0) break;
    const std::optional<bool> sure = yesNo("kal_pr2v", 23, 64, 68);
    // A no or an escaped question returns to the list without copying.
    if (!sure || !*sure) continue;
    c.clear(23, 1, 23, 78);  // nothing of the question is left before the prompt
    c.say(23, 9, t852("  Na koji NOVI broj želite kopirati kalkulaciju?       "), "W+/N");
    // The proposed number is the kind's last registered number plus one.
    Value typed = Value::number(double(lastRegisterNumber(t) + 1));
    if (platform::forms::editField(c, 23, 63, platform::forms::bindValue("M_NOVI", typed), "99999999", {"DB_KLK4", 0, "M_NOVI"})
            .exitKey == con::keys::kEsc)
      continue;
    const CopyOutcome o = copyReceipt(t.kind, picked, long(typed.num()));
    (void)tb::workAreas().closeAll();
    // A failed copy beeps and shows its message on the row; a successful one returns to the list
    // silently.
    if (!o.done) {
      core::ZVUK_UPOZ();
      core::rowMessage(t852(o.message));
      (void)c.keyboard().waitSeconds(0);
    }
  }
  (void)tb::workAreas().closeAll();
}

}  // namespace zolt::receipts
