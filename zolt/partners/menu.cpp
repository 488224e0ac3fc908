// menu.cpp - ADR_GL, ADR_DOD and ADR_PREU.
#include "zolt/partners/menu.h"

#include "zolt/core/modules.h"
#include "zolt/core/net.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/values/variables.h"
#include "zolt/core/rights.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/partners/card.h"
#include "zolt/partners/common.h"
#include "zolt/partners/files.h"
#include "zolt/partners/selection.h"

namespace zolt::partners {

namespace keys = con::keys;
using core::t852;
using core::trim;

namespace {

// Every table but the company table, which the company choice keeps open.
void closeModuleTables() {
  // Each of the kMaxAreas work areas is checked in turn; the alias is passed through up() before
  // it is compared with "KORISNIK", so a lower-case alias of the company table is kept open as
  // well.
  tb::WorkAreas& wa = tb::workAreas();
  for (int n = 1; n <= tb::WorkAreas::kMaxAreas; ++n) {
    tb::WorkArea& a = wa.area(n);
    if (a.isOpen() && up(a.alias()) != "KORISNIK") (void)wa.close(n);
  }
}

}  // namespace

// The menu loop repaints the mask "mas_ad1" and the company name from ADR_NAZ (trimmed, padded to
// 10) on every round, because the routine just run may have drawn over them.
void ADR_GL() {
  con::Console& c = con::console();
  platform::Variables::PrivateScope privates(platform::variables());
  struct Item {
    const char* text;
    const char* rights;
  };
  static constexpr Item items[] = {
      {"Kartoteka          ", "adr_up"},   {"Selektiranje       ", "adr_sel"},
      {"Liste              ", "adr_ls"},   {"Dodavanje tekstova ", "adr_dod"},
      {"Promjena adres.dat.", "adr_prom"}, {"Preuzimanje adr. iz", "adr_preu"},
      {"Usklada prometa    ", nullptr},
  };
  std::vector<con::MenuItem> menu;
  // The count 7 must match items[]: the items sit on rows 10 to 16 at column 25, so item 7 lands
  // on row 16, the row that case 7 repaints while it runs.
  for (int i = 0; i < 7; ++i) menu.push_back({10 + i, 25, t852(items[i].text), ""});
  int choice = 1;
  for (;;) {
    core::SM("mas_ad1");
    c.say(8, 34, padded(trim(textVar("ADR_NAZ")), 10), "W+/B");
    // menuChoose gives the 1-based item or 0 on Esc; `choice` keeps the last item so the menu
    // reopens on it.
    const int k = con::menuChoose(c, menu, choice, {"ADR_GL", __LINE__, ""});
    if (k == 0) break;
    choice = k;
    const Item& it = items[k - 1];
    // An item with a rights key runs only when VERIFY grants that key, and a refusal just returns
    // to the menu; "Usklada prometa" has nullptr and needs no right.
    if (it.rights && !core::VERIFY(it.rights)) continue;
    // The guard is scoped to one pass through the switch, so what it keeps of the screen is
    // handled before the menu is drawn again.
    con::ScreenGuard screen(c);
    switch (k) {
      case 1: core::runRoutine("ADR_UP"); break;
      case 2: ADR_SEL(); break;
      case 3: core::runRoutine("ADR_LS"); break;
      case 4: ADR_DOD(); break;
      case 5: ADR_PROM(); break;
      case 6: ADR_PREU(); break;
      case 7:
        core::CEKAJ();
        c.say(16, 25, t852(it.text), "W+*/B");
        core::runRoutine("ADR_USKLAD");
        break;
      default: break;
    }
  }
  // After Esc every table is closed except the company table.
  closeModuleTables();
}

void ADR_DOD() {
  con::Console& c = con::console();
  SelectGuard sel;
  // `opened` records whether openActivePartners opened the table itself; `leave` closes it only
  // then, so a table the caller had open stays open.
  bool opened = false;
  if (!openActivePartners(&opened)) return;
  tb::WorkArea& a = tb::workAreas().current();
  auto leave = [&] {
    if (opened) core::closeTable(a.alias());
  };
  core::SM("adr_dod1");
  // The 45 blanks set the width of the text field that editField edits.
  core::setVar("M_TEKST", Value::character(std::string(45, ' ')));
  const fm::FormResult r = fm::editField(c, 21, 33, fm::bindVariable("M_TEKST"), "", {"ADR_DOD", __LINE__, "M_TEKST"});
  const std::string text = trim(textVar("M_TEKST"));
  // Esc or a blank text writes nothing.
  if (r.exitKey == keys::kEsc || text.empty()) return leave();
  (void)tb::workAreas().select(a.number());
  // Without the file lock nothing is written.
  if (!core::FIL_LOCK()) return leave();
  {
    PositionGuard keep(a);
    (void)a.setOrder(0);
    for ((void)a.goTop(); !a.eof(); (void)a.skip(1)) {
      if (!a.get("SELECT2").flag()) continue;
      std::string notes = a.get("TEKST").text();
      // Only records with SELECT2 set get the line; a CRLF is added first when the notes do not
      // end in '\n'. Example: "abc" with "XYZ" gives "abc\r\nXYZ\r\n", and empty notes give
      // "XYZ\r\n".
      if (!notes.empty() && notes.back() != '\n') notes += "\r\n";
      notes += text + "\r\n";
      (void)a.replace("TEKST", Value::memo(notes));
    }
  }
  (void)a.commit();
  (void)a.unlock();
  leave();
}

CopyResult copyPartners(int from, bool selectedOnly) {
  CopyResult r;
  tb::WorkAreas& wa = tb::workAreas();
  tb::WorkArea* src = wa.find(partnerFileNames(from).table);
  tb::WorkArea* dst = wa.find(activeAlias());
  // With either table not open, or both under one area, the result stays all zero.
  if (!src || !dst || src == dst) return r;
  SelectGuard sel;
  PositionGuard keepSrc(*src);
  (void)src->setOrder(0);
  for ((void)src->goTop(); !src->eof(); (void)src->skip(1)) {
    // Deleted records are always skipped; unselected ones are skipped only when `selectedOnly`.
    if (src->isDeleted() || (selectedOnly && !src->get("SELECT2").flag())) continue;
    (void)wa.select(src->number());
    // ADR_REV runs with the source area current; the code then reads the record's code from
    // M_SIFRA1.
    ADR_REV();
    (void)wa.select(dst->number());
    // A blank code, or one the active file already holds, counts as skipped and nothing is stored.
    if (trim(textVar("M_SIFRA1")).empty() || codeExists(*dst, textVar("M_SIFRA1"))) {
      ++r.skipped;
      continue;
    }
    bool clash = false;
    // A code clash found while storing also counts as skipped; any other failure stops the copy,
    // keeping the counts reached so far.
    if (storeNewCard(false, &clash)) {
      ++r.copied;
    } else if (clash) {
      ++r.skipped;
    } else {
      r.interrupted = true;
      break;
    }
  }
  return r;
}

void ADR_PREU() {
  con::Console& c = con::console();
  SelectGuard sel;
  platform::Variables::PrivateScope privates(platform::variables());
  int from = 0;
  {
    bool opened = false;
    // The register of partner files is the table adr_id in the directory given by DBFVAR.
    const std::string reg = core::joinWin(textVar("DBFVAR"), "adr_id");
    if (!core::openTable(tableAt(reg, "ADR_ID", {reg}, false, &opened))) return;
    tb::WorkArea& r = tb::workAreas().current();
    showRegisterImage();
    // Only Enter on a record picks a file, whose number comes from IME_DBF; F10 and Esc leave
    // `from` at 0.
    const int key = registerList(r, "Naziv", {keys::kF10, keys::kEnter, keys::kEsc});
    if (key == keys::kEnter && !r.eof()) from = int(r.get("IME_DBF").num());
    if (opened) core::closeTable("ADR_ID");
  }
  // No file picked, or the active file itself, means nothing to copy.
  if (from <= 0 || from == activePartnerNumber()) return;
  bool srcOpened = false, dstOpened = false;
  if (!openPartnerFile(from, &srcOpened)) return;
  const std::string srcAlias = tb::workAreas().current().alias();
  // If the active file cannot be opened, the source file is closed again when it was opened here.
  if (!openActivePartners(&dstOpened)) {
    if (srcOpened) core::closeTable(srcAlias);
    return;
  }
  const std::string dstAlias = tb::workAreas().current().alias();
  core::SM("adr_pre1");
  // "Sve" copies every partner; "Selek." (item 2) only the selected ones.
  const int k = con::menuChoose(c, con::rowMenu(22, {{67, "Sve"}, {72, "Selek."}}), 1, {"ADR_PREU", __LINE__, ""});
  if (k != 0) {
    const CopyResult r = copyPartners(from, k == 2);
    const std::string row = c.screen().save(24, 0, 24, 79);
    c.clear(24, 0, 24, 79);
    core::SREDINA(t852("Preuzeto adresa: ") + std::to_string(r.copied) +
                      t852(", preskočeno (šifra već postoji): ") + std::to_string(r.skipped),
                  24);
    c.keyboard().wait(std::nullopt);
    c.screen().restore(24, 0, 24, 79, row);
  }
  // Only the tables this routine opened are closed.
  if (srcOpened) core::closeTable(srcAlias);
  if (dstOpened) core::closeTable(dstAlias);
}

}  // namespace zolt::partners
