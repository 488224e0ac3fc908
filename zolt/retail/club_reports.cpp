// club_reports.cpp - the club's turnover lists (VJER_LIS1, VJER_LIS2), the
// address labels (VJER_NALJ) and the look-ups of their screen (F2_LIS_GR,
// M_CL_TRAZ2, M_CL_TRAZI).
#include <algorithm>
#include <map>

#include "zolt/core/company_tables.h"
#include "zolt/core/output/report.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/list_choice.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/kit/lists.h"
#include "zolt/kit/print_frame.h"
#include "zolt/retail/club.h"
#include "zolt/retail/statistics.h"
#include "zolt/retail/club_detail.h"
#include "zolt/retail/common.h"

namespace zolt::retail {

namespace tb = platform::tables;
namespace con = platform::console;
namespace fm = platform::forms;
namespace dates = platform::dates;
using core::t852;
using core::trim;
using core::varText;
using platform::DayNumber;
using platform::Value;
using namespace club;

namespace {

// The group is trimmed and upper-cased once. "SVE" in any case admits every member. Otherwise the
// member qualifies when any of its three groups equals the group ignoring case, so the group "ab "
// matches a member group "AB".
bool inGroup(const Member& m, const std::string& group) {
  const std::string g = core::upper(trim(group));
  if (g == "SVE") return true;
  for (const std::string& x : m.groups)
    if (core::upper(x) == g) return true;
  return false;
}

// Both date bounds are inclusive, and deleted archive lines never count. Each line's amount
// becomes cents before it is added, so rounding happens per line rather than on the sum.
void addLine(Turnover& t, const tb::WorkArea& a, DayNumber from, DayNumber to) {
  const DayNumber d = a.get("DATUM").day();
  if (a.isDeleted() || d < from || d > to) return;
  t.quantity += a.get("KOLICINA").num();
  t.amount += money::cents(a.get("IZNOS").num());
}

}  // namespace

namespace club {

// Order 0 walks the archive record by record, so every line is compared and no break ends the walk
// early. When MALOPROD is not open, the result carries the code with zero quantity and amount.
Turnover scanTurnover(const std::string& code, DayNumber from, DayNumber to) {
  Turnover t;
  t.code = code;
  tb::WorkArea* m = area("MALOPROD");
  if (!m) return t;
  (void)m->setOrder(0);
  for (tb::Status s = m->goTop(); s.isOk() && !m->eof(); s = m->skip())
    if (trim(m->get("VJER_SIF").text()) == code) addLine(t, *m, from, to);
  return t;
}

}  // namespace club

// The seek relies on the "MAL_VJER" order on VJER_SIF being current: one member's lines sit
// together, so the walk stops at the first line with another code. An empty code returns zero
// totals without seeking.
Turnover memberTurnover(const std::string& code, DayNumber from, DayNumber to) {
  Turnover t;
  t.code = code;
  tb::WorkArea* m = area("MALOPROD");
  if (!m || code.empty()) return t;
  for (tb::Status s = m->seek(Value::character(code)); s.isOk() && m->found() && !m->eof(); s = m->skip()) {
    if (trim(m->get("VJER_SIF").text()) != code) break;
    addLine(t, *m, from, to);
  }
  return t;
}

// The whole table is walked and every record is tested, skipping deleted ones. The bounds compare
// codes as text and inclusively, so with from "100" and to "200" the code "1500" is taken.
std::vector<Member> groupMembers(const std::string& group, const std::string& from, const std::string& to) {
  std::vector<Member> out;
  tb::WorkArea* a = area(membersTable().alias());
  if (!a) return out;
  (void)a->setOrder(1);
  for (tb::Status s = a->goTop(); s.isOk() && !a->eof(); s = a->skip()) {
    if (a->isDeleted()) continue;
    Member m = readMember(*a);
    if (!inGroup(m, group)) continue;
    if (!trim(from).empty() && m.code < trim(from)) continue;
    if (!trim(to).empty() && m.code > trim(to)) continue;
    out.push_back(std::move(m));
  }
  return out;
}

// Each member costs one seek through memberTurnover, so the archive's current order must be
// "MAL_VJER". Groups are copied only when withGroups is set. A row goes to VJER_POM whenever that
// table is open and the append succeeds.
std::vector<Turnover> clubTurnover(const std::vector<Member>& members, DayNumber from, DayNumber to, bool withGroups) {
  std::vector<Turnover> out;
  tb::WorkArea* pom = area("VJER_POM");
  for (const Member& m : members) {
    Turnover t = memberTurnover(m.code, from, to);
    t.name = m.name;
    t.discount = m.discount;
    if (withGroups)
      for (int i = 0; i < 3; ++i) t.groups[i] = m.groups[i];
    if (pom && pom->appendBlank().isOk()) {
      (void)pom->replace("SIFRA", Value::character(t.code));
      (void)pom->replace("PRE_IME", Value::character(t.name));
      (void)pom->replace("RABAT", Value::number(t.discount, 5, 2));
      (void)pom->replace("KOLICINA", Value::number(t.quantity, 12, 3));
      (void)pom->replace("IZNOS", Value::number(money::toNumber(t.amount), 18, 2));
      (void)pom->replace("VR_ZIV1", Value::character(t.groups[0]));
      (void)pom->replace("VR_ZIV2", Value::character(t.groups[1]));
      (void)pom->replace("VR_ZIV3", Value::character(t.groups[2]));
    }
    out.push_back(std::move(t));
  }
  // The descending amount: the work table read through its index on the
  // negated amount (ties by code, as written).
  if (!pom || !core::tempIndex("VJER_POM", "VJER_POM", "-IZNOS")) {
    std::stable_sort(out.begin(), out.end(), [](const Turnover& a, const Turnover& b) { return a.amount > b.amount; });
    return out;
  }
  // The work table supplies only the order. Each of its rows, with SIFRA trimmed of padding,
  // fetches the full turnover from this map by code, and only codes found here reach the result.
  std::map<std::string, Turnover> byCode;
  for (Turnover& t : out) byCode.emplace(t.code, std::move(t));
  std::vector<Turnover> ordered;
  for (tb::Status s = pom->goTop(); s.isOk() && !pom->eof(); s = pom->skip()) {
    auto it = byCode.find(trim(pom->get("SIFRA").text()));
    if (it != byCode.end()) ordered.push_back(std::move(it->second));
  }
  return ordered;
}

// ---------------------------------------------------------------- prints

namespace {

// Rows 0 to 2 carry FIRMA, MULICA, and MPBR with MMJESTO, and the page number sits on pageRow. The
// title is centred on 80 columns: on row 4 when pageRow is 3, on row 5 otherwise. A 40-character
// title starts in column 20.
void head(int page, const std::string& title, int pageRow) {
  con::Console& c = con::console();
  documents::sendControl("NORMAL");
  c.say(0, 1, varText("FIRMA"));
  c.say(1, 1, trim(varText("MULICA")));
  c.say(2, 1, trim(varText("MPBR")) + " " + trim(varText("MMJESTO")));
  c.say(pageRow, 68, "Stranica: " + std::to_string(page));
  const std::string t = t852(title);
  c.say(pageRow == 3 ? 4 : 5, std::max(0, int(80 - t.size()) / 2), t);
}

std::string amount(money::Cents c, std::string_view pic) { return transform(money::toNumber(c), pic); }

// One archive line's figures, as the sales statistics compute them.
StatAmounts figuresOf(const tb::WorkArea& a) {
  // The archive line's quantity, price, discount, VAT rate, purchase and wholesale values go to
  // statAmounts. It yields the discount, net, VAT, gross and margin figures that the detailed list
  // prints and sums.
  StatLine l;
  l.quantity = a.get("KOLICINA").num();
  l.price = a.get("CIJENA").num();
  l.discount = a.get("RABAT").num();
  l.rate = a.get("POREZ").num();
  l.purchase = a.get("NABVR").num();
  l.wholesale = a.get("VELVR").num();
  return statAmounts(l);
}

const char* const kStatHead1 =
    "Br.rač.  Datum  Šifra proiz.      Naziv proizvoda        Cijena   Rabat%     Izn.bez PDV   PDV %      Izn. s PDV "
    "  Marža%   GRUPA";
const char* const kStatHead2 =
    "                                                        Količina   Rabat izn                PDV izn.             "
    "Marža izn       ";

}  // namespace

// The first page's title names the group and puts the page number on row 3; later pages use the
// plain title with the number on row 4. Members go to rows 8 to 59, which is 52 a page.
void writeTurnoverList(const std::string& group, const std::vector<Turnover>& rows) {
  con::Console& c = con::console();
  int page = 1, row = 8;
  const auto top = [&](bool first) {
    if (first) head(page, "Lista prometa članova vjernosnog kluba za grupu " + core::upper(trim(group)), 3);
    else head(page, "Lista prometa članova vjernosnog kluba", 4);
    c.say(6, 0, t852("Šifra         Prezime i ime                           Rabat Količina     Iznos"));
    c.say(7, 0, std::string(79, '='));
    row = 8;
  };
  top(true);
  for (const Turnover& t : rows) {
    // The test comes before each member. An empty list therefore still prints one headed page, and
    // no blank page is ejected after the last member.
    if (row > 59) {
      c.eject();
      ++page;
      top(false);
    }
    c.say(row++, 0, fit(t.code, 13) + " " + fit(t.name, 38) + " " + transform(t.discount, "99.99") + "% " +
                        transform(t.quantity, "99999.999") + " " + amount(t.amount, "9999999.99"));
  }
}

// Each member gets a five-row block of name, rules and headings, two rows per archive line in
// range, a two-row total, and two blank rows after. The lines are re-read from the archive through
// the same seek that memberTurnover uses.
void writeDetailedList(const std::string& group, const std::vector<Turnover>& rows, DayNumber from, DayNumber to) {
  con::Console& c = con::console();
  tb::WorkArea* m = area("MALOPROD");
  int page = 1, row = 6;
  const auto top = [&](bool first) {
    if (first) head(page, "Opširna lista prometa članova vjernosnog kluba za grupu " + core::upper(trim(group)), 3);
    else head(page, "Opširna lista prometa članova vjernosnog kluba", 4);
    row = 7;
  };
  // Ejects when `needed` more rows would pass row 59. At row 54 a six-row block still fits (54 + 6
  // - 1 = 59); at row 55 it starts a new page. The new page repeats only the title, not the column
  // headings.
  const auto room = [&](int needed) {
    if (row + needed - 1 <= 59) return;
    c.eject();
    ++page;
    top(false);
  };
  top(true);
  for (const Turnover& t : rows) {
    room(6);
    // The member's header prints in "NORMAL" mode and the 131-column lines in "USKI"; "NORMAL" is
    // sent again after the last member.
    documents::sendControl("NORMAL");
    c.say(row, 0, fit(t.code, 14) + fit(t.name, 41) + "Rabat: " + transform(t.discount, "99.99"));
    c.say(++row, 0, std::string(68, '-'));
    documents::sendControl("USKI");
    c.say(++row, 0, t852(kStatHead1));
    c.say(++row, 0, t852(kStatHead2));
    c.say(++row, 0, std::string(131, '-'));
    ++row;
    double qty = 0;
    money::Cents sr = 0, sn = 0, svat = 0, sg = 0, smargin = 0;
    // The empty-code test sits in the loop condition, so a member without a code prints only its
    // header. Deleted or out-of-range lines are skipped with continue, not break, because later
    // lines of the same member may still fall in range.
    if (m)
      for (tb::Status s = m->seek(Value::character(t.code)); !t.code.empty() && s.isOk() && m->found() && !m->eof();
           s = m->skip()) {
        if (trim(m->get("VJER_SIF").text()) != t.code) break;
        const DayNumber d = m->get("DATUM").day();
        if (m->isDeleted() || d < from || d > to) continue;
        // Two rows are reserved per archive line, so a member's lines may continue onto the next
        // page.
        room(2);
        const StatAmounts f = figuresOf(*m);
        c.say(row, 0, m->get("BR_MALO").text());
        c.say(row, 8, dates::dtoc(d));
        c.say(row, 17, fit(trim(m->get("SIF_PRO1").text()), 15));
        c.say(row, 33, fit(trim(m->get("NAZIV1").text()), 21));
        c.say(row, 55, transform(m->get("CIJENA").num(), "9999999.99"));
        c.say(row, 66, transform(m->get("RABAT").num(), "99.99") + "%");
        c.say(row, 77, amount(f.net, "999999999.99"));
        c.say(row, 90, transform(m->get("POREZ").num(), "99.99") + "%");
        c.say(row, 101, amount(f.gross, "999999999.99"));
        c.say(row, 114, transform(f.marginPercent, "9999.99") + "%");
        c.say(row++, 125, fit(trim(m->get("GRPR").text()), 8));
        c.say(row, 55, transform(m->get("KOLICINA").num(), "999999.999"));
        c.say(row, 66, amount(f.discount, "9999999.99"));
        c.say(row, 90, amount(f.vat, "9999999.99"));
        c.say(row++, 114, amount(f.margin, "9999999.99"));
        qty += m->get("KOLICINA").num();
        sr += f.discount;
        sn += f.net;
        svat += f.vat;
        sg += f.gross;
        smargin += f.margin;
      }
    // Totals appear only when the summed quantity is above zero. A member with no lines in range,
    // or whose returns cancel the sales, gets none.
    if (qty > 0) {
      room(2);
      c.say(row++, 0, std::string(131, '='));
      c.say(row, 55, transform(qty, "999999.999"));
      c.say(row, 66, amount(sr, "9999999.99"));
      c.say(row, 77, amount(sn, "999999999.99"));
      c.say(row, 90, amount(svat, "9999999.99"));
      c.say(row, 101, amount(sg, "999999999.99"));
      c.say(row++, 114, amount(smargin, "9999999.99"));
    }
    row += 2;
  }
  documents::sendControl("NORMAL");
}

// Labels go three across, on three rows: names, streets, and postcodes with places. Each row comes
// to 90 characters. A band of labels takes 11 rows. After seven bands the page is ejected and
// printing restarts at row 0, while the first page starts at row 2.
void writeLabels(const std::vector<Member>& members) {
  con::Console& c = con::console();
  int row = 2, onPage = 0;
  for (std::size_t i = 0; i < members.size(); i += 3) {
    if (onPage == 7) {
      c.eject();
      row = 0;
      onPage = 0;
    }
    std::string names, streets, places;
    // A short last band is padded with empty members. Eight members give bands of 3, 3 and 2, with
    // the third band's last column blank.
    for (std::size_t k = i; k < i + 3; ++k) {
      const bool real = k < members.size();
      const Member m = real ? members[k] : Member{};
      const bool last = k == i + 2;
      names += fit(m.name, 28) + (last ? "" : "   ");
      streets += fit(m.street, 28) + (last ? "" : "   ");
      places += fit(real ? m.postcode + " " + m.place : std::string(), 26) + (last ? "  " : "     ");
    }
    c.say(row, 0, names);
    c.say(row + 1, 0, streets);
    c.say(row + 2, 0, places);
    row += 3 + 8;
    ++onPage;
  }
}

// ---------------------------------------------------------------- the screen

namespace {

// Codes start as 13 blanks and the group as 3, the widths of their fields. A date of 0 is empty,
// and an empty end date later means today.
struct ReportForm {
  Value group = Value::character("   ");
  Value from = Value::character(std::string(13, ' ')), to = Value::character(std::string(13, ' '));
  Value dateFrom = Value::date(0), dateTo = Value::date(0);
};

// M_CL_TRAZ2: an exact code stays; otherwise the group's members whose code
// or name begins with the text, the "to" list from its end; Enter copies.
bool lookUpMember(Value& v, const std::string& group, bool fromEnd) {
  // An empty field is accepted untouched, and so is a value equal to one member's code. Only
  // otherwise is the pick-list offered.
  const std::string text = core::upper(trim(v.text()));
  if (text.empty()) return true;
  std::vector<Member> all = groupMembers(group);
  // This exact test is case-sensitive, while the prefix test below compares in upper case.
  for (const Member& m : all)
    if (m.code == trim(v.text())) return true;
  std::vector<const Member*> hits;
  for (const Member& m : all)
    if (core::upper(m.code).rfind(text, 0) == 0 || core::upper(m.name).rfind(text, 0) == 0) hits.push_back(&m);
  if (hits.empty()) return true;
  std::vector<std::string> rows;
  for (const Member* m : hits) rows.push_back(fit(m->code, 14) + fit(m->name, 40));
  con::Console& c = con::console();
  con::ScreenGuard keep(c);
  c.box(5, 10, 18, 67, con::kFrameDouble, "W+/N");
  // The list opens on its last row for the "to" field and on its first row otherwise.
  const con::ListResult r = con::listChoice(c, 6, 11, 17, 66, rows, fromEnd ? int(rows.size()) : 1);
  // Only a chosen row not left with Esc replaces the value, padded to the field's 13 characters.
  // The function returns true in every case, so the field never refuses.
  if (r.chosen > 0 && r.key != con::keys::kEsc) v = Value::character(fit(hits[std::size_t(r.chosen - 1)]->code, 13));
  return true;
}

// The screen "VJ_LIS1": the group (F2 the group list), then, unless only
// the group is asked, the member codes and the dates. False on Esc or when
// the group has no member (a bell).
bool reportForm(ReportForm& r, bool codes, bool datesToo, const char* caller) {
  // Two forms run in turn, the group alone first, so its members are checked before any code is
  // asked. F2 is bound only while this function runs and acts only on V_GRUPA, filling it with the
  // chosen group padded to three characters.
  con::Console& c = con::console();
  core::SM("VJ_LIS1");
  KeyBinding f2(con::keys::kF2, [&](con::HotKeyCall& call) {
    if (call.site.variable != "V_GRUPA") return;
    if (std::optional<std::string> g = chooseGroup(10, 40, 18, 78)) r.group = Value::character(fit(*g, 3));
  });
  fm::Form g(c);
  // A blank group is refused with a bell and the cursor stays in the field.
  g.add(19, 66, fm::bindValue("V_GRUPA", r.group), "@!").valid([](const Value& v) {
    if (!trim(v.text()).empty()) return true;
    core::ZVUK();
    return false;
  });
  if (g.run({caller, __LINE__, ""}).exitKey == con::keys::kEsc) return false;
  const std::string group = trim(r.group.text());
  // "SVE" also fails here when the register holds no undeleted member.
  if (groupMembers(group).empty()) {
    core::ZVUK();
    return false;
  }
  if (!codes) return true;
  fm::Form f(c);
  f.add(20, 66, fm::bindValue("V_OD", r.from), std::string(13, 'X')).valid([&](const Value&) {
    return lookUpMember(r.from, group, false);
  });
  // The result of the "to" look-up is ignored. Acceptance rests only on the bound check of the two
  // codes through textBoundOk.
  f.add(21, 66, fm::bindValue("V_DO", r.to), std::string(13, 'X')).valid([&](const Value&) {
    (void)lookUpMember(r.to, group, true);
    return documents::boundChecked(documents::textBoundOk(r.from, r.to));
  });
  // Dates are asked only for the turnover lists, and the end date is checked against the start
  // through dateBoundOk.
  if (datesToo) {
    f.add(22, 67, fm::bindValue("V_DATOD", r.dateFrom), "@D");
    f.add(23, 67, fm::bindValue("V_DATDO", r.dateTo), "@D").valid([&](const Value& v) {
      return documents::boundChecked(documents::dateBoundOk(r.dateFrom, v));
    });
  }
  return f.run({caller, __LINE__, ""}).exitKey != con::keys::kEsc;
}

// Every work area is closed on each return path, early failures included.
struct CloseAll {
  ~CloseAll() { (void)tb::workAreas().closeAll(); }
};

// The tables of the turnover lists: the archive shared with its temporary
// index on the member code in the station's folder, the work table emptied.
bool openReportTables() {
  // MALOPROD must be open before its temporary index can be built. The turnover seeks need the
  // "MAL_VJER" order, so it is built right after the archive opens. Only VJER_POM is opened with
  // the fourth argument true, and it is the one table emptied with zap.
  if (!core::openTable("DBFVAR", "VJER_GR", "VJER_GR", false, 5, {"vjer_gr"})) return false;
  if (!core::openTable("DBFVAR", "MALOPROD", "MALOPROD", false, 5, {})) return false;
  if (!core::tempIndex("MALOPROD", "MAL_VJER", "VJER_SIF")) {
    core::SIGNAL();
    core::rowMessage(t852("Privremeni indeks MAL_VJER se ne može izgraditi !"));
    return false;
  }
  if (!core::openTable("DBFVAR", "VJER_POM", "VJER_POM", true, 5, {})) return false;
  (void)area("VJER_POM")->zap();
  return core::openTable("DBFVAR", "VJER_CL", "VJER_CL", false, 5, {"vjer_cl1", "vjer_cl2"}) != nullptr;
}

void turnoverReport(bool detailed) {
  CloseAll closeAll;
  if (!openReportTables()) return;
  ReportForm r;
  if (!reportForm(r, true, true, detailed ? "VJER_LIS2" : "VJER_LIS1")) return;
  // An empty end date becomes today; the start date is used as entered.
  const DayNumber from = r.dateFrom.day(), to = r.dateTo.day() ? r.dateTo.day() : dates::today();
  const std::string group = trim(r.group.text());
  const std::vector<Member> members = groupMembers(group, trim(r.from.text()), trim(r.to.text()));
  core::CEKAJ();
  // The turnover is computed before PRIPREMA, so all members are summed even when printing is then
  // given up. The detailed flag also asks for the members' groups.
  const std::vector<Turnover> rows = clubTurnover(members, from, to, detailed);
  if (!core::PRIPREMA()) return;
  if (detailed) writeDetailedList(group, rows, from, to);
  else writeTurnoverList(group, rows);
  core::POZOR2();
}

}  // namespace

void VJER_LIS1() { turnoverReport(false); }
void VJER_LIS2() { turnoverReport(true); }

void VJER_NALJ() {
  CloseAll closeAll;
  if (!core::openTable("DBFVAR", "VJER_GR", "VJER_GR", false, 5, {"vjer_gr"})) return;
  if (!core::openTable("DBFVAR", "VJER_CL", "VJER_CL", false, 5, {"vjer_cl1", "vjer_cl2"})) return;
  ReportForm r;
  if (!reportForm(r, true, false, "VJER_NALJ")) return;
  // The labels cover the group's members by code, read from VJER_CL alone without the sales
  // archive.
  const std::vector<Member> members = groupMembers(trim(r.group.text()));
  if (!core::PRIPREMA()) return;
  writeLabels(members);
  core::POZOR2();
}

// Works on a copy of V_OD, looked up against the members of the group typed in V_GRUPA.
bool M_CL_TRAZ2() {
  Value v = core::var("V_OD");
  return lookUpMember(v, trim(core::varText("V_GRUPA")), false);
}

// The same look-up over every member, whatever group is typed.
bool M_CL_TRAZI() {
  Value v = core::var("V_OD");
  return lookUpMember(v, "SVE", false);
}

// V_GRUPA changes only when a group is chosen; Esc leaves it as typed.
void F2_LIS_GR() {
  if (std::optional<std::string> g = chooseGroup(10, 40, 18, 78)) core::setVarText("V_GRUPA", *g);
}

}  // namespace zolt::retail
