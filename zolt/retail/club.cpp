// club.cpp - the club menu (VJERNOSN), the member register (VJER_AZ,
// VJER_PRIK, VJER_MINUS, VJER_PLUS, VJER_TRAZI, VJER_UNOS, VJER_IZMJ,
// PROV_VJER, VJER_RABAT, VJER_BRISI, VJER_LOZ, VJER_PROM), the group
// look-ups (PRIK_VGRUP, F2_VJER_GRU) and the club password.
#include "zolt/retail/club.h"

#include <functional>
#include <optional>

#include "zolt/core/company_tables.h"
#include "zolt/core/install_settings.h"
#include "zolt/core/modules.h"
#include "zolt/core/password.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/list_choice.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/posting_steps.h"
#include "zolt/core/rights.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/retail/club_detail.h"
#include "zolt/retail/common.h"
#include "zolt/retail/menu.h"
#include "zolt/warehouse/support.h"

namespace zolt::retail {

namespace tb = platform::tables;
namespace con = platform::console;
namespace fm = platform::forms;
namespace dates = platform::dates;
using core::t852;
using core::trim;
using platform::DayNumber;
using platform::Value;

namespace club {

// Runs the club menu and its member register. VJER_AZ opens VJER_GR and VJER_CL, then loops a row
// menu whose choices call a Register wrapped around the VJER_CL work area. The Register browses,
// finds, adds, edits, discounts, deletes or restores members and shows a period turnover, and
// packMembers runs on leaving. Group codes are resolved by full scans of VJER_GR in groupName and
// chooseGroup. During entry, F2 is bound through KeyBinding, which puts back the previous handler
// afterwards. Changing a discount or a deletion mark needs the club password, verified against the
// VJER_HASH setting.
const core::CompanyTable& membersTable() {
  static const core::CompanyTable t{"VJER_CL", {"vjer_cl1", "vjer_cl2"}};
  return t;
}
// Function-local static, built on first call and shared by every caller.
const core::CompanyTable& groupsTable() {
  static const core::CompanyTable t{"VJER_GR", {"vjer_gr"}};
  return t;
}

// Every text field is trimmed. deleted mirrors the record's delete mark, so the register can label
// it.
Member readMember(const tb::WorkArea& a) {
  Member m;
  const auto t = [&](const char* f) { return trim(a.get(f).text()); };
  m.code = t("SIFRA");
  m.name = t("IME_PRE");
  m.street = t("ULI_BR");
  m.postcode = t("POSTA");
  m.place = t("MJESTO");
  m.phone = t("FIKSNI");
  m.mobile1 = t("MOB_1");
  m.mobile2 = t("MOB_2");
  m.email = t("E_MAIL");
  m.groups[0] = t("VR_ZIV1");
  m.groups[1] = t("VR_ZIV2");
  m.groups[2] = t("VR_ZIV3");
  m.discount = a.get("RABAT").num();
  m.deleted = a.isDeleted();
  return m;
}

std::string groupName(const std::string& code) {
  tb::WorkArea* g = area(groupsTable().alias());
  // An unopened table or a blank code gives an empty name without moving the record pointer.
  if (!g || trim(code).empty()) return {};
  // The current record is remembered and restored after the scan. At eof, 0 is stored and the area
  // is left where the scan ended.
  const std::uint32_t at = g->eof() ? 0 : g->recno();
  std::string name;
  for (tb::Status s = g->goTop(); s.isOk() && !g->eof(); s = g->skip())
    if (!g->isDeleted() && core::upper(trim(g->get("SIFRA").text())) == core::upper(trim(code))) {
      name = trim(g->get("NAZIV").text());
      break;
    }
  if (at) (void)g->goTo(at);
  return name;
}

std::optional<std::string> chooseGroup(int top, int left, int bottom, int right) {
  con::Console& c = con::console();
  tb::WorkArea* g = area(groupsTable().alias());
  if (!g) return std::nullopt;
  std::vector<std::string> codes, rows;
  for (tb::Status s = g->goTop(); s.isOk() && !g->eof(); s = g->skip()) {
    if (g->isDeleted()) continue;
    codes.push_back(trim(g->get("SIFRA").text()));
    // The name column is right-left-8 wide. With 45..78 that is 25 characters, after the 6 of the
    // code.
    rows.push_back(fit(codes.back(), 6) + fit(trim(g->get("NAZIV").text()), std::size_t(right - left - 8)));
  }
  con::ScreenGuard keep(c);
  c.box(top, left, bottom, right, con::kFrameDouble);
  c.say(top, left + 2, t852("Šifra Naziv"));
  // The box and caption are drawn even when the table has no live group, and then nothing is
  // chosen.
  if (rows.empty()) return std::nullopt;
  const con::ListResult r = con::listChoice(c, top + 1, left + 1, bottom - 1, right - 1, rows);
  // chosen is 1-based. 0 or Esc gives nullopt, and any other value indexes codes, which runs
  // parallel to rows.
  if (r.chosen <= 0 || r.key == con::keys::kEsc) return std::nullopt;
  return codes[std::size_t(r.chosen - 1)];
}

// Saves whatever handler the key had, then installs h. The destructor rebinds the saved one, or
// unbinds the key if there was none, so the binding lasts exactly the object's scope.
KeyBinding::KeyBinding(int key, con::HotKeyHandler h) : key_(key), saved_(con::console().hotKeys().handler(key)) {
  con::console().hotKeys().bind(key, std::move(h));
}
KeyBinding::~KeyBinding() {
  con::HotKeys& k = con::console().hotKeys();
  if (saved_) k.bind(key_, saved_);
  else k.unbind(key_);
}

}  // namespace club

using namespace club;

namespace {

// A missing or blank VJER_HASH gives a tone and a row-24 message and returns nullopt. Callers stop
// there.
std::optional<std::string> clubHash() {
  std::optional<std::string> hash = core::install::setting("VJER_HASH");
  if (hash && !trim(*hash).empty()) return hash;
  core::ZVUK();
  warehouse::message24(t852("Lozinka kluba nije postavljena u postavkama instalacije - promjena nije moguća. (tipka)"));
  return std::nullopt;
}

}  // namespace

bool clubPassword(std::string_view typed) {
  const std::optional<std::string> hash = clubHash();
  if (!hash) return false;
  // Unlike reportPassword, the typed text is only trimmed, not upper-cased, so letter case must
  // match.
  if (core::password::verify(*hash, trim(typed))) return true;
  core::ZVUK();
  return false;
}

namespace {

// The register's state: the member shown (record number in VJER_CL).
class Register {
 public:
  // Keeps no position of its own. The current record of a_ is the member shown and acted on.
  explicit Register(tb::WorkArea& a) : a_(a) {}

