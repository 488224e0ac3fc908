// open_receipt.cpp - the open domestic goods receipt written from a till.
#include "zolt/receipts/open_receipt.h"

#include "zolt/core/company_tables.h"
#include "zolt/core/live_rows.h"
#include "zolt/core/net.h"
#include "zolt/core/platform/values/number_format.h"
#include "zolt/core/util.h"
#include "zolt/kit/counter.h"
#include "zolt/receipts/entry.h"

namespace zolt::receipts {

namespace tb = platform::tables;
namespace nf = platform::numfmt;
using core::trim;
using platform::Value;

const documents::DocumentKind& domesticReceiptKind() { return *tablesOf(ReceiptKind::Domestic).row; }

std::string rateText(double vat) { return nf::str(vat, 5, 2) + "%"; }

namespace {

const KindTables& kindTables() { return tablesOf(ReceiptKind::Domestic); }

// Lower-cases ASCII A–Z only; every other byte, CP852 letters included, is copied unchanged. For
// example, "KALK" becomes "kalk".
std::string lower(std::string_view s) {
  std::string t(s);
  for (char& ch : t)
    if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
  return t;
}

// The register table's name comes from the domestic kind's row. The lower-cased name is the second
// part of the CompanyTable.
core::CompanyTable registerTable() {
  const std::string name(domesticReceiptKind().registerTable);
  return {name, {lower(name)}};
}
core::CompanyTable headerTable() { return domesticReceiptKind().header.table(); }
core::CompanyTable linesTable() { return {kindTables().lines, {lower(kindTables().lines)}}; }

// The counter's table and field are copied out of the kind's CounterSpec on every call.
documents::Counter counter() {
  const documents::CounterSpec& c = domesticReceiptKind().counter;
  return {std::string(c.table), std::string(c.field)};
}

// The key of the lines' order 1 is the receipt number followed by the item number. Each is
// formatted to width 8 with no decimals, so the key is 16 characters as long as neither number
// passes 8 digits.
std::string lineKey(long number, long item) { return nf::str(double(number), 8, 0) + nf::str(double(item), 8, 0); }

// The three tables open for the length of one call.
struct Tables {
  core::OpenedHere opened;
  bool ok = false;
  Tables() {
    // The tables are opened in a fixed order: register, header, lines. Because && short-circuits,
    // a table that cannot be had stops the later ones from being tried, and ok stays false.
    ok = opened.ensure(registerTable(), core::openWait()) && opened.ensure(headerTable(), core::openWait()) &&
         opened.ensure(linesTable(), core::openWait());
  }
  // Each accessor looks its area up again by alias and dereferences it. They are only meaningful
  // while ok is true.
  tb::WorkArea& reg() { return *core::areaOf(registerTable().alias()); }
  tb::WorkArea& header() { return *core::areaOf(headerTable().alias()); }
  tb::WorkArea& lines() { return *core::areaOf(linesTable().alias()); }
};

// Writes `fields` into the current row of `a` (made or locked first); the
// lock released and the row committed. False when it could not be had.
bool store(tb::WorkArea& a, bool append, const std::vector<std::pair<const char*, Value>>& fields) {
  (void)tb::workAreas().select(a.number());
  // ADD_REC and REC_LOCK take no area, so the select just above makes `a` current. Appending makes
  // a new row; otherwise the current row is locked. Both wait up to openWait().
  if (append ? !core::ADD_REC(core::openWait()) : !core::REC_LOCK(core::openWait())) return false;
  bool ok = true;
  // `&& ok` comes after the call, so every field is still replaced after an earlier one fails. ok
  // only records that something failed.
  for (const auto& [name, value] : fields) ok = a.replace(name, value).isOk() && ok;
  (void)a.unlock();
  // The row is committed even when a replace failed. The result is false if either the replace or
  // the commit went wrong.
  return a.commit().isOk() && ok;
}

// The register row of a new number, made under the register's file lock
// once the register says again that the number is free: the counter's lock
// alone does not keep out a station that counts in a folder of its own.
bool makeRegisterRow(tb::WorkArea& reg, const std::vector<std::pair<const char*, Value>>& fields, bool& busy) {
  (void)tb::workAreas().select(reg.number());
  // busy tells "file lock not had" apart from "number already taken". saveOpenReceipt gives up on
  // busy but retries a taken number with a later one.
  busy = !core::FIL_LOCK(core::openWait());
  if (busy) return false;
  // This relies on fieldsOf putting RBR_KALK, carrying the number, at index 0.
  const long number = long(fields.front().second.num());
  bool made = false;
  // findRegisterRow returns 0 when no register row has the number. A number found already leaves
  // made false, which the claim reads as a refusal of this number.
  if (findRegisterRow(reg, kindTables(), number) == 0 && reg.appendBlank().isOk()) {
    made = true;
    for (const auto& [name, value] : fields) made = reg.replace(name, value).isOk() && made;
    made = reg.commit().isOk() && made;
  }
  (void)reg.unlock();
  return made;
}

bool writeHeader(tb::WorkArea& h, const OpenReceipt& r, long number) {
  (void)h.setOrder(1);
  (void)h.seek(Value::number(double(number)));
  // A deleted header row counts as absent, so store appends a fresh row rather than reusing it.
  const bool exists = h.found() && !h.isDeleted();
  return store(h, !exists,
               {{"BR_PROD", Value::character(r.shop)},
                {"RBR_KALK", Value::number(double(number))},
                {"DOBAV", Value::character(r.supplier)},
                {"DATUM", Value::date(r.date)}});
}

bool writeLine(tb::WorkArea& l, const OpenReceiptLine& x, long number) {
  (void)l.setOrder(1);
  (void)l.seek(Value::character(lineKey(number, x.item)));
  const bool exists = l.found() && !l.isDeleted();
  // The price is kept as text, for example 12.5 becomes "12.50" after trimming.
  std::string price = trim(nf::str(x.price, 15, 2));
  return store(l, !exists,
               {{"RBR_KALK", Value::number(double(number))},
                {"BR_STVK", Value::number(double(x.item))},
                {"SIF_PRO1", Value::character(x.code)},
                {"NAZIV1", Value::character(x.name)},
                {"PR_CIJ", Value::character(price)},
                {"POREZ", Value::character(rateText(x.vat))}});
}

}  // namespace

// Unavailable when the register cannot be opened. New when no row has the number. Otherwise the
// row's PREUZETA flag chooses TakenOver or Open.
OpenState openReceiptState(long number) {
  core::SelectGuard keep;
  core::OpenedHere opened;
  if (!opened.ensure(registerTable(), core::openWait())) return OpenState::Unavailable;
  tb::WorkArea& reg = *core::areaOf(registerTable().alias());
  const std::uint32_t row = findRegisterRow(reg, kindTables(), number);
  if (row == 0) return OpenState::New;
  (void)reg.goTo(row);
  return reg.get("PREUZETA").flag() ? OpenState::TakenOver : OpenState::Open;
}

std::optional<OpenReceipt> loadOpenReceipt(long number) {
  core::SelectGuard keep;
  Tables t;
  if (!t.ok) return std::nullopt;
  OpenReceipt r;
  r.number = number;
  // loaded is set even when no register row exists. Saving such a receipt then fails instead of
  // claiming a new number.
  r.loaded = true;
  const std::uint32_t row = findRegisterRow(t.reg(), kindTables(), number);
  // The warehouse comes from the register row; supplier, date and shop come from the header. A
  // missing row or header leaves those members at their defaults.
  if (row != 0 && t.reg().goTo(row).isOk()) r.warehouse = trim(t.reg().get("SKLAD").text());
  tb::WorkArea& h = t.header();
  (void)h.setOrder(1);
  (void)h.seek(Value::number(double(number)));
  if (h.found() && !h.isDeleted()) {
    r.supplier = h.get("DOBAV").text();
    r.date = h.get("DATUM").day();
    r.shop = trim(h.get("BR_PROD").text());
  }
  (void)core::forEachLive(t.lines(), [&](const core::RowView& x) {
    if (long(x.num("RBR_KALK")) != number) return true;
    r.lines.push_back({long(x.num("BR_STVK")), trim(x.text("SIF_PRO1")), trim(x.text("NAZIV1")),
                       nf::val(trim(x.text("POREZ"))), nf::val(trim(x.text("PR_CIJ")))});
    return true;
  });
  return r;
}

OpenSave saveOpenReceipt(const OpenReceipt& r, int seen) {
  core::SelectGuard keep;
  OpenSave out;
  Tables t;
  // out starts as Failed with number 0, so every early return reports failure.
  if (!t.ok) return out;
  tb::WorkArea& reg = t.reg();
  const std::vector<std::pair<const char*, Value>> regFields = {
      {"RBR_KALK", Value::number(0)},  // set below
      {"BAZA_ZAP", Value::character(kindTables().lines)},
      {"PREUZETA", Value::logical(false)},
      {"SKLAD", Value::character(r.warehouse)},
      {"DOBAV", Value::character(r.supplier)},
      {"DAT_KALK", Value::date(r.date)}};
  // Copies the template and puts the number actually tried into RBR_KALK, because a refused claim
  // changes it.
  auto fieldsOf = [&](long number) {
    std::vector<std::pair<const char*, Value>> f = regFields;
    f[0].second = Value::number(double(number));
    return f;
  };

  long number = r.number;
  std::uint32_t row = r.loaded ? findRegisterRow(reg, kindTables(), number) : 0;
  // A loaded receipt whose register row has gone is not re-created.
  if (r.loaded && row == 0) return out;  // deleted meanwhile
  if (!r.loaded) {
    // A new receipt: its register row is made under the counter's lock once
    // the register says again that the number is free; a number another
    // station took meanwhile gives way to the one after the counter.
    for (int tries = 0; row == 0 && tries < 20; ++tries) {
      bool busy = false;
      const documents::ClaimResult claim = documents::claimNumber(
          counter(), int(number), seen, [&] { return makeRegisterRow(reg, fieldsOf(number), busy); });
      if (claim.claim == documents::Claim::Failed || busy) return out;
      if (claim.claim == documents::Claim::Refused) {
        seen = claim.counter;
        number = std::max<long>(number, claim.counter) + 1;
        continue;
      }
      // The row is looked up again to get its record number. If the lookup still finds nothing,
      // the loop repeats the claim with the same number.
      row = findRegisterRow(reg, kindTables(), number);
    }
    if (row == 0) return out;
  } else {
    // The register row's lock re-reads it: one taken over meanwhile stays as it is.
    (void)tb::workAreas().select(reg.number());
    (void)reg.goTo(row);
    // PREUZETA is read only after the lock, so a take-over done after the receipt was loaded is
    // seen here, and the row is left untouched.
    if (!core::REC_LOCK(core::openWait())) return out;
    if (reg.get("PREUZETA").flag()) {
      (void)reg.unlock();
      out.result = OpenSave::Result::TakenOver;
      out.number = number;
      return out;
    }
    // The replace results are not checked; only the commit decides whether the save goes on.
    for (const auto& [name, value] : fieldsOf(number)) (void)reg.replace(name, value);
    (void)reg.unlock();
    if (!reg.commit().isOk()) return out;
  }
  // The number is set before header and lines are written, so a Failed result from here on still
  // reports the number the register row got.
  out.number = number;
  if (!writeHeader(t.header(), r, number)) return out;
  // Writing stops at the first line that fails, and lines already written stay. Stored lines whose
  // item is not in r.lines are left in the table.
  for (const OpenReceiptLine& l : r.lines)
    if (!writeLine(t.lines(), l, number)) return out;
  out.result = OpenSave::Result::Saved;
  return out;
}

}  // namespace zolt::receipts
