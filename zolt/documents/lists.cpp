// lists.cpp - the reprint and storno lists of the stock documents.
#include "zolt/documents/lists.h"

#include <vector>

#include "zolt/core/company_tables.h"
#include "zolt/core/util.h"
#include "zolt/documents/saving.h"
#include "zolt/partners/documents/lists.h"
#include "zolt/partners/documents/posting.h"
#include "zolt/partners/documents/printed_text.h"
#include "zolt/warehouse/support.h"

namespace zolt::documents {

using core::t852;
using core::trim;

namespace {

// A list column before any offer wording: the header field read and its heading (UTF-8).
struct Column {
  std::string_view field, heading;
};

// The columns, hint and question of a kind's list (UTF-8).
struct ListWords {
  // Matched against DocumentKind::code to pick the kind's row.
  std::string_view code;
  std::vector<Column> columns;
  std::string_view hint, question;
  // Whether the question proposes "Da"; rows that leave it out propose "Ne".
  bool yesFirst = false;
};

const ListWords& reprintWords(const DocumentKind& k) {
  static const std::vector<ListWords> words = {
      {"OTP", {{"BR_OTP", "Br.otpr"}, {"NAZ_STR", "Naziv stranke"}, {"DAT_OTP", "Datum otpreme"}, {"SIF_STR", "Šifra stranke"}},
       "RETURN - ispis otpremnice, (Esc) - izlaz", "Želite li ispisati ovu otpremnicu? ", true},
      {"IZD", {{"BR_IZD", "Br.izd"}, {"SIF_STR", "Šifra stranke"}, {"NAZ_STR", "Naziv stranke"}, {"DAT_IZD", "Datum izdavanja"}},
       "RETURN - ispis izdatnice, (Esc) - izlaz", "Želite li ispisati ovu izdatnicu? ", true},
      {"POV", {{"BR_POV", "Br.povrat."}, {"SIF_STR", "Šifra stranke"}, {"NAZ_STR", "Naziv stranke"}, {"DAT_POV", "Datum povratka"}},
       "RETURN - ispis povratnice, (Esc) - izlaz", "Želite li ispisati ovu povratnicu? ", true},
      {"OKL", {{"BR_OTP", "Br.otps"}, {"VRSTA", "(O)tpis, (K)alo, (L)om"}, {"DAT_OTP", "Datum dokumenta"}},
       "RETURN - ispis otpisa, (Esc) - izlaz", "Želite li ispisati ovaj dokument? ", true},
      {"NAR", {{"BR_NAR", "Br.narud."}, {"SIF_STR", "Šifra stranke"}, {"NAZ_STR", "Naziv stranke"}, {"DAT_NAR", "Datum nar."}},
       "RETURN - ispis narudžbe, (Esc) - izlaz", "Želite ispisati ovu narudžbu? ", true},
      {"PRE", {{"BR_PRE", "Br.predrač."}, {"SIF_STR", "Šifra stranke"}, {"NAZ_STR", "Naziv stranke"}, {"DAT_PRE", "Datum predrač."}},
       "RETURN - ispis, (Esc) - izlaz", "Želite li ispisati ovaj dokument? ", true},
  };
  for (const ListWords& w : words)
    if (w.code == k.code) return w;
  // A code with no row of its own falls back to the first row, the delivery notes' wording.
  return words.front();
}

// The storno questions propose "Ne"; the deletions of returns, orders and
// offers, which leave no reversing rows behind, propose "Da".
const ListWords& stornoWords(const DocumentKind& k) {
  static const std::vector<ListWords> words = {
      {"OTP", {{"BR_OTP", "Br.otp."}, {"NAZ_STR", "Naziv kupca"}, {"DAT_OTP", "Datum otpr."}, {"SIF_STR", "Šifra kupca"}},
       "ENTER - storniranje otprem, (Esc) - izlaz", "Želite stornirati ovu otpremnicu? "},
      {"IZD", {{"BR_IZD", "Br.izd."}, {"SIF_STR", "Šifra stranke"}, {"NAZ_STR", "Naziv stranke"}, {"DAT_IZD", "Datum izdatnice"}},
       "RETURN - brisanje izdat, (Esc) - izlaz", "Želite obrisati ovu izdatnicu? "},
      {"POV", {{"BR_POV", "Br.pov"}, {"SIF_STR", "Šifra stranke"}, {"NAZ_STR", "Naziv stranke"}, {"DAT_POV", "Datum povrat."}},
       "RETURN - brisanje povratnice, (Esc) - izlaz", "Želite obrisati ovu povratnicu? ", true},
      {"OKL", {{"BR_OTP", "Br.otp."}, {"VRSTA", "(O)tpis, (K)alo, (L)om"}, {"DAT_OTP", "Datum otpisa"}},
       "RETURN - brisanje otpisa, (Esc) - izlaz", "Želite obrisati ovaj otpis? "},
      {"NAR", {{"BR_NAR", "Br.nar"}, {"NAZ_STR", "Naziv stranke"}, {"DAT_NAR", "Dat.nar."}, {"UK_IZNOS", "Uk.iznos"},
               {"SIF_STR", "Šifra str."}},
       "RETURN - brisanje narudžbe, (Esc) - izlaz", "Želite obrisati ovu narudžbu ? ", true},
      {"PRE", {{"BR_PRE", "Br.pre"}, {"NAZ_STR", "Naziv kupca"}, {"DAT_PRE", "Dat.predr."}, {"UK_IZNOS", "Uk.iznos"},
               {"SIF_STR", "Šifra kupca"}},
       "RETURN - brisanje dokumenta, (Esc) - izlaz", "Želite obrisati ovaj dokument? ", true},
  };
  for (const ListWords& w : words)
    if (w.code == k.code) return w;
  // As in reprintWords, an unknown code gets the delivery notes' storno wording.
  return words.front();
}

// Each column's getter reads its field from whatever row `h` is on when called, and holds `h` by
// reference, so the work area must outlive the list; the kind's number field is the only column
// given "99999" as its third member.
std::vector<ListColumn> columnsOf(tb::WorkArea& h, const ListWords& w, const DocumentKind& k) {
  std::vector<ListColumn> out;
  // When PRE documents are worded as offers (PONUDA set), only the number and date headings
  // change; the other fields keep theirs.
  const bool offers = k.code == "PRE" && core::varFlag("PONUDA");
  for (const Column& c : w.columns) {
    std::string heading(c.heading);
    if (offers && c.field == "BR_PRE") heading = "Br.ponude";
    if (offers && c.field == "DAT_PRE") heading = "Datum ponude";
    // A copy of the name, owned by the getter below.
    const std::string field(c.field);
    out.push_back({t852(heading), [&h, field] { return h.get(field); },
                   field == k.numberField ? std::string("99999") : std::string()});
  }
  return out;
}

// A return's lists show the menu's direction only.
bool inDirection(tb::WorkArea& h, const DocumentKind& k) {
  // Kinds without a return-direction hook show every row.
  if (!k.hooks.returnDirection) return true;
  // Direction +1 keeps rows whose trimmed VR_POV is "U", -1 those with "I".
  return trim(h.get("VR_POV").text()) == (k.hooks.returnDirection() > 0 ? "U" : "I");
}

core::CompanyTable headerOf(const DocumentKind& k) { return k.header.table(); }

}  // namespace

void reprintList(const DocumentKind& k) {
  core::TableUse headers(headerOf(k));
  // Nothing is shown when the header table cannot be opened.
  if (!headers.ok()) return;
  tb::WorkArea& h = *headers;
  const ListWords& w = reprintWords(k);
  const std::string hint = t852(w.hint);
  (void)h.setOrder(k.numberOrder);
  documentList(
      h, [&] { return !h.isDeleted() && inDirection(h, k); }, columnsOf(h, w, k), hint, [&](fm::Browser&) {
        // Past the last row (as on an empty list) there is nothing to act on.
        if (h.eof()) return fm::kBrowseContinue;
        if (askRow22(t852(w.question), 50, 55, w.yesFirst)) (void)reprintStored(k, h);
        // The question's row gets the hint back; the rows are not redrawn.
        listHint(hint);
        return fm::kBrowseContinue;
      });
}

void stornoList(const DocumentKind& k) {
  core::TableUse headers(headerOf(k));
  if (!headers.ok()) return;
  tb::WorkArea& h = *headers;
  const ListWords& w = stornoWords(k);
  const std::string hint = t852(w.hint);
  (void)h.setOrder(k.numberOrder);
  // Only rows with STATUS "P" or "p" are offered; deleted ones, those of the other return
  // direction and, for kinds reserving REZ_KOL, those whose PREU flag marks them taken over are
  // left out.
  const auto open = [&] {
    const std::string s = trim(h.get("STATUS").text());
    // A header table without a PREU field counts nothing as taken over.
    const bool takenOver = k.reserved == Reserved::Reserved && h.fieldIndex("PREU") >= 0 && h.get("PREU").flag();
    return !h.isDeleted() && (s == "P" || s == "p") && !takenOver && inDirection(h, k);
  };
  documentList(h, open, columnsOf(h, w, k), hint, [&](fm::Browser&) {
    if (h.eof()) return fm::kBrowseContinue;
    if (!askRow22(t852(w.question), 50, 55, w.yesFirst)) {
      listHint(hint);
      return fm::kBrowseContinue;
    }
    // The number that both the take-over finish and the storno are keyed by.
    const long number = long(h.get(k.numberField).num());
    // A take-over of it cut off on some station is finished first, and said.
    if (const std::string finished = finishOtherRuns(k, number); !finished.empty()) warehouse::message24(finished);
    const SaveResult r = stornoDocument(k, number);
    // A failedTable holding a space is a whole message and is shown as it is; a bare table name
    // such as "DOK_RBR" is wrapped as "STORNO NIJE DOVRŠEN (DOK_RBR) - POKUŠAJTE PONOVO !".
    if (!r.complete)
      warehouse::message24(r.failedTable.find(' ') != std::string::npos
                               ? r.failedTable
                               : t852("STORNO NIJE DOVRŠEN (") + r.failedTable + t852(") - POKUŠAJTE PONOVO !"));
    listHint(hint);
    // Redrawn whatever the outcome, so the list shows the rows as the storno left them.
    return fm::kBrowseRedraw;
  });
}

}  // namespace zolt::documents