  // VJER_PRIK
  void show() {
    con::Console& c = con::console();
    // Without a real current record, a default Member is shown, which overwrites the previous
    // member's fields with blanks.
    const bool any = !a_.eof() && a_.recno() != 0 && a_.recno() <= a_.recordCount();
    const Member m = any ? readMember(a_) : Member{};
    c.say(4, 39, fit(m.code, 13));
    // Spaces overwrite an earlier OBRISANO label when the member is not deleted.
    c.say(4, 62, m.deleted ? "OBRISANO" : "        ", "W+/R");
    c.say(5, 39, fit(m.name, 40));
    c.say(7, 39, fit(m.street, 35));
    c.say(8, 39, fit(m.postcode, 5));
    c.say(8, 45, fit(m.place, 20));
    c.say(10, 39, fit(m.phone, 20));
    c.say(11, 39, fit(m.mobile1, 20));
    c.say(12, 39, fit(m.mobile2, 20));
    c.say(13, 39, fit(m.email, 30));
    // Each group code is shown with its name beside it at column 43.
    for (int i = 0; i < 3; ++i) {
      c.say(15 + i, 39, fit(m.groups[i], 3));
      groupBeside(15 + i, m.groups[i]);
    }
    c.say(19, 39, transform(m.discount, "99.99"));
  }

  // VJER_MINUS, VJER_PLUS: "+" stays on the last member.
  void minus() {
    (void)a_.skip(-1);
    // Stepping back from the first record hits bof, and goTop returns to that first record.
    if (a_.bof()) (void)a_.goTop();
  }
  void plus() {
    (void)a_.skip(1);
    // Stepping past the last record hits eof, and goBottom returns to the last record.
    if (a_.eof()) (void)a_.goBottom();
  }

