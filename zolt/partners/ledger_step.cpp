// ledger_step.cpp - ledger rows and partner balances.
#include "zolt/partners/ledger_step.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "zolt/core/live_rows.h"
#include "zolt/core/util.h"
#include "zolt/partners/common.h"

namespace zolt::partners {

namespace tb = platform::tables;
using platform::Value;

const core::CompanyTable& ledgerTable() {
  static const core::CompanyTable s{"A_ANLT", {"a_anlt"}};
  return s;
}

core::CompanyTable partnerTable(std::string_view partnerFile) {
  const std::string digits = core::trim(partnerFile.size() > 4 ? partnerFile.substr(4) : std::string_view());
  const PartnerFileNames f = partnerFileNames(std::atoi(digits.c_str()));
  return {f.table, {f.indexes[0], f.indexes[1], f.indexes[2], f.indexes[3]}};
}

namespace {

// The ledger's rows by document (DOK and BR_DOK), read once and afterwards
// only in the rows appended since: a walk of the whole ledger on every
// posting made a year's postings quadratic. Postings append ledger rows and
// mark them deleted; none changes a row's document in place. A pack or a
// rewrite (the last row read is not what it was, or fewer rows) reads it
// again; every row listed is read again and checked before it counts.
class LedgerRows {
 public:
  // The record numbers, ascending, of the rows last read with document
  // `kind` and `number` (deleted ones too); false when the ledger cannot be read.
  bool of(tb::WorkArea& a, const std::string& kind, const std::string& number, std::vector<std::uint32_t>& out) {
    if (!catchUp(a)) return false;
    const auto it = rows_.find(kind + '\t' + number);
    if (it != rows_.end()) out = it->second;
    return true;
  }

 private:
  bool catchUp(tb::WorkArea& a) {
    if (!a.isOpen()) return false;
    if (!a.eof()) (void)a.goTo(a.recno());  // writes the area's pending change
    tb::DbfTable& t = a.table();
    if (!t.writePending().isOk() || !t.recount().isOk()) return false;
    const std::uint32_t count = t.recordCount();
    std::string rec;
    const bool same = path_ == t.path() && read_ <= count &&
                      (read_ == 0 || (t.readRecord(read_, rec).isOk() && rec == last_));
    if (!same) {
      path_ = t.path();
      read_ = 0;
      last_.clear();
      rows_.clear();
    }
    if (read_ == count) return true;
    const int dok = t.fieldIndex("DOK"), brDok = t.fieldIndex("BR_DOK");
    // Many rows a read (after a pack, the whole ledger), not one call each.
    const std::uint32_t len = t.recordLength(), per = std::max<std::uint32_t>(1, (1u << 20) / len);
    std::string chunk;
    for (std::uint32_t from = read_ + 1; from <= count; from += per) {
      const std::uint32_t rows = std::min(per, count - from + 1);
      chunk.resize(std::size_t(rows) * len);
      if (!t.file().readExact(chunk.data(), chunk.size(), t.headerLength() + std::uint64_t(from - 1) * len).isOk()) {
        path_.clear();  // read again from the start next time
        return false;
      }
      for (std::uint32_t i = 0; i < rows; ++i) {
        rec.assign(chunk, std::size_t(i) * len, len);
        const core::RowView r(t, from + i, rec);
        rows_[r.text(dok) + '\t' + r.text(brDok)].push_back(from + i);
      }
      read_ = from + rows - 1;
      last_ = rec;
    }
    return true;
  }

