// book_editor.cpp - "Ažuriranje": the record editor over a book by its
// description, its entry form, the partner look-ups and the payment entry.
#include <algorithm>
#include <map>

#include "zolt/core/net.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/partners/choice.h"
#include "zolt/partners/common.h"
#include "zolt/partners/files.h"
#include "zolt/vat/book.h"

namespace zolt::vat {

namespace con = platform::console;
namespace keys = con::keys;
namespace tb = platform::tables;
namespace fm = platform::forms;
namespace dates = platform::dates;
using core::t852;
using core::trim;
using core::varText;
using platform::Value;

namespace {

// The form's values: every field of the row but its number in the book, by name.
using Values = std::map<std::string, Value>;

// Formats a number by a picture such as "9999999999.99" through the expression module's transform.
std::string pic(double v, std::string_view picture) {
  return platform::expr::transform(Value::number(v), picture);
}

// Pads with blanks or cuts to exactly n characters: "ab" to 4 gives "ab  ", "abcdef" gives "abcd".
std::string padTo(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}

std::string key(std::string_view field) { return std::string(field); }

// The field's place in the form; nullptr when the form has none.
const FormField* formField(const Book& b, std::string_view field) {
  for (const FormField& f : b.editor.fields)
    if (f.field == field) return &f;
  return nullptr;
}

std::string pictureOf(const Book& b, const FormField& f) {
  // A form field with no picture of its own takes the editor's amount picture.
  return std::string(f.picture.empty() ? b.editor.amountPicture : f.picture);
}

// The width of the kind labels (the area beside the kind field).
std::size_t labelWidth(const Book& b) {
  std::size_t w = 0;
  // Measured on the t852 text, the width a label takes on screen; 0 for a book without kinds.
  for (const Kind& k : b.kinds) w = std::max(w, t852(k.label).size());
  return w;
}

// The kind's text on the display: its own, else its label.
std::string shownLabel(const Book& b, std::string_view value) {
  // A value that is no kind of the book shows nothing.
  const Kind* k = findKind(b, value);
  if (!k) return {};
  return t852(k->shown.empty() ? k->label : k->shown);
}

// ---------------------------------------------------------------- values

Values KIR_INITEU(const Book& b, tb::WorkArea& k) {
  // Blank values of a new row: 0 for numbers, an empty date, false for logicals and blanks of the
  // field's length for the rest; the row number is left to appendRow.
  Values v;
  for (int i = 0; i < k.fieldCount(); ++i) {
    const tb::FieldDef& f = k.table().fields()[std::size_t(i)];
    if (f.name == b.rowNumber) continue;
    switch (f.type) {
      case 'N': v[f.name] = Value::number(0); break;
      case 'D': v[f.name] = Value::date(0); break;
      case 'L': v[f.name] = Value::logical(false); break;
      default: v[f.name] = Value::character(std::string(f.length, ' '));
    }
  }
  // The basis is "2" when the PONAPLATI setting is on, else "1".
  v[key(b.basis)] = Value::character(core::varFlag("PONAPLATI") ? "2" : "1");
  if (!b.editor.newRowKind.empty()) v["VRST_DOK"] = Value::character(std::string(b.editor.newRowKind));
  // The paid flag is edited as "D"/"N" text; KIR_POHEU turns it back into a logical.
  v[key(b.paidFlag)] = Value::character("N");
  return v;
}

// The current row's values, with the paid flag turned into the form's "D" or "N" text.
Values KIR_REVEU(const Book& b, tb::WorkArea& k) {
  Values v;
  for (int i = 0; i < k.fieldCount(); ++i) {
    const std::string name = k.table().fields()[std::size_t(i)].name;
    if (name != b.rowNumber) v[name] = k.get(name);
  }
  v[key(b.paidFlag)] = Value::character(k.get(b.paidFlag).flag() ? "D" : "N");
  return v;
}

// Stores the values into the current row under a record lock.
bool KIR_POHEU(const Book& b, tb::WorkArea& k, const Values& v) {
  // Nothing is stored when the record lock fails, and the caller sees false.
  if (!core::REC_LOCK()) return false;
  for (const auto& [name, value] : v) {
    // Which document's posting wrote a row is never changed here (a copy is the user's).
    if (!b.fromDocument.empty() && (name == b.fromDocument || name == b.documentNumber)) continue;
    // Paid-flag text other than D or N, after trimming and upper-casing, leaves the stored flag as
    // it was.
    if (name == b.paidFlag) {
      const std::string t = core::upper(trim(value.text()));
      if (t == "D" || t == "N") (void)k.replace(name, Value::logical(t == "D"));
      continue;
    }
    (void)k.replace(name, value);
  }
  (void)k.unlock();
  (void)k.commit();
  return true;
}

// ---------------------------------------------------------------- kind

// A kind of the book; else a tone and the kind help.
bool KIR_VR3(const Book& b, const Value& v) {
  // Serves as the kind field's validator in KIR_GETEU.
  if (findKind(b, v.text())) return true;
  core::ZVUK_UPOZ();
  showKindHelp(b);
  return false;
}

// ---------------------------------------------------------------- partner

// Takes the partner of the current row of `p` into the values, its name
// and place cut to `width`, then to the form's width.
void takePartner(const Book& b, tb::WorkArea& p, Values& v, std::size_t width) {
  // A field's width is its picture's length, 15 when the form lacks the field.
  const auto widthOf = [&](std::string_view field) {
    const FormField* f = formField(b, field);
    return f ? pictureOf(b, *f).size() : std::size_t(15);
  };
  v[key(b.partner)] = p.get("SIFRA1");
  // Name and place are joined by ", " and cut or padded to width, then to the form's width: "ABC"
  // and "Zagreb" at width 8 give "ABC, Zag".
  v[key(b.partnerText)] = Value::character(padTo(
      padTo(trim(p.get("PODUZECE").text()) + ", " + trim(p.get("MJESTO").text()), width), widthOf(b.partnerText)));
  v[key(b.registration)] = Value::character(padTo(p.get("MAT_BR").text(), widthOf(b.registration)));
  // The VAT number joins the country code and MAT_BR2, both trimmed.
  v[key(b.vatNumber)] =
      Value::character(padTo(trim(p.get("DRZAVA").text()) + trim(p.get("MAT_BR2").text()), widthOf(b.vatNumber)));
  // Records which partner file the code came from.
  v[key(b.partnerFile)] = Value::character(varText("ADR_AKT"));
}

// Looks the typed code up in the active partner file; always valid. False
// when the partner file cannot be opened (the entry then ends in order).
bool PROV_A_KIR(const Book& b, Values& v) {
  con::Console& c = con::console();
  partners::SelectGuard keep;
  bool opened = false;
  // opened says whether this call opened the file, so only then is it closed afterwards.
  if (!partners::openActivePartners(&opened)) return false;
  tb::WorkArea& p = tb::workAreas().current();
  (void)p.setOrder(1);
  (void)p.seek(Value::character(partners::padded(trim(v[key(b.partner)].text()), 8)));
  // An unknown code leaves the values as typed and still passes.
  if (p.found()) {
    takePartner(b, p, v, b.editor.lookupWidth);
    // Redraws the code, text and registration in their places on the form.
    for (std::string_view field : {b.partner, b.partnerText, b.registration})
      if (const FormField* f = formField(b, field)) c.say(f->row, f->col, v[key(field)].text(), "N/W");
  }
  if (opened) (void)tb::workAreas().close(p.number());
  return true;
}

// The partner pick list (F2 in the code field).
bool F2_ADR_KIR(const Book& b, Values& v) {
  // The list is built in order 2 from live partners whose name or code begins with the typed text,
  // case-insensitive; with nothing typed, or nothing matching, every live partner is listed.
  partners::SelectGuard keep;
  bool opened = false;
  if (!partners::openActivePartners(&opened)) return false;
  tb::WorkArea& p = tb::workAreas().current();
  const std::string typed = core::upper(trim(v[key(b.partner)].text()));
  std::vector<std::uint32_t> rows;
  (void)p.setOrder(2);
  for (tb::Status s = p.goTop(); s.isOk() && !p.eof(); s = p.skip(1)) {
    if (p.isDeleted()) continue;
    if (typed.empty() || core::upper(trim(p.get("PODUZECE").text())).rfind(typed, 0) == 0 ||
        core::upper(trim(p.get("SIFRA1").text())).rfind(typed, 0) == 0)
      rows.push_back(p.recno());
  }
  if (rows.empty())
    for (tb::Status s = p.goTop(); s.isOk() && !p.eof(); s = p.skip(1))
      if (!p.isDeleted()) rows.push_back(p.recno());
  con::Console& c = con::console();
  std::vector<con::MenuItem> items;
  {
    con::ScreenGuard screen(c);
    c.screen().fill(5, 6, 21, 74, ' ', c.standardAttr());
    c.box(5, 6, 21, 74, con::kFrameSingle, "W+/N");
    c.say(6, 8, t852("ŠIFRA     PODUZEĆE"), "W+/N");
    // Only the first 14 rows fit the box, screen rows 7 to 20; 30 matches show 14.
    const std::size_t shown = std::min<std::size_t>(rows.size(), 14);
    for (std::size_t i = 0; i < shown; ++i) {
      (void)p.goTo(rows[i]);
      items.push_back({int(7 + i), 8, padTo(p.get("SIFRA1").text(), 10) + padTo(p.get("PODUZECE").text(), 54), ""});
    }
    // menuChoose gives the 1-based item or 0; with an empty list no menu runs and the values stay.
    const int k = items.empty() ? 0 : con::menuChoose(c, items, 1, {std::string(b.editor.routines.partnerList), 0, std::string(b.partner)});
    if (k > 0) {
      (void)p.goTo(rows[std::size_t(k - 1)]);
      // A pick cuts name and place to pickWidth, the code look-up to lookupWidth.
      takePartner(b, p, v, b.editor.pickWidth);
    }
  }
  if (opened) (void)tb::workAreas().close(p.number());
  return true;
}

// F3 in the code field: the partner choice on the card screen; the chosen
// card's code is taken and looked up again.
bool F3_ADR_KIR(const Book& b, Values& v) {
  con::Console& c = con::console();
  con::ScreenGuard screen(c);
  // F2 and F3 are suspended while the card screen runs so this editor's hot keys do not fire
  // inside it.
  partners::KeySuspend off({keys::kF2, keys::kF3});
  const std::string typed = trim(v[key(b.partner)].text());
  // The typed code is handed to the choice through M_SIFRA.
  core::setVarText("M_SIFRA", typed);
  const partners::PartnerChoice chosen = partners::choosePartner(padTo(typed, 30));
  // No choice keeps the values and lets the entry go on.
  if (!chosen.chosen) return true;
  v[key(b.partner)] = Value::character(padTo(chosen.code, 8));
  // The chosen code is padded to 8 and looked up again so name, registration and VAT number follow
  // it.
  return PROV_A_KIR(b, v);
}

// F2 in an amount field (F2_KUR_IZEU), with a total: a base field gets the
// base of the total at its rate, a VAT field (deductible or not) the total
// less its rate's base when that base is not 0.
void amountFromTotal(const Book& b, Values& v, std::string_view field) {
  // With no total nothing is filled; each rate column is tried, and a VAT field takes the total
  // less that rate's base as it stands: total 12500 with base 10000 gives 2500, base 0 leaves it.
  const Cents total = money::cents(v[key(b.total)].num());
  if (total == 0) return;
  for (const RateColumn& r : b.rates) {
    const Cents base = money::cents(v[key(r.base)].num());
    // A base field gets what baseFromGrossHundredths derives from the total at the column's rate.
    if (field == r.base)
      v[key(field)] = Value::number(money::toNumber(money::baseFromGrossHundredths(total, r.rate)));
    else if ((field == r.vat || (!r.vatNotDeductible.empty() && field == r.vatNotDeductible)) && base != 0)
      v[key(field)] = Value::number(money::toNumber(total - base));
  }
}

// ---------------------------------------------------------------- display

void KIR_PRIKEU(const Book& b, tb::WorkArea& k, const Values& v) {
  con::Console& c = con::console();
  const EditorForm& e = b.editor;
  // A field not among the values, such as the row number, reads as empty text.
  auto at = [&](std::string_view f) { return v.count(key(f)) ? v.at(key(f)) : Value::character(""); };
  // "<obrisano>" is 10 characters, so 10 blanks clear it on a live row.
  if (k.isDeleted()) c.say(e.deletedMark.row, e.deletedMark.col, "<obrisano>", "R+*/N");
  else c.say(e.deletedMark.row, e.deletedMark.col, std::string(10, ' '));
  for (const FormField& f : e.fields) {
    const Value x = at(f.field);
    // A field may be shown at another column than it is edited at.
    const int col = f.shownCol >= 0 ? f.shownCol : f.col;
    const std::string picture = pictureOf(b, f);
    switch (f.role) {
      case Role::Kind:
        c.say(f.row, col, padTo(x.text(), picture.size()));
        // The label is padded to the widest kind's label so a shorter one overwrites a longer one
        // left on screen.
        c.say(f.row, col + 3, padTo(shownLabel(b, x.text()), labelWidth(b)), "N/W");
        break;
      case Role::Date: c.say(f.row, col, std::string(f.shownPrefix) + dates::dtoc(x.day())); break;
      case Role::Amount:
        if (f.label.empty()) {
          c.say(f.row, col, pic(x.num(), picture));
          break;
        }
        // A labelled amount clears its label and value first and shows both only when not 0, so
        // rates unused on the row stay blank.
        c.screen().fill(f.row, f.labelCol - 1, f.row, int(f.col + picture.size() + 3), ' ', c.standardAttr());
        if (x.num() != 0) {
          c.say(f.row, f.labelCol, t852(f.label));
          c.say(f.row, col, pic(x.num(), picture));
        }
        break;
      case Role::NonTaxable: {
        c.say(f.row, col, pic(x.num(), picture));
        // The line under a non-taxable amount is cleared; when the amount is not 0 it gets the
        // label and, for an exempt kind, the kind's code and label.
        c.screen().fill(f.row + 1, f.labelCol, f.row + 1, 78, ' ', c.standardAttr());
        if (x.num() == 0) break;
        c.say(f.row + 1, f.labelCol, t852(f.label), "N/W");
        const Kind* kind = findKind(b, at(b.kind).text());
        if (kind && kind->exempt) c.say(f.row + 1, col, std::string(kind->code) + " - " + t852(kind->label));
        break;
      }
      default: c.say(f.row, col, std::string(f.shownPrefix) + x.text());
    }
  }
  if (!b.fromDocument.empty()) {
    // Only a row written by a document's posting shows the document number; otherwise 23 blanks
    // clear the place.
    if (at(b.fromDocument).flag())
      c.say(e.documentAt.row, e.documentAt.col,
            "- " + t852(b.documentLabel) + pic(at(b.documentNumber).num(), "99999"), "W+/B");
    else  // the whole place, its leading "- " too, up to column 72
      c.say(e.documentAt.row, e.documentAt.col, std::string(23, ' '));
  }
  // Open is total less paid: 100.00 with 40.00 paid shows 60.00.
  const double total = at(b.total).num(), paid = at(b.paid).num();
  c.say(e.paidAmount.row, e.paidAmount.col, pic(paid, "9999999999.99"));
  c.say(e.openAmount.row, e.openAmount.col, pic(total - paid, "9999999999.99"));
  c.say(e.paidFlag.row, e.paidFlag.col, padTo(at(b.paidFlag).text(), 1));
  c.say(e.paidOn.row, e.paidOn.col, dates::dtoc(at(b.paidOn).day()));
}

// ---------------------------------------------------------------- form

// The entry form; false on Esc or when the entry had to end.
bool KIR_GETEU(const Book& b, Values& v) {
  con::Console& c = con::console();
  for (const FormField& f : b.editor.fields) {
    // Label areas are cleared first; the validators and KIR_PRIKEU redraw them.
    if (f.role == Role::NonTaxable) c.screen().fill(f.row + 1, f.labelCol, f.row + 1, 78, ' ', c.standardAttr());
    if (f.role == Role::Kind) c.screen().fill(f.row, f.col + 3, f.row, 78, ' ', c.standardAttr());
  }
  con::HotKeys& hot = c.hotKeys();
  // The F2 and F3 handlers in force are saved; Restore puts them back, or unbinds the key, on
  // every return.
  const auto oldF2 = hot.handler(keys::kF2), oldF3 = hot.handler(keys::kF3);
  bool partnerFailed = false;
  struct Restore {
    con::HotKeys& h;
    con::HotKeyHandler f2, f3;
    ~Restore() {
      if (f2) h.bind(keys::kF2, f2); else h.unbind(keys::kF2);
      if (f3) h.bind(keys::kF3, f3); else h.unbind(keys::kF3);
    }
  } restore{hot, oldF2, oldF3};

  fm::Form f(c);
  const FormField* partner = nullptr;
  for (const FormField& ff : b.editor.fields) {
    const std::string name = key(ff.field);
    if (!ff.label.empty() && ff.role == Role::Amount) c.say(ff.row, ff.labelCol, t852(ff.label));
    // Each field is bound to v[name], which creates a missing entry, so the form edits the values
    // in place.
    fm::Field& field = f.add(ff.row, ff.col, fm::bindValue(name, v[name]), pictureOf(b, ff));
    switch (ff.role) {
      case Role::Kind:
        // A valid kind writes its label beside the field; an invalid one gets the tone and the
        // kind help and the cursor stays.
        field.valid([&b, &c, ff](const Value& x) {
          if (!KIR_VR3(b, x)) return false;
          c.say(ff.row, ff.col + 3, padTo(kindLabel(b, x.text()), labelWidth(b)));
          return true;
        });
        break;
      case Role::R1R2:
        // Accepts only "1" or "2", blanks trimmed.
        field.valid([](const Value& x) { return trim(x.text()) == "1" || trim(x.text()) == "2"; });
        break;
      case Role::Partner:
        partner = &ff;
        // The look-up never blocks the field; a partner file that cannot be opened is only noted,
        // and the entry returns false afterwards.
        field.valid([&](const Value&) {
          if (!PROV_A_KIR(b, v)) partnerFailed = true;
          return true;
        });
        break;
      default: break;
    }
  }

  // F2 is the kind help in the kind field and the partner list in the code
  // field; F3 the new partner there.
  hot.bind(keys::kF2, [&](con::HotKeyCall& call) {
    // F2 acts by the field it is pressed in: kind help, the partner list (its failure ends the
    // form), else, when the editor has amountKey, the amount from the total.
    if (call.site.variable == b.kind) showKindHelp(b);
    else if (call.site.variable == b.partner && !F2_ADR_KIR(b, v)) partnerFailed = call.endForm = true;
    else if (b.editor.amountKey) amountFromTotal(b, v, call.site.variable);
  });
  hot.bind(keys::kF3, [&](con::HotKeyCall& call) {
    // F3 acts only in the partner code field.
    if (call.site.variable == b.partner && !F3_ADR_KIR(b, v)) partnerFailed = call.endForm = true;
  });
  // The hint goes on the partner field's row, row 6 when the form has none, and the screen under
  // it is put back after the form.
  const int hintRow = partner ? partner->row : 6;
  const std::string hint = c.screen().save(hintRow, 37, hintRow, 79);
  c.say(hintRow, 37, t852("<== F2=pretraživanje; F3=novi partner "));
  const fm::FormResult r = f.run({std::string(b.editor.routines.form), 0, ""});
  c.screen().restore(hintRow, 37, hintRow, 79, hint);
  // A failed partner file makes the entry fail even when it ended with a key other than Esc, so
  // the caller stores nothing.
  if (partnerFailed) return false;
  return r.exitKey != keys::kEsc;
}

// ---------------------------------------------------------------- payment

// "Uplata": the amount (at most the open amount) and the date; the payment
// table is opened first, so nothing changes when it cannot be had.
void payment(const Book& b, tb::WorkArea& k) {
  con::Console& c = con::console();
  con::ScreenGuard screen(c);
  // Example: total 100.00 with 40.00 paid proposes 60.00; 70.00 is refused by the validator.
  const Cents total = money::cents(k.get(b.total).num()), paid = money::cents(k.get(b.paid).num());
  const Cents open = total - paid;
  core::SM("KAL_UPL4");
  Value amount = Value::number(money::toNumber(open)), date = Value::date(dates::today());
  fm::Form f(c);
  f.add(14, 67, fm::bindValue("M_UPL", amount), "9999999.99").valid([open](const Value& x) {
    return money::cents(x.num()) <= open;
  });
  f.add(15, 67, fm::bindValue("M_DAT_UPL", date), "@D");
  // Esc leaves the row and the payment table untouched.
  if (f.run({std::string(b.editor.routines.editor), 0, ""}).exitKey == keys::kEsc) return;
  partners::SelectGuard keep;
  tb::WorkAreas& wa = tb::workAreas();
  tb::WorkArea* payments = nullptr;
  const Cents amountCents = money::cents(amount.num());
  const core::CompanyTable& pt = b.payments.table;
  // A zero amount opens no payment table; the row is still locked and its paid state recomputed.
  if (amountCents != 0) {
    (void)wa.select(0);
    const std::string folder = varText(pt.folder);
    // The payment table is opened with NET_USE "E", then each index; the first failure skips the
    // rest.
    bool ok = core::NET_USE(core::joinWin(folder, pt.name), "E", 5);
    for (const std::string& ix : pt.indexes) ok = ok && core::openIndex(core::joinWin(folder, ix));
    if (!ok) {
      // The table is closed if it did open, and nothing in the book changes.
      if (tb::WorkArea* p = wa.find(pt.alias())) (void)wa.close(p->number());
      core::ZVUK_UPOZ();
      partners::rowMessage(t852("Tablica uplata " + pt.name + " nije dostupna - uplata nije upisana !"));
      return;
    }
    payments = &wa.current();
  }
  (void)wa.select(k.number());
  // The book's row is locked only after the payment table is in hand; a failed lock closes that
  // table and writes nothing.
  if (!core::REC_LOCK()) {
    if (payments) (void)wa.close(payments->number());
    return;
  }
  // Paid grows by the amount; when paidInFull holds the paid date is the entered date, otherwise
  // date and flag are cleared.
  const Cents now = paid + amountCents;
  (void)k.replace(b.paid, Value::number(money::toNumber(now)));
  const bool full = paidInFull(now, total);
  (void)k.replace(b.paidOn, Value::date(full ? date.day() : 0));
  (void)k.replace(b.paidFlag, Value::logical(full));
  (void)k.unlock();
  (void)k.commit();
  if (!payments) return;
  (void)wa.select(payments->number());
  // The payment row gets the invoice's number, partner, partner text and date with the amount and
  // payment date as paymentRow lays them out; a failed ADD_REC adds no row and the table is
  // closed.
  if (core::ADD_REC()) {
    for (const auto& [field, value] : paymentRow(b, k.get(b.number).text(), k.get(b.partner).text(),
                                                 k.get(b.partnerText).text(), k.get(b.date).day(), amountCents,
                                                 date.day()))
      (void)payments->replace(field, value);
    (void)payments->unlock();
  }
  (void)wa.close(payments->number());
}

// ---------------------------------------------------------------- walking

void CTR_PRVEU(tb::WorkArea& k) { (void)k.goTop(); }
// Ctrl+Home and Ctrl+End move through these; editBook sees the move by the changed record number.
void CTR_ZADEU(tb::WorkArea& k) { (void)k.goBottom(); }

// "Nađi": the first row (in the current order and filter) whose number is the typed text.
void KIR_NADEU(const Book& b, tb::WorkArea& k) {
  con::Console& c = con::console();
  con::ScreenGuard screen(c);
  c.screen().fill(23, 3, 23, 77, ' ', c.standardAttr());
  c.say(23, 10, t852(b.editor.findPrompt));
  Value typed = Value::character(std::string(20, ' '));
  // Esc leaves the position as it was.
  if (fm::editField(c, 23, 42, fm::bindValue("M_BR", typed), std::string(20, 'X'), {std::string(b.editor.routines.find), 0, "M_BR"}).exitKey ==
      keys::kEsc)
    return;
  const std::uint32_t at = k.recno();
  const std::string want = core::rtrim(typed.text());
  // Scans from the top in the current order and filter; the first row whose number equals the
  // typed text, trailing blanks dropped, stays current, and without one the saved row comes back.
  for (tb::Status s = k.goTop(); s.isOk() && !k.eof(); s = k.skip(1))
    if (core::rtrim(k.get(b.number).text()) == want) return;
  (void)k.goTo(at);
}

// Appends a row with the next number of the editor's order and stores the values.
bool appendRow(const Book& b, tb::WorkArea& k, const Values& v) {
  (void)k.goBottom();
  // The new number follows the last row of the current order: a last RBR of 41 gives 42, an empty
  // area 1.
  const double rbr = k.eof() ? 1 : k.get(b.rowNumber).num() + 1;
  // A failed ADD_REC stores nothing.
  if (!core::ADD_REC()) return false;
  (void)k.replace(b.rowNumber, Value::number(rbr));
  (void)k.unlock();
  return KIR_POHEU(b, k, v);
}

// Leaving the editor: the rows marked deleted are removed for good when the
// table can be had exclusively; else they stay marked.
void packOnLeave(const Book& b) {
  // Every area is closed first so the table can be opened exclusively with its first index; if the
  // open or FIL_LOCK fails nothing is packed and the rows stay marked.
  tb::WorkAreas& wa = tb::workAreas();
  (void)wa.closeAll();
  (void)wa.select(0);
  const std::string folder = varText(b.table.folder);
  if (core::NET_USE(core::joinWin(folder, b.table.name), "E", 2) &&
      (b.table.indexes.empty() || core::openIndex(core::joinWin(folder, b.table.indexes.front())))) {
    tb::WorkArea& k = wa.current();
    if (core::FIL_LOCK(2)) {
      (void)k.pack();
      (void)k.unlock();
    }
  }
  (void)wa.closeAll();
}

}  // namespace

void KIR_PORBEU() {}
void KIR_PORPEU() {}
void F1_VR_IRA() {}

void editBook(const Book& b) {
  con::Console& c = con::console();
  con::ScreenGuard screen(c);
  // The editor works on the area the caller opened under the book's alias; without one it does
  // nothing.
  tb::WorkArea* area = tb::workAreas().find(b.table.alias());
  if (!area) return;
  tb::WorkArea& k = *area;
  core::SM(b.editor.screen);
  con::HotKeys& hot = c.hotKeys();
  // Ctrl+Home and Ctrl+End move the row during the menu; the move is caught by comparing record
  // numbers below.
  hot.bind(keys::kCtrlHome, [&](con::HotKeyCall&) { CTR_PRVEU(k); });
  hot.bind(keys::kCtrlEnd, [&](con::HotKeyCall&) { CTR_ZADEU(k); });
  const std::vector<con::MenuItem> bar =
      con::rowMenu(23, {{3, "-"}, {8, "+"}, {14, t852("Nađi")}, {23, "Promj."}, {34, "Unos"}, {43, t852("Udvostuči")},
                        {57, t852("Briši")}, {67, "Uplata"}});
  // The menu starts on "+" and afterwards reopens on the last choice.
  int choice = 2;
  for (;;) {
    const std::uint32_t before = k.recno();
    // At end of file the blank values of a new row are shown.
    KIR_PRIKEU(b, k, k.eof() ? KIR_INITEU(b, k) : KIR_REVEU(b, k));
    const int item = con::menuChoose(c, bar, choice, {std::string(b.editor.routines.editor), 0, ""});
    // 0 from the menu leaves the editor.
    if (item == 0) break;
    choice = item;
    if (k.recno() != before) continue;  // Ctrl+Home / Ctrl+End moved
    switch (item) {
      case 1:
      case 2: {
        // At end of file there is nowhere to step, so only a tone.
        if (k.eof()) {
          core::ZVUK();
          break;
        }
        (void)k.skip(item == 1 ? -1 : 1);
        // Stepping past either end gives a tone and returns to the row.
        if (k.eof() || k.bof()) {
          core::ZVUK();
          (void)k.goTo(before);
        }
        break;
      }
      case 3: KIR_NADEU(b, k); break;
      case 4: {
        if (k.eof()) break;
        Values v = KIR_REVEU(b, k);
        if (KIR_GETEU(b, v)) (void)KIR_POHEU(b, k, v);
        break;
      }
      case 5:
      case 6: {
        // "Unos" starts blank; "Udvostuči" copies the current row, blank at end of file, with its
        // payment cleared so the copy starts unpaid.
        Values v = item == 5 || k.eof() ? KIR_INITEU(b, k) : KIR_REVEU(b, k);
        if (!KIR_GETEU(b, v)) break;
        if (item == 6) {
          v[key(b.paidFlag)] = Value::character("N");
          v[key(b.paidOn)] = Value::date(0);
          v[key(b.paid)] = Value::number(0);
        }
        // A zero total is appended only when the editor allows it.
        if (!b.editor.zeroTotalAppended && v[key(b.total)].num() == 0) break;
        (void)appendRow(b, k, v);
        break;
      }
      case 7:
        // Briši toggles the deleted mark under a record lock; packOnLeave removes marked rows for
        // good.
        if (!k.eof() && core::REC_LOCK()) {
          (void)(k.isDeleted() ? k.recall() : k.remove());
          (void)k.unlock();
        }
        break;
      case 8:
        if (!k.eof()) payment(b, k);
        break;
    }
  }
  // After unbinding, packOnLeave closes every area, the book's too.
  hot.unbind(keys::kCtrlHome);
  hot.unbind(keys::kCtrlEnd);
  packOnLeave(b);
}

// The issued book's editor; KUR_AZEU below is the received book's.
void KIR_AZEU() { editBook(issuedBook()); }
void KUR_AZEU() { editBook(receivedBook()); }

}  // namespace zolt::vat