  // VJER_TRAZI
  void find() {
    con::Console& c = con::console();
    const std::uint32_t before = a_.recno();
    c.say(22, 15, t852("Upišite šifru ili dio imena..."));
    Value typed = Value::character(std::string(13, ' '));
    const fm::FormResult r = fm::editField(c, 22, 46, fm::bindValue("M_TRAZI", typed), "@!", {"VJER_TRAZI", __LINE__, ""});
    c.clear(22, 1, 22, 78);
    // Esc or a blank entry keeps the current member.
    if (r.exitKey == con::keys::kEsc) return;
    const std::string text = core::upper(trim(typed.text()));
    if (text.empty()) return;
    (void)a_.setOrder(1);
    if (a_.seek(Value::character(trim(typed.text()))).isOk() && a_.found() &&
        trim(a_.get("SIFRA").text()) == trim(typed.text()))
      return;
    std::vector<std::uint32_t> recs;
    std::vector<std::string> rows;
    const auto collect = [&](bool all) {
      for (tb::Status s = a_.goTop(); s.isOk() && !a_.eof(); s = a_.skip()) {
        const Member m = readMember(a_);
        // Prefix match, upper-cased, on code or name, so "AN" finds both "ANA..." and a code
        // starting with AN. Deleted members are listed too.
        if (!all && core::upper(m.code).rfind(text, 0) != 0 && core::upper(m.name).rfind(text, 0) != 0) continue;
        recs.push_back(a_.recno());
        rows.push_back(fit(m.code, 14) + fit(m.name, 52));
      }
    };
    collect(false);
    // With no prefix match, every member is offered instead.
    if (recs.empty()) collect(true);
    con::ScreenGuard keep(c);
    c.box(10, 6, 21, 74, con::kFrameDouble, "W+/N");
    c.say(10, 8, t852("Šifra          Prezime i ime"), "W+/N");
    const con::ListResult l = rows.empty() ? con::ListResult{} : con::listChoice(c, 11, 7, 20, 73, rows);
    // A choice moves to that member. Esc, no choice or an empty list goes back to the record held
    // before the search.
    if (l.chosen > 0 && l.key != con::keys::kEsc) (void)a_.goTo(recs[std::size_t(l.chosen - 1)]);
    else (void)a_.goTo(before);
  }