  std::string path_;
  std::uint32_t read_ = 0;  // rows read
  std::string last_;        // the bytes of row read_
  std::unordered_map<std::string, std::vector<std::uint32_t>> rows_;
};

}  // namespace

LedgerStep::LedgerStep(std::string partnerFile, std::string partnerCode, core::RowFields row, std::string balanceField,
                       double amount)
    : file_(core::trim(partnerFile)),
      code_(core::trim(partnerCode)),
      row_(std::move(row)),
      field_(std::move(balanceField)),
      amount_(amount) {}

LedgerStep::~LedgerStep() {
  if (packed_) (void)core::shareAgain(ledgerTable(), core::packWait());
}

bool LedgerStep::open() {
  if (!opened_.ensure(ledgerTable(), core::openWait())) return false;
  if (code_.empty()) return true;
  bool found = false;
  (void)partner(file_, code_, found);
  return found;
}

tb::WorkArea& LedgerStep::partner(const std::string& file, const std::string& code, bool& found) {
  const core::CompanyTable t = partnerTable(file);
  found = false;
  if (!opened_.ensure(t, core::openWait())) throw core::StepStopped{t.name};
  tb::WorkArea& p = *core::areaOf(t.alias());
  (void)p.setOrder(1);
  (void)p.seek(Value::character(padded(code, 8)));
  found = p.found() && !p.isDeleted();
  return p;
}

void LedgerStep::remove(core::PostingJournal& j, const core::DocKey& key) {
  tb::WorkArea* led = core::areaOf(ledgerTable().alias());
  if (!led) throw core::StepStopped{ledgerTable().name};
  cleared_ = true;
  const std::string op = ledgerTable().name + "/rm";
  const bool before = j.isDone(op);
  bool any = false;
  const std::string number = std::to_string(key.number);
  core::removeRows(
      j, op, ledgerTable().name, *led,
      [&](tb::WorkArea& a, std::vector<std::uint32_t>& rows) {
        const auto matches = [&](const core::RowView& r) {
          return !r.deleted() && r.text("DOK") == key.kind && r.text("BR_DOK") == number &&
                 (key.date == 0 || core::DocKey{key.kind, key.number, r.day("DATUM")}.year() == key.year());
        };
        static LedgerRows byDocument;
        std::vector<std::uint32_t> listed;
        bool read = byDocument.of(a, key.kind, number, listed);
        std::string rec;
        for (std::size_t i = 0; read && i < listed.size(); ++i) {
          read = a.table().readRecord(listed[i], rec).isOk();
          if (read && matches(core::RowView(a.table(), listed[i], rec))) rows.push_back(listed[i]);
        }
        if (!read) {
          rows.clear();
          core::forEachLive(a, [&](const core::RowView& r) {
            if (matches(r)) rows.push_back(r.recno());
            return true;
          });
        }
        if (owns_) std::erase_if(rows, [&](std::uint32_t n) { return !a.goTo(n).isOk() || !owns_(a); });
        any = !rows.empty();
      },
      [&](tb::WorkArea& a, const std::string& rowKey) {
        // The row's amount off the balance of the partner the row itself names.
        const std::string file = core::trim(a.get("ADR").text());
        const std::string code = core::trim(a.get("SIFRA1").text());
        const double amount = takenBack_ ? *takenBack_ : a.get(field_).num();
        removed_ += amount;
        if (file.empty()) return;
        bool found = false;
        tb::WorkArea& p = partner(file, code, found);
        if (found && !core::applyTotal(&j, rowKey + "/bal", p, field_, -amount))
          throw core::StepStopped{partnerTable(file).name};
        if (found) (void)p.writeOut();
      });
  if (!before && any) {
    if (!core::packTable(ledgerTable(), core::packWait(), true)) throw core::StepStopped{ledgerTable().name};
    packed_ = true;
  }
}

core::AmountCheck LedgerStep::checkAmounts() {
  if (code_.empty()) return std::nullopt;
  tb::WorkArea* led = core::areaOf(ledgerTable().alias());
  if (!led) return std::nullopt;
  if (core::AmountCheck c = core::tooLarge(*led, row_)) return c;
  bool found = false;
  tb::WorkArea& p = partner(file_, code_, found);
  if (!found) return std::nullopt;
  return core::tooLarge(p, field_, p.get(field_).num() + amount_);
}

void LedgerStep::write(core::PostingJournal& j, const core::DocKey& key) {
  if (code_.empty()) return;
  bool found = false;
  tb::WorkArea& p = partner(file_, code_, found);
  if (!found) throw core::StepStopped{partnerTable(file_).name};
  if (!core::applyTotal(&j, ledgerTable().name + "/bal", p, field_, amount_))
    throw core::StepStopped{partnerTable(file_).name};
  (void)p.writeOut();
  tb::WorkArea* led = core::areaOf(ledgerTable().alias());
  if (!led) throw core::StepStopped{ledgerTable().name};
  const std::string number = std::to_string(key.number);
  core::appendRows(
      j, ledgerTable().name + "/add", ledgerTable().name, *led, 1,
      [&](tb::WorkArea& a, std::size_t) { core::fillRow(a, row_); },
      [&](tb::WorkArea& a) {
        return core::trim(a.get("DOK").text()) == key.kind && core::trim(a.get("BR_DOK").text()) == number &&
               a.get("DATUM").day() == key.date && (!owns_ || owns_(a));
      },
      cleared_);
  if (packed_) {
    (void)core::shareAgain(ledgerTable(), core::packWait());
    packed_ = false;
  }
}

}  // namespace zolt::partners
