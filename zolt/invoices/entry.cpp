// entry.cpp - the invoice menu, number entry, partner choice and header.
#include "zolt/invoices/entry.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>

#include "zolt/core/module_menu.h"
#include "zolt/core/modules.h"
#include "zolt/core/live_rows.h"
#include "zolt/core/net.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/rights.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/invoices/company_rules.h"
#include "zolt/kit/company_rules.h"
#include "zolt/invoices/numbers.h"
#include "zolt/invoices/posting.h"
#include "zolt/invoices/tables.h"
#include "zolt/partners/choice.h"
#include "zolt/partners/common.h"
#include "zolt/kit/line_table.h"
#include "zolt/warehouse/support.h"

namespace zolt::invoices {

namespace con = platform::console;
namespace fm = platform::forms;
namespace keys = con::keys;
using core::t852;
using core::trim;
using platform::Value;

namespace {

// The one invoice that current() hands to every entry routine; FAK_UNOS resets it to a fresh
// Invoice for each number it accepts, so no field of the previous invoice carries over.
Invoice g_invoice;
// Written by FAK_UNAD after a partner is chosen and read by FAK_INIT through FAK_UNVR; a reopened
// invoice takes its values from its stored header instead, so this is not read for it.
PartnerTerms g_terms;  // of the partner chosen for the invoice being entered

std::string padded(std::string_view s, std::size_t n) { return partners::padded(s, n); }

// Local wall-clock time as "hh:mm"; the six-byte buffer holds the five characters and the
// terminator, for example 09:05 gives "09:05".
std::string nowHhMm() {
  const auto t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[6];
  std::snprintf(buf, sizeof buf, "%02d:%02d", tm.tm_hour, tm.tm_min);
  return buf;
}

// Book kind by the partner's origin: Croatia "00", third country "15", else blank.
std::string kindByOrigin(std::string_view origin) {
  // The origin is trimmed first, so " 1" still gives "00"; "2" and every other value give two
  // blanks, which FAK_UNVR later fills from M_VR_DRZ only when the whole kind is blank.
  const std::string o = trim(origin);
  if (o == "1") return "00";
  if (o == "3") return "15";
  return "  ";
}

void say(int row, int col, std::string_view utf8) { con::console().say(row, col, t852(utf8)); }

void waitKey() { (void)con::console().keyboard().waitSeconds(0); }

// A message centred on row 24 after a tone, until a key; the key read.
int centred24(std::string_view utf8, void (*tone)()) {
  // The returned key lets callers stop on Esc, as FAK_UNVR does after its warehouse notice.
  tone();
  return core::rowMessageKey(t852(utf8));
}

// The seller whose IME equals `name` (both trimmed).
bool isSeller(tb::WorkArea& sellers, std::string_view name) {
  const std::string n = trim(name);
  // An empty name is never a seller, so the list opens without scanning the table.
  if (n.empty()) return false;
  bool found = false;
  const int ime = sellers.fieldIndex("IME");
  // The callback returns !found, so the walk stops at the first matching row with found true;
  // without a match it runs to the end and found is left false by the last row.
  core::forEachLive(sellers, [&](const core::RowView& r) {
    found = r.text(ime) == n;
    return !found;
  });
  return found;
}

constexpr const char* kSellersAlias = "PRODAV";

// Opens the sellers' table "prodav" through the caller's OpenedHere, waiting as openWait() allows;
// false when it cannot be opened.
bool openSellers(OpenedHere& opened) { return opened.ensure(CompanyTable{"prodav", {"prodav"}}, openWait()); }

}  // namespace

Invoice& current() { return g_invoice; }

// ---------------------------------------------------------------- checks

bool FAK_VR3(std::string_view vr3, bool showHelp) {
  // A kind is valid exactly when it has a name; with showHelp false the check is silent, as
  // headerForm uses it before the form to show a stored kind's name.
  const std::string text = bookKindText(vr3);
  if (text.empty()) {
    if (showHelp) {
      core::ZVUK();
      F3_VR_IRA();
    }
    return false;
  }
  // Padding to 35 overwrites a longer name left from an earlier kind.
  if (showHelp) con::console().say(14, 34, padded(text, 35), "W+/N");
  return true;
}

std::string F2_FAK_OPER() {
  con::Console& c = con::console();
  OpenedHere opened;
  if (!openSellers(opened)) return {};
  tb::WorkArea& s = *areaOf(kSellersAlias);
  con::ScreenGuard guard(c);
  c.say(11, 26, t852("Izbor operatera"), "W+/N");
  std::vector<partners::PickColumn> cols{partners::fieldPick(s, "IME", t852("Izbor operatera"))};
  // Deleted sellers are filtered out of the list; a failed open or Esc returns an empty name,
  // which callers treat as no choice.
  if (!partners::pickList(s, 11, 24, 21, 55, std::move(cols), [&] { return !s.isDeleted(); })) return {};
  return trim(s.get("IME").text());
}

bool F2_VEL_PRP(std::string& operater) {
  {
    // The block ends this OpenedHere before F2_FAK_OPER makes its own for the list.
    OpenedHere opened;
    if (!openSellers(opened)) return false;
    if (!trim(operater).empty() && isSeller(*areaOf(kSellersAlias), operater)) return true;
  }
  core::ZVUK();
  const std::string chosen = F2_FAK_OPER();
  if (chosen.empty()) return false;
  // The choice keeps at least 20 columns or the incoming width if wider: "ANA" in a 20-wide field
  // becomes "ANA" and 17 blanks.
  operater = padded(chosen, operater.size() < 20 ? 20 : operater.size());
  // The chosen name is already trimmed and non-empty here, so this gives true.
  return trim(operater).empty() ? false : true;
}

// Does nothing, so a failed FAK_VR2 shows only the tone.
void F1_VR_IRA() {}

bool FAK_VR2(std::string_view vr2) {
  // Only the first character is checked: "R" and "RX" both pass, an empty code fails.
  if (!vr2.empty() && std::string_view("RAEVIOT").find(vr2[0]) != std::string_view::npos) return true;
  core::ZVUK();
  F1_VR_IRA();
  return false;
}

bool CLEAR_STASI() {
  tb::WorkArea* s = areaOf("STASI");
  if (!s) return false;
  // Two passes: the first records every live row with its trimmed code and the last record number
  // seen per code in natural order; the second removes every row that is not its code's last, so
  // the latest row of each code stays.
  std::map<std::string, std::uint32_t> last;  // whole code -> its last row
  std::vector<std::pair<std::uint32_t, std::string>> rows;
  (void)s->setOrder(0);
  // The walk also stops on a failed move. Example: rows 1 "A", 2 "B", 3 "A" give last A=3 and B=2,
  // so only row 1 is removed before the pack.
  for (tb::Status st = s->goTop(); st.isOk() && !s->eof(); st = s->skip(1)) {
    if (s->isDeleted()) continue;
    const std::string code = trim(s->get("SIF_PRO1").text());
    rows.emplace_back(s->recno(), code);
    last[code] = s->recno();
  }
  for (const auto& [n, code] : rows) {
    if (last[code] == n) continue;
    (void)s->goTo(n);
    (void)s->lockRecord();
    (void)s->remove();
  }
  (void)s->unlock();
  return s->pack().isOk();
}

// ---------------------------------------------------------------- header values

void FAK_INIT(Invoice& inv, const PartnerTerms& terms) {
  // Three blanks of kind text; the dates are today and the time is now, while the discounts and
  // payment days come from the partner's terms.
  inv.vrsta = "   ";
  inv.vr3 = kindByOrigin(terms.origin);
  inv.r1r2 = core::varText("R1_R2");
  inv.datFak = platform::dates::today();
  inv.operater = std::string(20, ' ');
  inv.vriFak = nowHhMm();
  // The order field is taken from the partner's selection only under the OrderFromSelection rule,
  // otherwise 20 blanks.
  inv.narud = documents::companyRule(documents::CompanyRule::OrderFromSelection) ? padded(terms.selection, 20) : std::string(20, ' ');
  inv.dostav = std::string(20, ' ');
  inv.datOtp = platform::dates::today();
  inv.brOtp = std::string(15, ' ');
  inv.sktoDn = terms.cashDiscountDays;
  inv.sktoPp = terms.cashDiscount;
  inv.netto = terms.paymentDays;
  inv.totals = {};
  inv.tekst.clear();
  // Home currency at rate 1; currencyAndExcise can change both for the foreign book kinds.
  inv.valuta = " kn";
  inv.tecaj = 1;
  inv.ukRab = terms.documentDiscount;
  inv.vrskl = core::varText("VRSKL");
  for (std::string& p : inv.podn) p.clear();
}

void FAK_REV(Invoice& inv) {
  // The header area must already stand on the invoice's record, as FAK_UNOS leaves it after its
  // seek.
  tb::WorkArea& h = *areaOf(headerTable().alias());
  // Totals are zeroed first so only the discount, total and tax amounts stored in the header are
  // restored; the other totals stay zero.
  inv.totals = {};
  inv.totals.iznRab = partners::lines::cents(h.get("RABAT").num());
  inv.vrsta = h.get("VRSTA").text();
  inv.datFak = h.get("DAT_FAK").day();
  inv.nacPlac = h.get("NAC_PLAC").text();
  inv.operater = h.get("OPERATER").text();
  inv.vriFak = h.get("VRI_FAK").text();
  inv.narud = h.get("NARUD").text();
  inv.dostav = h.get("DOSTAV").text();
  inv.datOtp = h.get("DAT_OTP").day();
  inv.brOtp = h.get("BR_OTP").text();
  inv.sktoDn = int(h.get("SKTO_DN").num());
  inv.sktoPp = h.get("SKTO_PP").num();
  inv.totals.zbroj = partners::lines::cents(h.get("UK_IZNOS").num());
  inv.totals.iznPor = partners::lines::cents(h.get("POREZ").num());
  inv.tekst = h.get("TEKST").text();
  inv.netto = int(h.get("NETTO").num());
  inv.ukRab = h.get("RABAT2").num();
  inv.r1r2 = h.get("R1_R2").text();
  inv.vrskl = trim(h.get("SKL_VR").text());
  inv.vr2 = h.get("VRSTA2").text();
  inv.vr3 = h.get("VR3").text();
  // The stored currency is trimmed, cut to three characters and trimmed again, since the cut can
  // leave a trailing blank: "US D" gives "US ", then "US", right-aligned as " US"; an empty one
  // gives " kn".
  std::string cur = trim(h.get("X3").text()).substr(0, 3);
  cur = trim(cur);
  inv.valuta = cur.empty() ? " kn" : std::string(3 - cur.size(), ' ') + cur;
  // The rate is stored multiplied by 1000, so 7534.5 reads as 7.5345; a stored zero becomes rate
  // 1.
  const double rate = h.get("X4").num() / 1000;
  inv.tecaj = rate == 0 ? 1 : rate;
  // PODN1 to PODN6 fill podn[0] to podn[5].
  for (int i = 0; i < 6; ++i) inv.podn[std::size_t(i)] = h.get("PODN" + std::to_string(i + 1)).text();
  // A take-over's invoice keeps its source: saved again it posts as a take-over.
  const std::string source = trim(h.get("DOKVR").text());
  inv.takenFrom.reset();
  if (source.size() == 1 && std::string_view("OIP").find(source[0]) != std::string_view::npos)
    inv.takenFrom = TakeOverSource{source[0], int(h.get("BRDOK").num())};
}

// ---------------------------------------------------------------- menu

namespace {

// "Rekapituliranje": by invoice number or by product code.
bool recapitulation() {
  con::Console& c = con::console();
  core::SM("fak_rekk");
  const std::vector<con::MenuItem> sub = con::rowMenu(20, {{27, t852("Br. fakture")}, {43, t852("Šifri proizv.")}});
  // Any other answer, Esc included, runs neither routine; the item always reports true.
  const int s = con::menuChoose(c, sub, 1, {"FAK_GL", __LINE__, ""});
  if (s == 1) core::runRoutine("FAK_REK");
  if (s == 2) core::runRoutine("FAK_REK2");
  return true;
}

}  // namespace

void FAK_GL() {
  // Built once on the first call and reused; FAK_BAZE runs before each item, and on closing the
  // tables, first area and screen are handled as the closing flags say.
  static const core::ModuleMenu menu{
      .name = "FAK_GL",
      .picture = "faktura1",
      .top = 9,
      .col = 25,
      .width = 16,
      .items =
          {
              {"Unos fakture", "fak_unos", "FAK_UNOS"},
              {"Ispis faktura", "fak_isiz", "FAK_ISIZ"},
              {"Popis faktura", "fak_lst", "FAK_LST"},
              {.text = "Rekapituliranje", .rights = "fak_rek", .run = recapitulation},
              {"Rekap.po proizv.", "fak_lst", "FAK_KRL"},
              {"Uplate", "fak_upla", "FAK_UPLA"},
              {"Knjiga izl. rač.", "fak_kir", "FAK_KIEU"},
              {"Storniranje", "fak_bris", "FAK_BRIS"},
              {"Preuzimanje dok.", "fak_preu", "FAK_PREU"},
              {"Količinska rek.", "FAK_KOLR", "FAK_KOLR"},
              {"Rek. Kupac:proiz", "fak_lst", "FAK_REK3"},
              {.text = "KVAM rekapit.",
               .rights = "fak_lst",
               .routine = "FAK_REKG",
               .shown = [] { return companyRule(CompanyRule::GroupRecapItem); }},
          },
      .beforeEach = FAK_BAZE,  // the invoice tables, or the menu is left
      .closing = {.tables = true, .firstArea = true, .screen = true},
  };
  // The warehouse kind in VRSKL, which FAK_UNVR overwrites, is put back after the menu, except
  // when the menu is refused, which returns before the restore.
  const std::string savedVrskl = core::varText("VRSKL");
  if (core::runModuleMenu(menu) == core::MenuEnd::Refused) return;
  core::setVarText("VRSKL", savedVrskl);
}

// ---------------------------------------------------------------- number entry

void FAK_UNOS() {
  con::Console& c = con::console();
  Invoice& inv = current();
  std::string note;  // a short message for the next proposal
  // Lines of invoices that stations left unsaved (killed, cut off) give their stock back first.
  if (const std::string given = documents::giveBackAbandoned(*documents::findKind("FAK")); !given.empty()) {
    c.clear();
    core::ZVUK();
    core::rowMessage(given, 24);
    waitKey();
  }
  for (;;) {
    // Reset at the start of each round because the nested entry routines set their own screens.
    core::setVarText("SM_PRIK", core::joinWin(core::varText("MEMVAR"), "FAK_UN"));
    c.clear();
    // Without the document counter no number can be proposed, so entry ends.
    const std::optional<int> seen = readCounter();
    if (!seen) {
      centred24("Brojač dokumenata (DOK_RBR) nije dostupan - unos fakture nije moguć.", core::ZVUK_UPOZ);
      return;
    }
    c.box(21, 1, 23, 78, con::kFrameDouble);
    say(22, 3, "Unesite ili potvrdite broj fakture ili pritisnite (Esc) za kraj");
    if (!note.empty()) {
      c.say(20, 3, note, "W+/N");
      note.clear();
    }
    say(2, 2, "Broj fakture: ");
    // The proposal is the counter plus one; the typed value replaces it.
    Value number = Value::number(*seen + 1);
    const fm::FormResult r = fm::editField(c, 2, 16, fm::bindValue("M_BR_FAK", number), "99999",
                                           {"FAK_UNOS", __LINE__, "M_BR_FAK"});
    if (r.exitKey == keys::kEsc) return;
    const int typed = int(number.num());
    // Zero or a negative number simply proposes again.
    if (typed <= 0) continue;
    // Failed ends entry; Taken keeps a note and starts a new round, so the next proposal is read
    // from the counter again.
    const ClaimResult claim = claimNumber(typed, *seen);
    if (claim.claim == Claim::Failed) {
      centred24("Brojač dokumenata (DOK_RBR) nije dostupan - unos fakture nije moguć.", core::ZVUK_UPOZ);
      return;
    }
    if (claim.claim == Claim::Taken) {
      core::ZVUK();
      note = t852("Broj " + std::to_string(typed) + " je u međuvremenu uzela druga stanica - predložen je sljedeći.");
      continue;
    }
    // A fresh invoice, so nothing of the previous invoice's header or totals survives into this
    // one.
    inv = Invoice{};
    inv.number = typed;
    // A posting of this number that a stopped station left cut off is
    // finished first (one cut before its header was stored too).
    if (const std::string finished = finishCutOffPosting(typed); !finished.empty()) {
      core::ZVUK();
      core::rowMessage(finished, 24);
      waitKey();
    }
    tb::WorkArea& h = *areaOf(headerTable().alias());
    (void)h.setOrder(1);
    (void)h.seek(Value::character(std::string(8 - std::min<std::size_t>(8, std::to_string(typed).size()), ' ') +
                                  std::to_string(typed)));
    while (h.found() && !h.eof() && h.isDeleted()) (void)h.skip(1);
    // The number is compared again because the skip over deleted records can land on a different
    // invoice.
    const bool found = h.found() && !h.eof() && int(h.get("BR_FAK").num()) == typed && !h.isDeleted();
    if (found) {
      const std::string status = trim(h.get("STATUS").text());
      // Only status P or p reopens an existing invoice; any other status is refused and the loop
      // proposes again.
      if (status == "P" || status == "p") {
        core::ZVUK();
        c.clear(22, 2, 22, 77);
        say(22, 3, "Faktura s navedenim brojem već postoji!");
        waitKey();
        inv.existing = true;
      } else {
        core::ZVUK_UPOZ();
        c.clear(22, 2, 22, 77);
        say(22, 3, "Faktura ne postoji ili je zaključena!");
        waitKey();
        continue;
      }
    } else if (claim.claim != Claim::Raised) {
      core::ZVUK();
      con::ScreenGuard guard(c);
      core::SM("upo_dok");
      if (c.keyboard().waitSeconds(0) == keys::kEsc) return;
    }
    // These variables carry the number and whether it is reopened to the routines that follow;
    // when FAK_UNAD's chain returns, the loop proposes the next number.
    core::setVar("M_BR_FAK", Value::number(typed));
    core::setVar("M_STARA", Value::logical(inv.existing));
    core::setVar("MRABPOR", Value::logical(false));
    FAK_UNAD();
  }
}

// ---------------------------------------------------------------- partner

void FAK_UNAD() {
  con::Console& c = con::console();
  Invoice& inv = current();
  c.clear();
  core::SM("adresar");
  // The partner file is the one named by ADR_AKT; if it cannot be opened, entry of this invoice
  // stops.
  const CompanyTable ps = partnerTable(core::varText("ADR_AKT"));
  if (!ensureOpen(ps, false, openWait())) {
    centred24("Datoteka partnera nije dostupna - unos je prekinut.", core::ZVUK_UPOZ);
    return;
  }
  (void)tb::workAreas().select(ps.alias());
  std::string search(30, ' ');
  // A reopened invoice starts the search at its stored partner name, padded to the 30-column
  // search field.
  if (inv.existing) search = padded(areaOf(headerTable().alias())->get("NAZ_STR").text(), 30);
  const partners::PartnerChoice p = partners::choosePartner(search);
  // Without a choice nothing is stored and control goes back to the number loop.
  if (!p.chosen) return;
  tb::WorkArea& partnerArea = *areaOf(ps.alias());
  inv.partnerFile = core::varText("ADR_AKT");
  inv.partnerCode = trim(p.code);
  PartnerTerms terms;
  terms.origin = trim(partnerArea.get("VR_DRZ").text());
  terms.selection = p.selectionC;
  terms.documentDiscount = p.documentDiscount;
  terms.cashDiscount = p.cashDiscount;
  terms.cashDiscountDays = p.cashDiscountDays;
  terms.paymentDays = p.paymentDays;
  core::setVarText("M_VR_DRZ", terms.origin);
  core::setVar("M_SELC", Value::character(terms.selection));
  // Kept for FAK_INIT; the origin also goes to M_VR_DRZ, which FAK_UNVR uses when the book kind is
  // blank.
  g_terms = terms;
  FAK_UNVR();
}

// ---------------------------------------------------------------- header

namespace {

// The header form; the checks of the book kind and the operator run on every
// way out, Esc included, and an invalid value sends the cursor back to it.
bool headerForm(Invoice& inv) {
  // Always returns true; the values are written back into `inv` only after both checks pass.
  con::Console& c = con::console();
  Value vrsta = Value::character(padded(inv.vrsta, 3));
  Value vr3 = Value::character(padded(inv.vr3, 2));
  Value datFak = Value::date(inv.datFak);
  Value vri = Value::character(padded(inv.vriFak, 5));
  Value oper = Value::character(padded(inv.operater, 20));
  Value nacin = Value::character(padded(inv.nacPlac, 20));
  Value brOtp = Value::character(padded(inv.brOtp, 15));
  Value datOtp = Value::date(inv.datOtp);
  Value narud = Value::character(padded(inv.narud, 20));
  Value dostav = Value::character(padded(inv.dostav, 20));
  Value netto = Value::number(inv.netto);
  c.box(12, 10, 23, 69, con::kFrameDouble);
  c.clear(13, 11, 22, 68);
  say(13, 12, "Vrsta fakture:   ");
  say(13, 34, "Vrsta2 (Knj.izl.rač): ");
  c.say(13, 59, "<-F3", "W+/N");
  say(15, 12, "Datum fakture:   ");
  say(15, 40, "Vrijeme:");
  say(16, 12, "Operater:        ");
  say(17, 12, "Način plaćanja:  ");
  say(18, 12, "Broj otpremnice: ");
  say(19, 12, "Datum isporuke:  ");
  say(20, 12, "Naružba:  ");
  say(21, 12, "Isporuka: ");
  say(22, 12, "Rok plaćanja: ");
  // F2 and F3 get this form's handlers while `previous` keeps the bindings they had.
  partners::KeySuspend previous{keys::kF2, keys::kF3};
  c.hotKeys().bind(keys::kF3, [](con::HotKeyCall&) { F3_VR_IRA(); });
  c.hotKeys().bind(keys::kF2, [&oper](con::HotKeyCall&) {
    const std::string chosen = F2_FAK_OPER();
    if (!chosen.empty()) oper = Value::character(padded(chosen, 20));
  });
  const auto operatorHint = [&] {
    // The F2 hint sits at column 50, beside the operator field, while the operator is blank, and
    // is cleared once it is filled.
    if (trim(oper.text()).empty()) c.say(16, 32 + 18, "<-F2", "W+/N");
    else c.clear(16, 50, 16, 53);
  };
  operatorHint();
  // A stored valid kind shows its name before the form opens.
  if (!bookKindText(vr3.text()).empty()) (void)FAK_VR3(vr3.text());
  // Field index where the form restarts: 1 is the book kind, 4 the operator, in the order they are
  // added below.
  int start = 0;
  for (;;) {
    // The form is rebuilt each round so it starts at `start` with the current values.
    fm::Form f(c);
    f.add(13, 29, fm::bindValue("M_VRSTA", vrsta));
    f.add(13, 56, fm::bindValue("M_VR3", vr3), "@!").valid([](const Value& v) { return FAK_VR3(v.text()); });
    f.add(15, 29, fm::bindValue("M_DAT_FAK", datFak), "@D").required();
    f.add(15, 49, fm::bindValue("M_VRI_FAK", vri));
    f.add(16, 29, fm::bindValue("M_OPERATER", oper)).valid([&](const Value& v) {
      std::string o = v.text();
      const bool ok = F2_VEL_PRP(o);
      oper = Value::character(padded(o, 20));
      operatorHint();
      return ok;
    });
    f.add(17, 29, fm::bindValue("M_NAC_PLAC", nacin));
    f.add(18, 29, fm::bindValue("M_BR_OTP", brOtp));
    f.add(19, 29, fm::bindValue("M_DAT_OTP", datOtp), "@D").required();
    f.add(20, 22, fm::bindValue("M_NARUD", narud));
    f.add(21, 22, fm::bindValue("M_DOSTAV", dostav));
    f.add(22, 26, fm::bindValue("M_NETTO", netto), "999");
    (void)f.run({"FAK_UNVR", __LINE__, ""}, start);
    // Leaving with Esc does not pass by the checks.
    if (!FAK_VR3(vr3.text())) {
      start = 1;
      continue;
    }
    std::string o = oper.text();
    // The check may open the seller list; a rejected operator restarts the form on its field.
    if (!F2_VEL_PRP(o)) {
      oper = Value::character(padded(o, 20));
      start = 4;
      continue;
    }
    oper = Value::character(padded(o, 20));
    break;
  }
  // Unbound only after both checks pass, so F2 and F3 work for every round of the form.
  c.hotKeys().unbind(keys::kF2);
  c.hotKeys().unbind(keys::kF3);
  inv.vrsta = vrsta.text();
  inv.vr3 = vr3.text();
  inv.datFak = datFak.day();
  inv.vriFak = vri.text();
  inv.operater = oper.text();
  inv.nacPlac = nacin.text();
  inv.brOtp = brOtp.text();
  inv.datOtp = datOtp.day();
  inv.narud = narud.text();
  inv.dostav = dostav.text();
  inv.netto = int(netto.num());
  return true;
}

// Currency and rate of a book kind above 7 but 14; the excise of a "TRO" kind.
void currencyAndExcise(Invoice& inv) {
  con::Console& c = con::console();
  const int kind = inv.bookKind();
  // With valid kinds being 0 or 7 to 16, this asks for currency and rate for kinds 8 to 16 except
  // 14; a zero rate is stored as 1.
  if (kind > 7 && kind != 14) {
    c.clear(13, 11, 22, 68);
    Value cur = Value::character(padded(inv.valuta, 3));
    Value rate = Value::number(inv.tecaj);
    say(16, 30, "Valuta: ");
    say(17, 30, "Tečaj:  ");
    fm::Form f(c);
    f.add(16, 38, fm::bindValue("M_VALUTA", cur));
    f.add(17, 38, fm::bindValue("M_FAK_TECAJ", rate), "9999.99999");
    (void)f.run({"FAK_UNVR", __LINE__, ""});
    inv.valuta = cur.text();
    inv.tecaj = rate.num() == 0 ? 1 : rate.num();
  }
  // Any kind text starting with "TRO", in any letter case, asks for the excise percentage.
  if (core::upper(inv.vrsta).rfind("TRO", 0) == 0) {
    c.clear(13, 11, 22, 68);
    say(14, 30, "FAKTURA S TROŠARINOM");
    say(16, 30, "Postotak: ");
    Value pct = Value::number(inv.trosarina);
    (void)fm::editField(c, 16, 40, fm::bindValue("M_TROSARINA", pct), "999.99", {"FAK_UNVR", __LINE__, ""});
    say(16, 47, " %");
    inv.trosarina = pct.num();
  }
}

std::string defaultPayment() {
  // The FISK_VELPL variable wins; the station setting is used only when the variable is blank.
  const std::string v = trim(core::varText("FISK_VELPL"));
  return v.empty() ? trim(stationSetting("FISK_VELPL")) : v;
}

}  // namespace

void FAK_UNVR() {
  con::Console& c = con::console();
  Invoice& inv = current();
  // These resets come first; FAK_REV then restores vr2 and the payment method from the header,
  // while FAK_INIT sets neither, so a new invoice keeps the default payment method.
  inv.vr2.clear();
  inv.nacPlac = defaultPayment();
  inv.totals = {};
  inv.trosarina = 0;
  core::setVarText("SM_PRIK", core::joinWin(core::varText("MEMVAR"), "FAK_UN"));
  if (inv.existing) {
    FAK_REV(inv);
  } else {
    FAK_INIT(inv, g_terms);
  }
  // The warehouse must be of the kind the invoice was written on.
  const std::optional<warehouse::Warehouse> w = warehouse::activeWarehouse();
  if (!w) {
    (void)centred24("SKLADIŠTE NIJE PRONAĐENO !", core::ZVUK_UPOZ);
    return;
  }
  const std::string kind(1, w->kind);
  // The active warehouse's kind must match the invoice's; under the WholesaleOnly rule it must
  // also be wholesale "V".
  if (kind != trim(inv.vrskl) || (companyRule(CompanyRule::WholesaleOnly) && kind != "V")) {
    (void)centred24("POGREŠNA VRSTA SKLADIŠTA !", core::ZVUK_UPOZ);
    return;
  }
  const char* notice = kind == "V"   ? "VELEPRODAJNA FAKTURA !"
                       : kind == "M" ? "IZDAVANJE MALOPRODAJNOG BEZGOTOVINSKOG RAČUNA !"
                                     : "PAŽNJA! SKLADIŠTE JE MATERIJALNE VRSTE !";
  // Esc at the notice ends entry of this invoice before anything is set.
  if (centred24(notice, core::ZVUK) == keys::kEsc) return;
  core::setVarText("VR_CIJ", "V");
  core::setVarText("VRSKL", kind);
  // The retail outlet is kept only for a retail warehouse "M".
  inv.mbrprod = kind == "M" ? w->pos : std::string();
  core::setVarText("MBRPROD", inv.mbrprod);
  // Blank values of a reopened header are filled: the current time, the default payment method,
  // and the kind from the partner's origin.
  if (trim(inv.vriFak).empty()) inv.vriFak = nowHhMm();
  if (trim(inv.nacPlac).empty()) inv.nacPlac = defaultPayment();
  if (trim(inv.vr3).empty()) inv.vr3 = kindByOrigin(core::varText("M_VR_DRZ"));
  {
    // The guard spans both header forms, which end before the line routine FAK_UNPR starts.
    con::ScreenGuard guard(c);
    (void)headerForm(inv);
    currencyAndExcise(inv);
  }
  FAK_UNPR();
}

}  // namespace zolt::invoices