  // VJER_UNOS (with the code) and VJER_IZMJ (without): the form; the member
  // written unless Esc, an empty code or an empty name.
  void entry(bool fresh) {
    con::Console& c = con::console();
    Member m = fresh ? Member{} : readMember(a_);
    // Editing needs a current member. In an empty table or at eof, nothing happens.
    if (!fresh && (a_.eof() || a_.recordCount() == 0)) return;
    Value code = Value::character(fit(m.code, 13)), name = Value::character(fit(m.name, 40));
    Value street = Value::character(fit(m.street, 35)), post = Value::character(fit(m.postcode, 5));
    Value place = Value::character(fit(m.place, 20)), phone = Value::character(fit(m.phone, 20));
    Value mob1 = Value::character(fit(m.mobile1, 20)), mob2 = Value::character(fit(m.mobile2, 20));
    Value mail = Value::character(fit(m.email, 30));
    Value groups[3] = {Value::character(fit(m.groups[0], 3)), Value::character(fit(m.groups[1], 3)),
                       Value::character(fit(m.groups[2], 3))};
    // The record to rewrite, where 0 means a new record is appended.
    std::uint32_t existing = fresh ? 0 : a_.recno();
    fm::Form f(c);
    if (fresh) {
      f.add(4, 39, fm::bindValue("V_SIFRA", code), std::string(13, 'X')).valid([&](const Value& v) {
        // PROV_VJER: a code is needed; an existing one loads that member.
        if (trim(v.text()).empty()) {
          core::ZVUK();
          return false;
        }
        // Typing a code that already exists switches the entry to that member. Its values fill the
        // form and the screen, and the write becomes a rewrite.
        if (const std::uint32_t r = recordOf(trim(v.text()))) {
          existing = r;
          (void)a_.goTo(r);
          const Member old = readMember(a_);
          name = Value::character(fit(old.name, 40));
          street = Value::character(fit(old.street, 35));
          post = Value::character(fit(old.postcode, 5));
          place = Value::character(fit(old.place, 20));
          phone = Value::character(fit(old.phone, 20));
          mob1 = Value::character(fit(old.mobile1, 20));
          mob2 = Value::character(fit(old.mobile2, 20));
          mail = Value::character(fit(old.email, 30));
          for (int i = 0; i < 3; ++i) groups[i] = Value::character(fit(old.groups[i], 3));
          show();
        } else {
          existing = 0;
        }
        return true;
      });
    }
    f.add(5, 39, fm::bindValue("V_IME", name), "@!");
    f.add(7, 39, fm::bindValue("V_ULICA", street));
    f.add(8, 39, fm::bindValue("V_POSTA", post));
    f.add(8, 45, fm::bindValue("V_MJESTO", place));
    f.add(10, 39, fm::bindValue("V_FIKSNI", phone));
    f.add(11, 39, fm::bindValue("V_MOB1", mob1));
    f.add(12, 39, fm::bindValue("V_MOB2", mob2));
    f.add(13, 39, fm::bindValue("V_MAIL", mail));
    for (int i = 0; i < 3; ++i)
      f.add(15 + i, 39, fm::bindValue("V_GRUPA" + std::to_string(i + 1), groups[i]), "@!").valid([this, i](const Value& v) {
        groupBeside(15 + i, trim(v.text()));
        return true;
      });
    // While the cursor is on one of V_GRUPA1..3, F2 offers the group list and fills that field.
    // The binding ends when entry returns.
    KeyBinding f2(con::keys::kF2, [&](con::HotKeyCall& call) {
      for (int i = 0; i < 3; ++i)
        if (call.site.variable == "V_GRUPA" + std::to_string(i + 1)) {
          if (std::optional<std::string> g = chooseGroup(15, 45, 21, 78)) groups[i] = Value::character(fit(*g, 3));
        }
    });
    if (fresh) {
      // A new entry blanks the previous member's fields and shows a discount of 0.00.
      for (int r : {4, 5, 7, 8, 10, 11, 12, 13, 15, 16, 17}) c.clear(r, 39, r, 78);
      c.say(19, 39, transform(0, "99.99"));
    }
    const fm::FormResult r = f.run({fresh ? "VJER_UNOS" : "VJER_IZMJ", __LINE__, ""});
    // Esc, an empty code or an empty name writes nothing. An existing member is made current
    // again.
    if (r.exitKey == con::keys::kEsc || trim(code.text()).empty() || trim(name.text()).empty()) {
      if (existing) (void)a_.goTo(existing);
      return;
    }
    // a_ is selected under a SelectGuard before core::REC_LOCK or core::ADD_REC is called.
    core::SelectGuard keep;
    (void)tb::workAreas().select(a_.number());
    if (existing) {
      (void)a_.goTo(existing);
      if (!core::REC_LOCK()) return;
    } else if (!core::ADD_REC()) {
      return;
    }
    // The code is trimmed, and the name is trimmed and upper-cased. The other fields are stored as
    // edited, with their padding, and RABAT is not among them.
    const core::RowFields row = {{"SIFRA", Value::character(trim(code.text()))},
                                 {"IME_PRE", Value::character(core::upper(trim(name.text())))},
                                 {"ULI_BR", street}, {"POSTA", post}, {"MJESTO", place}, {"FIKSNI", phone},
                                 {"MOB_1", mob1}, {"MOB_2", mob2}, {"E_MAIL", mail},
                                 {"VR_ZIV1", groups[0]}, {"VR_ZIV2", groups[1]}, {"VR_ZIV3", groups[2]}};
    bool ok = core::putRow(a_, row);
    if (!ok && !existing) {
      // A new member refused midway leaves no half row: blank and deleted.
      for (const auto& [field, v] : row) (void)a_.replace(field, Value());
      (void)a_.remove();
    }
    // The buffer write is attempted even after a refused putRow. ok holds only when both
    // succeeded.
    ok = a_.writeBuffer().isOk() && ok;
    // The record number is kept across unlock and restored, so the written member stays current.
    const std::uint32_t rec = a_.recno();
    (void)a_.unlock();
    (void)a_.goTo(rec);
    if (!ok) refused();
  }

  // VJER_RABAT
  void discount() {
    // Needs a current member and then the club password, asked in that order.
    if (a_.eof() || a_.recordCount() == 0 || !askPassword()) return;
    con::Console& c = con::console();
    // Proposes the stored discount as a 5-wide number with 2 decimals, matching the 99.99 picture.
    Value d = Value::number(a_.get("RABAT").num(), 5, 2);
    const fm::FormResult r = fm::editField(c, 19, 39, fm::bindValue("V_RABAT", d), "99.99", {"VJER_RABAT", __LINE__, ""});
    if (r.exitKey == con::keys::kEsc) return;
    core::SelectGuard keep;
    (void)tb::workAreas().select(a_.number());
    if (!core::REC_LOCK()) return;
    // The lock is released whether or not the replace and the write succeeded.
    const bool ok = a_.replace("RABAT", Value::number(d.num(), 5, 2)).isOk() && a_.writeBuffer().isOk();
    (void)a_.unlock();
    if (!ok) refused();
  }

