// entry.cpp - number, partner and header entry of the stock documents.
#include "zolt/stock_documents/entry.h"

#include <optional>

#include "zolt/core/modules.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/partners/choice.h"
#include "zolt/partners/common.h"
#include "zolt/kit/company_rules.h"
#include "zolt/kit/counter.h"
#include "zolt/kit/line_table.h"
#include "zolt/partners/ledger_step.h"
#include "zolt/warehouse/support.h"

namespace zolt::documents {

namespace con = platform::console;
namespace fm = platform::forms;
namespace keys = con::keys;
using core::t852;
using core::trim;

namespace {

// The document being entered, shared by numberEntry, partnerEntry, headerEntry and, through
// currentEntry, the line routine. numberEntry resets it to Entry{} for each number typed.
Entry g_entry;
// The partner chosen in partnerEntry. initHeader takes a new document's terms from it, and it is
// reset to an empty PartnerChoice for kinds without a partner, so no earlier document's terms
// carry over.
partners::PartnerChoice g_partner;

// The header form of a kind: box rows, the rows of its fields (0: not
// asked) and the warehouse notices ("" : no warehouse check).
struct HeaderForm {
  std::string_view code;
  int boxTop, boxBottom;
  std::string_view kindLabel;
  int kindRow, dateRow, orderRow, deliveryRow, termRow;
  std::string_view orderLabel;
  // Only wholesale is tested for emptiness in headerEntry: an empty one skips the warehouse check,
  // retail is shown for an 'M' warehouse, and kMaterial for any kind other than 'V' or 'M'.
  std::string_view wholesale, retail;
};

constexpr std::string_view kMaterial = "PAŽNJA! SKLADIŠTE JE MATERIJALNE VRSTE !";

// One row per kind code. IZD, NAR and PRE have empty notices, so headerEntry skips the warehouse
// check for them. OKL asks neither order, delivery nor payment term.
constexpr HeaderForm kForms[] = {
    {"OTP", 13, 19, "Vrsta otpremnice: ", 14, 15, 16, 17, 18, "Narudžba:  ", "VELEPRODAJNA OTPREMNICA !",
     "MALOPRODAJNA OTPREMNICA !"},
    {"IZD", 13, 20, "Vrsta izdatnice: ", 14, 16, 17, 18, 0, "Naružba:  ", "", ""},
    {"POV", 13, 19, "Vrsta povratnice: ", 14, 16, 17, 18, 0, "Naružba:  ", "VELEPRODAJNA POVRATNICA !",
     "MALOPRODAJNA POVRATNICA !"},
    {"OKL", 13, 19, "Vrsta: (O)tpis, (K)alo (L)om ", 14, 15, 0, 0, 0, "", "VELEPRODAJNI OTPIS !",
     "MALOPRODAJNI OTPIS !"},
    {"NAR", 13, 18, "Vrsta narudžbe: ", 14, 16, 0, 17, 0, "", "", ""},
    {"PRE", 13, 20, "Vrsta predračuna: ", 14, 16, 17, 18, 19, "Naružba:  ", "", ""},
};

// A linear search by code; a kind with no row here gets the OTP row.
const HeaderForm& formOf(const DocumentKind& k) {
  for (const HeaderForm& f : kForms)
    if (f.code == k.code) return f;
  return kForms[0];
}

// Text is written through t852, so the column offsets computed from t852(label).size() match what
// is on screen.
void say(int row, int col, std::string_view utf8) { con::console().say(row, col, t852(utf8)); }

// A message centred on row 24 after a tone, until a key; the key read.
int centred24(std::string_view utf8, void (*tone)()) {
  tone();
  return core::rowMessageKey(t852(utf8));
}

std::string padded(std::string_view s, std::size_t n) { return partners::padded(s, n); }

}  // namespace

Entry& currentEntry() { return g_entry; }

// A reopened document leaves through the first branch and never gets the new-document defaults
// below. If readHeader finds nothing, the header keeps only what numberEntry set (kind and number)
// and its defaults.
void initHeader(const DocumentKind& k, Entry& e) {
  StockHeader& h = e.header;
  if (e.existing) {
    if (std::optional<StockHeader> stored = readHeader(k, h.number)) {
      // The partner just chosen in partnerEntry is saved before the stored header overwrites it,
      // and is put back when its code is not empty, so a reopened document takes the new partner.
      const std::string file = h.partnerFile, code = h.partnerCode;
      h = *stored;
      if (!code.empty()) {
        h.partnerFile = file;
        h.partnerCode = code;
      }
    }
    return;
  }
  // The kind's first header kind letter, padded to three, e.g. "O" for OKL if headerKinds starts
  // with O.
  h.vrsta = padded(k.headerKinds.substr(0, 1), 3);
  h.date = platform::dates::today();
  h.narud = std::string(20, ' ');
  h.dostav = std::string(20, ' ');
  // Partner terms apply only to kinds with a partner, otherwise 0. They come from g_partner, so
  // partnerEntry must have run first.
  h.ukRab = k.partner ? g_partner.documentDiscount : 0;
  h.sktoPp = k.partner ? g_partner.cashDiscount : 0;
  h.sktoDn = k.partner ? g_partner.cashDiscountDays : 0;
  h.netto = k.partner ? g_partner.paymentDays : 0;
  const std::string vrskl = trim(core::varText("VRSKL"));
  // The warehouse kind comes from VRSKL, 'V' when that variable is blank.
  h.warehouseKind = vrskl.empty() ? 'V' : vrskl[0];
  h.tekst.clear();
  for (std::string& p : h.podn) p.clear();
}

// Loops until Esc or a failure. Each round proposes the next counter number, claims the typed one,
// finishes cut-off runs, resets g_entry and calls partnerEntry, then proposes again.
void numberEntry(const DocumentKind& k) {
  con::Console& c = con::console();
  const EntryTexts& t = k.entryTexts();
  const Counter counter{std::string(k.counter.table), std::string(k.counter.field)};
  con::ScreenGuard guard(c);
  // Material only: an issue slip refuses another warehouse before a number is asked.
  if (k.hooks.warehouseAllowed) {
    const std::optional<warehouse::Warehouse> w = warehouse::activeWarehouse();
    if (!w) {
      (void)centred24("SKLADIŠTE NIJE PRONAĐENO !", core::ZVUK_UPOZ);
      return;
    }
    if (!k.hooks.warehouseAllowed(w->kind)) {
      (void)centred24("PAŽNJA ! AKTIVNO SKLADIŠTE NIJE MATERIJALNO !", core::ZVUK_UPOZ);
      return;
    }
  }
  // Lines of documents that stations left unsaved (killed, cut off) give their stock back first.
  if (const std::string given = giveBackAbandoned(k); !given.empty()) {
    c.clear();
    core::ZVUK();
    core::rowMessage(given, 24);
    (void)c.keyboard().waitSeconds(0);
  }
  std::string note;  // a short message for the next proposal
  for (;;) {
    c.clear();
    // The counter is read anew every round, so the proposal follows numbers other stations claimed
    // meanwhile.
    const std::optional<int> seen = readCounter(counter);
    if (!seen) {
      centred24("Brojač dokumenata (DOK_RBR) nije dostupan - unos nije moguć.", core::ZVUK_UPOZ);
      return;
    }
    c.box(21, 1, 23, 78, con::kFrameDouble);
    say(22, 3, t.prompt);
    if (!note.empty()) {
      c.say(20, 3, note, "W+/N");
      note.clear();
    }
    say(2, 1, t.label);
    // The proposal is the counter plus one, e.g. a counter at 41 proposes 42.
    platform::Value number = platform::Value::number(*seen + 1);
    const fm::FormResult r = fm::editField(c, 2, 1 + int(t852(t.label).size()), fm::bindValue("M_BR_DOK", number),
                                           "99999", {std::string(k.code) + "_UNOS", __LINE__, ""});
    if (r.exitKey == keys::kEsc) return;
    const int typed = int(number.num());
    // Zero or a negative number asks again without claiming anything.
    if (typed <= 0) continue;
    // Failed ends entry, Taken re-proposes with a note, and any other result goes on to the header
    // state below.
    const ClaimResult claim = claimNumber(counter, typed, *seen);
    if (claim.claim == Claim::Failed) {
      centred24("Brojač dokumenata (DOK_RBR) nije dostupan - unos nije moguć.", core::ZVUK_UPOZ);
      return;
    }
    if (claim.claim == Claim::Taken) {
      core::ZVUK();
      note = t852("Broj " + std::to_string(typed) + " je u međuvremenu uzela druga stanica - predložen je sljedeći.");
      continue;
    }
    // A save or storno of this number cut off on another station is finished first.
    const std::string finished = finishCutOff(k, typed);
    if (!finished.empty()) {
      core::ZVUK();
      core::rowMessage(finished, 24);
      (void)c.keyboard().waitSeconds(0);
    }
    // Cleared for each number so nothing of the previous document stays. Kind and number are set
    // so initHeader and headerState can find the stored header.
    g_entry = Entry{};
    g_entry.header.kind = &k;
    g_entry.header.number = typed;
    const HeaderState state = headerState(k, typed);
    // Open reopens the document (existing). Other shows the kind's missing text and asks for a
    // number again.
    if (state == HeaderState::Open) {
      core::ZVUK();
      c.clear(22, 2, 22, 77);
      say(22, 3, t.exists);
      (void)c.keyboard().waitSeconds(0);
      g_entry.existing = true;
    } else if (state == HeaderState::Other) {
      core::ZVUK_UPOZ();
      c.clear(22, 2, 22, 77);
      say(22, 3, t.missing);
      (void)c.keyboard().waitSeconds(0);
      continue;
    } else if (claim.claim != Claim::Raised) {
      core::ZVUK();
      con::ScreenGuard warning(c);
      core::SM("upo_dok");
      if (c.keyboard().waitSeconds(0) == keys::kEsc) return;
    }
    // Set false here, and true only on the partnerless path of partnerEntry.
    core::setVar("MRABPOR", platform::Value::logical(false));
    partnerEntry(k);
  }
}

// Returning without calling headerEntry (table not open, no partner chosen) sends control back to
// numberEntry's loop, which proposes the next number.
void partnerEntry(const DocumentKind& k) {
  con::Console& c = con::console();
  Entry& e = g_entry;
  if (!k.partner) {
    // No partner: its variables empty, the line, total and cash discounts 0,
    // whatever partner the document typed before had.
    g_partner = partners::PartnerChoice{};
    e.lineDiscount = 0;
    for (const char* name : {"M_PODUZ", "M_SIFRA1"}) core::setVarText(name, "");
    for (const char* name : {"M_RABB", "M_NETTO", "M_SKTODN", "M_SKTOPP", "UK_RAB"})
      core::setVar(name, platform::Value::number(0));
    core::setVar("MRABPOR", platform::Value::logical(true));
    headerEntry(k);
    return;
  }
  c.clear();
  core::SM("adresar");
  // The partner table is the one named by ADR_AKT, and that same name is stored as the header's
  // partnerFile.
  const core::CompanyTable ps = partners::partnerTable(core::varText("ADR_AKT"));
  if (!core::ensureOpen(ps, false, core::openWait())) {
    centred24("Datoteka partnera nije dostupna - unos je prekinut.", core::ZVUK_UPOZ);
    return;
  }
  (void)platform::tables::workAreas().select(ps.alias());
  std::string search(30, ' ');
  // A reopened document's search starts from its stored partner name padded to 30; a new one
  // starts blank.
  if (e.existing)
    if (std::optional<StockHeader> h = readHeader(k, e.header.number)) search = padded(h->partnerName, 30);
  g_partner = partners::choosePartner(search);
  if (!g_partner.chosen) return;
  e.header.partnerFile = core::varText("ADR_AKT");
  e.header.partnerCode = trim(g_partner.code);
  // New lines propose the chosen partner's discount, not whatever M_RABB holds.
  e.lineDiscount = g_partner.discount;
  headerEntry(k);
}

// initHeader runs first, then three checks that may return before the form: direction, taken over,
// and warehouse. After the form the kind's _UNPR routine runs.
void headerEntry(const DocumentKind& k) {
  con::Console& c = con::console();
  Entry& e = g_entry;
  const HeaderForm& form = formOf(k);
  initHeader(k, e);
  StockHeader& h = e.header;
  // A return is reopened only from its own direction's menu.
  if (e.existing && k.hooks.returnDirection && h.direction != k.hooks.returnDirection()) {
    (void)centred24("POVRATNICA JE DRUGOG SMJERA !", core::ZVUK_UPOZ);
    return;
  }
  // A document taken over into an invoice changes only with F10.
  if (e.existing && h.takenOver && !k.entryTexts().takenOver.empty()) {
    if (centred24(k.entryTexts().takenOver, core::ZVUK_UPOZ) != keys::kF10) return;
  }
  // The warehouse check and notice apply only to kinds whose form has a wholesale notice.
  if (!form.wholesale.empty()) {
    const std::optional<warehouse::Warehouse> w = warehouse::activeWarehouse();
    if (!w) {
      (void)centred24("SKLADIŠTE NIJE PRONAĐENO !", core::ZVUK_UPOZ);
      return;
    }
    // A reopened document must be opened in the kind of warehouse it was saved in.
    if (e.existing && w->kind != h.warehouseKind) {
      (void)centred24("POGREŠNA VRSTA SKLADIŠTA !", core::ZVUK_UPOZ);
      return;
    }
    const std::string_view notice = w->kind == 'V' ? form.wholesale : w->kind == 'M' ? form.retail : kMaterial;
    // Esc on the notice ends without the form. Any other key takes the active warehouse's kind for
    // the header.
    if (centred24(notice, core::ZVUK) == keys::kEsc) return;
    h.warehouseKind = w->kind;
    // Only a retail ('M') warehouse gives the header a point of sale; other kinds leave it empty.
    h.mbrprod = w->kind == 'M' ? w->pos : std::string();
    // initHeader has already run, so VRSKL set here is what the next new document's initHeader
    // starts from.
    core::setVarText("VRSKL", std::string(1, w->kind));
  }
  // The order reference of a new note or offer: the partner's selection
  // field for the companies of that rule (a reopened one keeps its own).
  if (!e.existing && k.orderFromSelection &&
      companyRule(CompanyRule::OrderFromSelection) && trim(h.narud).empty())
    h.narud = padded(g_partner.selectionC, 20);
  {
    con::ScreenGuard guard(c);
    // Values are padded to the field widths: three for the kind, twenty for order and delivery.
    platform::Value vrsta = platform::Value::character(padded(h.vrsta, 3));
    platform::Value date = platform::Value::date(h.date);
    platform::Value narud = platform::Value::character(padded(h.narud, 20));
    platform::Value dostav = platform::Value::character(padded(h.dostav, 20));
    platform::Value netto = platform::Value::number(h.netto);
    const bool offers = k.offerWording();
    const std::string kindLabel = offers ? "Vrsta ponude: " : std::string(form.kindLabel);
    c.box(form.boxTop, 10, form.boxBottom, 69, con::kFrameDouble);
    c.clear(form.boxTop + 1, 11, form.boxBottom - 1, 68);
    fm::Form f(c);
    say(form.kindRow, 15, kindLabel);
    // With a kindAllowed hook the field is upper-cased ("@!") and validated by the hook; without
    // one it is free text.
    auto& kindField = f.add(form.kindRow, 15 + int(t852(kindLabel).size()), fm::bindValue("M_VRSTA", vrsta),
                            k.hooks.kindAllowed ? "@!" : "");
    if (k.hooks.kindAllowed) kindField.valid([&k](const platform::Value& v) { return k.hooks.kindAllowed(v.text()); });
    say(form.dateRow, 15, "Datum: ");
    f.add(form.dateRow, 22, fm::bindValue("M_DAT_DOK", date), "@D");
    if (form.orderRow) {
      say(form.orderRow, 15, form.orderLabel);
      f.add(form.orderRow, 15 + int(t852(form.orderLabel).size()), fm::bindValue("M_NARUD", narud));
    }
    if (form.deliveryRow) {
      say(form.deliveryRow, 15, "Isporuka: ");
      f.add(form.deliveryRow, 25, fm::bindValue("M_DOSTAV", dostav));
    }
    if (form.termRow) {
      say(form.termRow, 15, "Rok plaćanja: ");
      f.add(form.termRow, 29, fm::bindValue("M_NETTO", netto), "999");
    }
    (void)f.run({std::string(k.code) + "_UNVR", __LINE__, ""});
    h.vrsta = vrsta.text();
    h.date = date.day();
    h.narud = narud.text();
    h.dostav = dostav.text();
    h.netto = int(netto.num());
  }
  // Kinds without a return direction hook get -1.
  h.direction = k.hooks.returnDirection ? k.hooks.returnDirection() : -1;
  core::runRoutine(std::string(k.code) + "_UNPR");
}

}  // namespace zolt::documents