  // VJER_BRISI: marks the member deleted, or restores a deleted one.
  void remove() {
    // Needs a current member and the club password. Restored or deleted members are only marked
    // here, and packing happens when VJER_AZ ends.
    if (a_.eof() || a_.recordCount() == 0 || !askPassword()) return;
    core::SelectGuard keep;
    (void)tb::workAreas().select(a_.number());
    if (!core::REC_LOCK()) return;
    (void)(a_.isDeleted() ? a_.recall() : a_.remove());
    (void)a_.unlock();
  }

  // VJER_PROM
  void turnover() {
    con::Console& c = con::console();
    if (a_.eof() || a_.recordCount() == 0) return;
    const std::string code = trim(a_.get("SIFRA").text());
    c.say(23, 1, std::string(78, ' '));
    c.say(23, 12, "Unesite vremenski period...od:");
    // Both dates start at 0.
    Value from = Value::date(0), to = Value::date(0);
    fm::Form f(c);
    f.add(23, 43, fm::bindValue("V_OD", from), "@D");
    f.add(23, 56, fm::bindValue("V_DO", to), "@D");
    c.say(23, 52, "do:");
    if (f.run({"VJER_PROM", __LINE__, ""}).exitKey == con::keys::kEsc) return;
    // An empty "to" date means today. An empty "from" date stays 0, so the scan starts from the
    // earliest date.
    const DayNumber d1 = from.day(), d2 = to.day() ? to.day() : dates::today();
    // MALOPROD is open only for the scan and is closed before the result is shown.
    if (!core::openTable("DBFVAR", "MALOPROD", "MALOPROD", false, 5, {})) return;
    const Turnover t = scanTurnover(code, d1, d2);
    core::closeTable("MALOPROD");
    // The amount stays on row 21 until a key is pressed, and then the row is cleared.
    c.say(21, 22, "OSTVARENI PROMET: " + transform(money::toNumber(t.amount), "999 999.99") + " kn", "W+/R");
    (void)c.keyboard().wait(std::nullopt);
    c.clear(21, 1, 21, 78);
  }

 private:
  static void refused() {
    core::ZVUK();
    warehouse::message24(t852("Član nije upisan - tablica VJER_CL nije primila zapis ! (tipka)"));
  }

  void groupBeside(int row, const std::string& code) {
    const std::string name = groupName(code);
    // Without a name, 31 spaces erase any earlier one. Otherwise " - name" is cut to 31
    // characters.
    con::console().say(row, 43, name.empty() ? std::string(31, ' ') : fit(" - " + name, 31));
  }

  // Seeks the code in order 1, leaving that order set, and puts the record pointer back. Returns 0
  // when no record has exactly that trimmed code.
  std::uint32_t recordOf(const std::string& code) {
    const std::uint32_t at = a_.recno();
    (void)a_.setOrder(1);
    std::uint32_t found = 0;
    if (a_.seek(Value::character(code)).isOk() && a_.found() && trim(a_.get("SIFRA").text()) == code) found = a_.recno();
    (void)a_.goTo(at);
    return found;
  }

  // VJER_LOZ
  bool askPassword() {
    if (!clubHash()) return false;  // refused before anything is asked
    con::Console& c = con::console();
    c.say(22, 15, t852("Upišite lozinku..."));
    const std::optional<std::string> typed = core::LOZINKA(22, 35);
    c.clear(22, 1, 22, 78);
    // No password typed gives false without a tone. A wrong password gets the tone in
    // clubPassword.
    return typed && clubPassword(*typed);
  }

  tb::WorkArea& a_;
};

// Packs the register when it can be had exclusively; otherwise the deleted
// members stay marked for a later exit, and the user is told.
void packMembers() {
  // The shared open is closed first so the table can be reopened with true and 1 before pack.
  core::closeTable(membersTable().alias());
  if (!core::ensureOpen(membersTable(), true, 1)) {
    warehouse::message24(t852("Registar članova koristi druga stanica - obrisani članovi ostaju označeni (OBRISANO) do sljedećeg izlaza."), 3);
    return;
  }
  (void)core::areaOf(membersTable().alias())->pack();
  core::closeTable(membersTable().alias());
}

}  // namespace

void VJER_AZ() {
  con::Console& c = con::console();
  struct Close {
    ~Close() { (void)tb::workAreas().closeAll(); }
  } closeAll;
  // VJER_GR is opened first, so group names resolve when the first member is shown. The destructor
  // of Close closes all work areas on every return.
  if (!core::openTable("DBFVAR", "VJER_GR", "VJER_GR", false, 5, {"vjer_gr"})) return;
  if (!core::openTable("DBFVAR", "VJER_CL", "VJER_CL", false, 5, {"vjer_cl1", "vjer_cl2"})) return;
  tb::WorkArea& a = *area("VJER_CL");
  (void)a.goTop();
  Register reg(a);
  core::SM("VJER_AZ");
  // "+" is proposed first, and after that the last choice is proposed again.
  int choice = 2;
  for (;;) {
    reg.show();
    const int k = con::menuChoose(c,
                                  con::rowMenu(23, {{12, "-"},
                                                    {16, "+"},
                                                    {20, t852("Nađi")},
                                                    {27, "Promj."},
                                                    {36, "Unos"},
                                                    {43, "Rabat"},
                                                    {51, "Promet"},
                                                    {60, "Brisanje"}}),
                                  choice, {"VJER_AZ", __LINE__, ""});
    // Choice 0 ends the loop. packMembers then runs before Close's destructor closes the remaining
    // areas.
    if (k == 0) break;
    choice = k;
    switch (k) {
      case 1: reg.minus(); break;
      case 2: reg.plus(); break;
      case 3: reg.find(); break;
      case 4: reg.entry(false); break;
      case 5: reg.entry(true); break;
      case 6: reg.discount(); break;
      case 7: reg.turnover(); break;
      case 8: reg.remove(); break;
    }
    // The screen is redrawn after each action, since find, entry and turnover write over parts of
    // it.
    core::SM("VJER_AZ");
  }
  packMembers();
}

// Always returns true.
bool PRIK_VGRUP() { return true; }
// The chosen group is discarded, and only the list is shown.
void F2_VJER_GRU() { (void)chooseGroup(15, 45, 21, 78); }

void VJERNOSN() {
  con::Console& c = con::console();
  con::ScreenGuard keep(c);
  core::SM("mas_pos1");
  const std::vector<con::MenuItem> items = {{15, 53, t852("Evidencija članova "), ""},
                                            {16, 53, t852("Izvještaj o prodaji"), ""},
                                            {17, 53, t852("Opširni izvještaj  "), ""},
                                            {18, 53, t852("Ispis naljepnica   "), ""},
                                            {19, 53, t852("Grupe (životinje)  "), ""}};
  switch (con::menuChoose(c, items, 1, {"VJERNOSN", __LINE__, ""})) {
    case 1: VJER_AZ(); break;
    case 2: VJER_LIS1(); break;
    case 3: VJER_LIS2(); break;
    case 4: VJER_NALJ(); break;
    case 5:
      // The group editor is followed by closing every work area, since nothing else in this branch
      // closes VJER_GR.
      core::SM("VJER_GR");
      (void)editLockedTable("VJER_GR", "vjer_gr", {"SIFRA", "NAZIV"}, {t852("ŠIFRA"), "NAZIV"}, {3, 1, 23, 78});
      (void)tb::workAreas().closeAll();
      break;
    default: break;
  }
}

void registerClubRoutines() {
  core::registerRoutine("VJERNOSN", VJERNOSN);
  core::registerRoutine("VJER_AZ", VJER_AZ);
  core::registerRoutine("VJER_LIS1", VJER_LIS1);
  core::registerRoutine("VJER_LIS2", VJER_LIS2);
  core::registerRoutine("VJER_NALJ", VJER_NALJ);
  core::registerRoutine("F2_VJER_GRU", F2_VJER_GRU);
  core::registerRoutine("F2_LIS_GR", F2_LIS_GR);
  // These three bool functions are registered through std::function wrappers, unlike the routines
  // above.
  core::registerFunction<bool>("M_CL_TRAZ2", std::function<bool()>(M_CL_TRAZ2));
  core::registerFunction<bool>("M_CL_TRAZI", std::function<bool()>(M_CL_TRAZI));
  core::registerFunction<bool>("PRIK_VGRUP", std::function<bool()>(PRIK_VGRUP));
}

}  // namespace zolt::retail
