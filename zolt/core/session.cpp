// session.cpp - MAIN, MASTERR, the main menu and the SETUP migration.
#include "zolt/core/session.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <system_error>
#include <thread>
#include <utility>

#include "zolt/core/build_variant.h"
#include "zolt/core/file_faults.h"
#include "zolt/core/modules.h"
#include "zolt/core/net.h"
#include "zolt/core/operator_change.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/posting_sweep.h"
#include "zolt/core/platform/console/alert.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/list_choice.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/console/print_control.h"
#include "zolt/core/platform/console/terminal.h"
#include "zolt/core/platform/tables/errors.h"
#include "zolt/core/platform/expr/variables_resolver.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/tables/dbf.h"
#include "zolt/core/platform/text/codepage.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/mem_file.h"
#include "zolt/core/platform/values/variables.h"
#include "zolt/core/rights.h"
#include "zolt/core/screens.h"
#include "zolt/core/single_instance.h"
#include "zolt/core/util.h"

namespace zolt::core {

namespace con = platform::console;
namespace tb = platform::tables;
namespace fs = std::filesystem;
using platform::Value;

namespace {

std::function<void(int)> g_stepHook;
// Set by Ctrl+L: the menu that ends because of it is shown again where it
// was. The row of the bar is where the menu left the cursor.
bool g_relogin = false;
int g_reloginRow = 0;

void step(int n) {
  if (g_stepHook) g_stepHook(n);
}

// Company fields read at session start: field, variable, trimmed.
struct FieldVar {
  const char* field;
  const char* variable;
  bool trimmed;
};

constexpr FieldVar kCompanyFields[] = {
    {"NAZIV2", "FIRMA", true},       {"MEMVR", "MEMVAR", true},      {"DBFVR", "DBFVAR", true},
    {"DBF2VR", "DBF2VAR", true},     {"ADRVR", "ADRVAR", true},      {"MJESTO", "MMJESTO", true},
    {"ULICA", "MULICA", false},      {"PBR", "MPBR", false},         {"SIF_DJ", "MSIFD", true},
    {"THENET", "MREZA", false},      {"PO_NAPLATI", "PONAPLATI", false}, {"ZUVIVR", "ZUVIVAR", false},
    {"ZUVIA", "ZUVIA", false},       {"KPVR", "KPVAR", false},       {"KPIVR", "KPIVAR", false},
    {"KP", "KAPE", false},           {"KPI", "KAPEI", false},        {"OBRT", "MOBRT", false},
    {"NAZIV1", "LICENCE", true},
};

constexpr FieldVar kSettingsFields[] = {
    {"NET_BR", "BR_NET", true},       {"VR_FAK", "VR_FAK", false},     {"OTP_RAC", "OTP_RAC", false},
    {"R1_R2", "R1_R2", false},        {"IPNB", "POZ_BR", false},       {"VR_KAL", "VR_KAL", false},
    {"VR_OTP", "VR_OTP", false},      {"VR_PRE", "VR_PRE", false},     {"POREZ", "POREZ", false},
    {"SALDO", "SALDO", false},        {"CRTA", "CRTA", false},         {"NORMAL", "NORMAL", false},
    {"USKI", "USKI", false},          {"SIROKI", "SIROKI", false},     {"NORMAL2", "NORMAL2", false},
    {"PRNTER", "PPRINTER", false},    {"POMAK", "POMAK", false},       {"MAL_ISP", "MALISP", false},
    {"MAL_UNO", "MALUNO", false},     {"EDIT", "EDITA", false},        {"CX", "CX", false},
    {"CY", "CY", false},              {"ZASTITA", "ZASS", true},       {"MSKLAD", "MSKLAD", false},
    {"KNT_USL", "KNT_USL", false},    {"PRZ_USL", "PRZ_USL", false},   {"KALK_TAB", "KLK_TAB", false},
    {"KALK_CIJ", "KLK_AUT_CJ", false}, {"EJECT_", "EJECT_KR", false},  {"POSL_GOD", "SET_GODINA", false},
    {"TRI_DECIM", "TRI_DECIM", false}, {"FAK_RAZD", "FAK_RAZD", false}, {"FISK_PUT", "FFISK_PUT", true},
    {"FISK_CEK", "FFISK_CEK", false}, {"OIB", "MBRP", false},          {"EAN", "MEAN", false},
    {"NEGMAR", "NEGMAR", false},      {"MAL_POVRAT", "MAL_VRAC", false},
};

// Header texts: file variable prefix, session variable prefix, count.
struct HeaderGroup {
  const char* from;
  const char* to;
  int count;
};
constexpr HeaderGroup kHeaderGroups[] = {
    {"ZAGFAK", "FAKZAG", 8}, {"ZAGPRE", "PREZAG", 8}, {"ZAGOTP", "OTPZAG", 8},
    {"ZAGIZD", "IZDZAG", 8}, {"ZAGMAL", "MALZAG", 3}, {"ZAGPMAL", "MALPOD", 3},
};

constexpr const char* kOtherSettings[] = {
    "EKR_CP",   "SYSHANDLER", "MDATP",    "VERZIJA",  "PRIORITY", "MAS_P",    "SM_PRIK",  "PONUDA",
    "M_TISKOV1", "M_TISKOV2", "SKL_NAZ",  "SKL_AKT",  "SKL_AKI1", "SKL_AKI2", "SKL_AKI3", "SKL_AKI4",
    "ADR_NAZ",  "ADR_AKT",   "ADR_AKI1", "ADR_AKI2", "ADR_AKI3", "ADR_AKI4", "MASTER_KOR", "INT_LIST",
    "KOR_REC",
};

// The number of a register row as text without blanks ("1", "12").
std::string numberText(const Value& v) {
  double n = v.num();
  if (n == std::floor(n)) return std::to_string(static_cast<long long>(n));
  return trim(std::to_string(n));
}

void copyField(tb::WorkArea& a, const FieldVar& f) {
  if (a.fieldIndex(f.field) < 0) return;
  Value v = a.get(f.field);
  if (f.trimmed && v.isText()) v = Value::character(trim(v.text()));
  setVar(f.variable, v);
}

// Row-24 notice of a missing active warehouse or partner file.
void missingNotice(std::string_view text, const std::function<void()>& tone) {
  con::Console& c = con::console();
  con::ScreenGuard guard(c);
  tone();
  rowMessage(t852(text));
  c.keyboard().wait(std::nullopt);
}

// Opens a register with its index in a free area and seeks `key`; nullopt
// when the open failed, else whether the row was found.
std::optional<bool> seekRegister(const std::string& name, const std::string& key, double wait) {
  tb::WorkAreas& wa = tb::workAreas();
  (void)wa.select(0);
  const std::string path = joinWin(varText("DBFVAR"), name);
  if (!NET_USE(path, "S", wait) || !openIndex(path)) return std::nullopt;
  return findByKey(wa.current(), key, "NAZIV");
}

void setActiveTables(const char* prefix, const std::string& name, const std::string& n,
                     std::initializer_list<const char*> indexes) {
  setVarText(std::string(prefix) + "_NAZ", name);
  setVarText(std::string(prefix) + "_AKT", std::string(prefix == std::string("SKL") ? "skl_" : "adr_") + n);
  int i = 1;
  for (const char* ix : indexes) setVarText(std::string(prefix) + "_AKI" + std::to_string(i++), ix + n);
}

bool openActiveTables() {
  tb::WorkAreas& wa = tb::workAreas();
  tb::WorkArea* setup = wa.find("SETUP");
  const std::string sklad = setup ? trim(setup->get("SKLAD").text()) : std::string();
  const std::string adresar = setup ? trim(setup->get("ADRESAR").text()) : std::string();

  std::optional<bool> found = activateWarehouse(sklad);
  if (!found) return false;
  if (!*found) missingNotice("NIJE PRONAĐENO POČETNO SKLADIŠTE ! PODESITE GA U PROGRAMU SETUP !", ZVUK_UPOZ);
  found = activatePartnerFile(adresar);
  if (!found) return false;
  if (!*found)
    missingNotice("NIJE PRONAĐEN POČETNI ADRESAR ! PODESITE GA U PROGRAMU SETUP !",
                  [] { con::console().tone(333, 1.5); });
  for (const char* alias : {"SETUP", "SKL_ID", "ADR_ID"})
    if (tb::WorkArea* a = wa.find(alias)) (void)wa.close(a->number());
  return true;
}

// Leaves a session: every table closed but KORISNIK, which the company
// choice reopens anyway.
void closeAll() { (void)tb::workAreas().closeAll(); }

// ---------------------------------------------------------------- menus

struct MenuEntry {
  const char* text;
  const char* routine;
};

// The main menu's picture describes each item beside the bar (rows 7-15 from
// column 20); a module's menu box opens over that column, so the descriptions
// are blanked while it runs and come back with the saved screen.
void clearMenuDescriptions(con::Console& c) {
  for (int row = 7; row <= 15; ++row) c.say(row, 20, std::string(58, ' '), "W/B");
}

void runGuarded(const char* routine) {
  con::Console& c = con::console();
  con::ScreenGuard guard(c);
  clearMenuDescriptions(c);
  runRoutine(routine);
}

void documentsMenu() {
  con::Console& c = con::console();
  const std::string mainScreen = c.screen().saveAll();
  clearMenuDescriptions(c);
  SM("mas_dok");
  const bool offers = varFlag("PONUDA");
  std::vector<std::string> texts{t852("Otpremnice"), t852("Izdatnice"), t852("Povratnice"),
                                 t852(offers ? "Ponude" : "Predračuni"), t852("Narudžbe"), t852("Otpis/kalo")};
  static constexpr const char* routines[] = {"OTP_GL", "IZD_GL", "POV_GL", "PRE_GL", "NAR_GL", "OKL_GL"};
  std::vector<con::MenuItem> items;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::string t = texts[i];
    t.resize(10, ' ');
    items.push_back({12 + int(i), 25, t, ""});
  }
  int k = con::menuChoose(c, items, 1, {"MASTERR", __LINE__, ""});
  c.screen().restoreAll(mainScreen);
  if (k == 0) return;
  // As from the main menu: no description is left half covered by the routine's box.
  runGuarded(routines[k - 1]);
}

// What the main menu had when it ran an item, put back when a change of
// operator unwound the item: the hot keys (a routine's own bindings go), the
// console's switches and colours, output on the screen again, the active
// warehouse and partner file, no table open (no lock held), no key pushed
// back for a routine that is gone, and the menu's screen.
class ItemStart {
 public:
  void take(con::Console& c) {
    keys_ = c.hotKeys().bindings();
    settings_ = c.settings();
    colours_ = c.colours().text();
    active_.clear();
    for (const char* prefix : {"SKL", "ADR"})
      for (const char* part : {"_NAZ", "_AKT", "_AKI1", "_AKI2", "_AKI3", "_AKI4"}) {
        const std::string name = std::string(prefix) + part;
        active_.emplace_back(name, var(name));
      }
    screen_ = c.screen().saveAll();
  }
  void restore(con::Console& c) const {
    clearPendingUnwind();
    c.hotKeys().restore(keys_);
    c.settings() = settings_;
    c.setColour(colours_);
    if (c.printFile().isOpen()) (void)c.closePrintFile();
    c.routing() = con::OutputRouting{};
    c.keyboard().clearQueue();
    (void)tb::workAreas().closeAll();
    for (const auto& [name, value] : active_) setVar(name, value);
    (void)c.screen().restoreAll(screen_);
    c.screen().setCursorShape(con::CursorShape::None);
  }

 private:
  con::HotKeys::Table keys_;
  con::ConsoleSettings settings_;
  std::string colours_;
  std::vector<std::pair<std::string, Value>> active_;
  std::string screen_;
};

// The main menu until "Kraj".
void mainMenu() {
  con::Console& c = con::console();
  static constexpr MenuEntry entries[] = {
      {"Adresar", "ADR_GL"},     {"Skladište", "SKL_GL"}, {"Kalkulacije", "KAL_GL"},
      {"Fakture", "FAK_GL"},     {"Dokumenti", nullptr},  {"Maloprodaja", "MAL_GL"},
      {"Porez EU", "POR_GLEU"},  {"Servis", "SER_GL"},    {"Kraj", nullptr},
  };
  std::vector<con::MenuItem> items;
  for (int i = 0; i < 9; ++i) {
    std::string t = t852(entries[i].text);
    t.resize(13, ' ');
    items.push_back({7 + i, 5, t, ""});
  }
  // The bar stays where Ctrl+L or Alt+L found it.
  auto barAtKey = [&](int& bar) {
    if (g_reloginRow >= items.front().row && g_reloginRow <= items.back().row)
      bar = g_reloginRow - items.front().row + 1;
  };
  int choice = 1;
  ItemStart start;
  for (;;) {
    start.take(c);
    bool atMenu = true;
    try {
      int k;
      {
        con::ColourGuard colours(c);
        c.setColour("W+/B,N/W");
        g_relogin = false;
        k = con::menuChoose(c, items, choice, {"MASTERR", __LINE__, ""});
      }
      atMenu = false;
      if (k == 0) {
        // Ctrl+L left with Esc ended the menu: the bar stays; Esc moves it to "Kraj".
        if (!std::exchange(g_relogin, false))
          choice = 9;
        else
          barAtKey(choice);
        continue;
      }
      choice = k;
      if (k == 9) return;
      if (k == 5) {
        con::ScreenGuard guard(c);
        documentsMenu();
        continue;
      }
      if (k == 7 && !VERIFY("por_izv")) continue;
      runGuarded(entries[k - 1].routine);
    } catch (const OperatorChanged&) {
      // Whatever was open is gone; the new operator starts here.
      start.restore(c);
      if (atMenu) barAtKey(choice);
    }
  }
}

// Ctrl+L and Alt+L change the operator: what was open goes (operator_change.h).
// Ctrl+L left with Esc keeps the operator and ends the form it came in.
void bindSessionKeys() {
  con::Console& c = con::console();
  con::HotKeys& h = c.hotKeys();
  h.bind(con::keys::kAltL, [](con::HotKeyCall&) {
    g_reloginRow = con::console().screen().cursorRow();
    PRIO_EX();
    unwindToMainMenu();
  });
  h.bind(con::keys::kCtrlL, [](con::HotKeyCall& call) {
    g_reloginRow = con::console().screen().cursorRow();
    if (PRIO_NEW()) {
      unwindToMainMenu();
      return;
    }
    g_relogin = true;
    call.endForm = true;
  });
  h.bind(con::keys::kF7, [](con::HotKeyCall&) { runRoutine("CALC"); });
  h.bind(con::keys::kAltS, [](con::HotKeyCall&) { runRoutine("SKL_FJA"); });
  c.keyboard().setBeforeTake(unwindIfPending);
}

void unbindSessionKeys() {
  con::Console& c = con::console();
  con::HotKeys& h = c.hotKeys();
  for (int k : {con::keys::kAltL, con::keys::kCtrlL, con::keys::kF7, con::keys::kAltS}) h.unbind(k);
  c.keyboard().setBeforeTake({});
  clearPendingUnwind();
}

// EKR_CZS of the screen texts: the 7-bit national letters of old data as
// code page 852 (screen code page "852"). Only character bytes change; the
// attribute bytes of a picture are left alone.
std::string screenText(const std::string& text) {
  return trim(varText("EKR_CP")) == "852" ? platform::cp::sevenBitTo852(text) : text;
}

void screenTextInPicture() {
  con::Screen& screen = con::console().screen();
  const int top = int(var("SLIKA1").num()), left = int(var("SLIKA2").num());
  const int bottom = int(var("SLIKA3").num()), right = int(var("SLIKA4").num());
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      const con::Cell cell = screen.cell(r, c);
      const std::string ch = screenText(std::string(1, char(cell.ch)));
      if (std::uint8_t(ch[0]) != cell.ch) screen.write(r, c, ch, cell.attr);
    }
}

bool openCompanyTable() {
  tb::WorkAreas& wa = tb::workAreas();
  (void)wa.select(1);
  return NET_USE("KORISNIK");
}

}  // namespace

void setMigrationStepHook(std::function<void(int)> hook) { g_stepHook = std::move(hook); }

void declareSettings() {
  platform::Variables& v = platform::variables();
  for (const auto& f : kCompanyFields) v.declarePublic(f.variable);
  for (const auto& f : kSettingsFields) v.declarePublic(f.variable);
  for (const auto& g : kHeaderGroups)
    for (int i = 1; i <= g.count; ++i) v.declarePublic(std::string(g.to) + std::to_string(i));
  for (const char* n : kOtherSettings) v.declarePublic(n);
}

void readSettings() {
  tb::WorkArea* a = tb::workAreas().find("SETUP");
  if (!a) return;
  for (const auto& f : kSettingsFields) copyField(*a, f);
  if (a->fieldIndex("PRE_CIJ") >= 0) setVar("PONUDA", Value::logical(!trim(a->get("PRE_CIJ").text()).empty()));
  for (const char* n : {"TISKOV1", "TISKOV2"})
    if (a->fieldIndex(n) >= 0) setVarText(std::string("M_") + n, trim(a->get(n).text()) + " ");
}

bool SETUP_MIGRACIJA() {
  tb::WorkAreas& wa = tb::workAreas();
  const std::string dbf2 = varText("DBF2VAR");
  (void)wa.select(0);
  if (!NET_USE2(joinWin(dbf2, "SETUP"), "E", 0, "SET_OLD")) return false;
  tb::WorkArea& old = wa.current();
  std::vector<tb::FieldDef> fields = old.table().fieldDefs();
  const bool migrated = std::any_of(fields.begin(), fields.end(),
                                    [](const tb::FieldDef& f) { return upper(f.name).rfind("TISKOV1", 0) == 0; });
  if (migrated) {
    (void)wa.close(old.number());
    return true;
  }
  const std::string oldPath = old.table().path();
  const std::string newPath = platform::os::mapPathForCreate(joinWin(dbf2, "SETnew.dbf"));
  bool ok = false;
  try {
    step(1);
    fields.push_back({"TISKOV1", 'C', 120, 0});
    fields.push_back({"TISKOV2", 'C', 120, 0});
    ok = tb::DbfTable::create(newPath, fields, true).isOk();
    tb::WorkArea* fresh = nullptr;
    if (ok) {
      (void)wa.select(0);
      tb::UseOptions opt;
      opt.alias = "SETNEW";
      opt.share = tb::lock::Share::Exclusive;
      ok = wa.use(newPath, opt).isOk();
      fresh = &wa.current();
    }
    if (ok) {
      step(2);
      ok = fresh->appendFrom(old).isOk() && fresh->goTop().isOk();
    }
    if (ok && !fresh->eof()) {
      step(3);
      const std::pair<const char*, std::string> defaults[] = {
          {"NORMAL", "CHR(18)"},
          {"USKI", "CHR(15)"},
          {"SIROKI", "CHR(27)+'E'"},
          {"NORMAL2", "CHR(27)+'F'"},
          {"TISKOV1", " /LINES /LEFT0.5 /TOP0.5 /F'Lucida Console' "},
          {"TISKOV2", t852(" /RAW /SEL'PISAČ' ")},
      };
      for (const auto& [field, value] : defaults)
        if (fresh->fieldIndex(field) >= 0) ok = ok && fresh->replace(field, Value::character(value)).isOk();
    }
    if (ok) ok = fresh->commit().isOk();
    if (fresh) (void)wa.close(fresh->number());
    (void)wa.close(old.number());
    if (ok) {
      step(4);
      // One rename replaces the old table: a crash leaves either table whole.
      std::error_code ec;
      fs::rename(newPath, oldPath, ec);
      ok = !ec;
      if (ok) step(5);
    }
  } catch (...) {
    // An interruption: the old table is still in place; the half-built new
    // one is rebuilt from scratch next time.
    if (tb::WorkArea* a = wa.find("SETNEW")) (void)wa.close(a->number());
    if (tb::WorkArea* a = wa.find("SET_OLD")) (void)wa.close(a->number());
    throw;
  }
  (void)platform::os::makeFolder("PDF");
  return ok;
}

namespace {

// The second build's print switches for a settings record that has none,
// written under the record's lock before the session reads them.
void fillBlankPrintSwitches() {
  tb::WorkArea* a = tb::workAreas().find("SETUP");
  if (!a || a->eof()) return;
  const std::pair<const char*, std::string> defaults[] = {
      {"TISKOV1", " /LINES /LEFT0.5 /TOP0.5 /F'Lucida Console' "},
      {"TISKOV2", t852(" /RAW /SEL'PISAČ' ")},
  };
  SelectGuard keep;
  (void)tb::workAreas().select(a->number());
  for (const auto& [field, value] : defaults) {
    if (a->fieldIndex(field) < 0 || !trim(a->get(field).text()).empty()) continue;
    if (!REC_LOCK()) return;  // waits until the lock or Esc
    (void)a->replace(field, Value::character(value));
    (void)a->commit();
    (void)a->unlock();
  }
}

}  // namespace

void restoreHeaderTexts() {
  const std::string station = joinWin(varText("DBF2VAR"), "ZAGLAV.MEM");
  const std::string shared = joinWin(varText("DBFVAR"), "zaglav.mem");
  std::string path = platform::os::fileExists(station) ? station : shared;
  if (!platform::os::fileExists(path)) return;
  std::string error;
  (void)platform::memfile::restore(platform::os::mapPathForOpen(path), platform::variables(), true, error);
  for (const auto& g : kHeaderGroups)
    for (int i = 1; i <= g.count; ++i) {
      const Value* v = platform::variables().find(std::string(g.from) + std::to_string(i));
      if (v) setVar(std::string(g.to) + std::to_string(i), *v);
    }
}

// Company name centred on row 1 in the highlight colour, underlined on row 2.
void writeTitle() {
  con::Console& c = con::console();
  const std::string title = "  " + varText("FIRMA") + "  ";
  const int col = std::max(0, (80 - int(title.size())) / 2);
  c.say(1, col, title, "W+/N");
  std::string line;
  for (std::size_t i = 0; i < title.size(); ++i) line += '\xCD';
  c.say(2, col, line, "W+/N");
  c.say(18, 69, varText("VERZIJA"), "W/B");
  // From column 55, moved left only as far as a long name needs to fit; a name
  // that reaches over the picture's "Licenca:" label (columns 44-51) replaces it
  // whole rather than leaving its first letters in front of the name.
  const std::string licence = varText("LICENCE");
  const int licenceCol = std::max(0, std::min(55, con::kScreenCols - int(licence.size())));
  if (licenceCol < 53) c.say(24, 44, std::string(con::kScreenCols - 44, ' '));
  c.say(24, licenceCol, licence);
}

void readCompanyRecord(tb::WorkArea& company) {
  const auto today = platform::dates::toYmd(platform::dates::today());
  setVar("MDATP", Value::date(platform::dates::fromYmd(today.year, 1, 1)));
  for (const auto& f : kCompanyFields) copyField(company, f);
  // The company record chosen, for the screens that rewrite it.
  setVar("KOR_REC", Value::number(company.recno()));
  restoreHeaderTexts();
  // Runs cut off by a power cut: their files made safe before any table opens.
  for (const char* folder : {"DBFVAR", "DBF2VAR"})
    if (!trim(varText(folder)).empty()) recoverAfterRestart(platform::os::mapPathForOpen(varText(folder)));
}

std::optional<bool> activateWarehouse(const std::string& name) {
  std::optional<bool> found = seekRegister("skl_id", name, 10);
  if (found && *found)
    setActiveTables("SKL", trim(tb::workAreas().current().get("NAZIV").text()),
                    numberText(tb::workAreas().current().get("IME_DBF")), {"s_s1_", "s_n1_", "s_s2_", "s_ea_"});
  return found;
}

std::optional<bool> activatePartnerFile(const std::string& name) {
  std::optional<bool> found = seekRegister("adr_id", name, 0);
  if (found && *found)
    setActiveTables("ADR", trim(tb::workAreas().current().get("NAZIV").text()),
                    numberText(tb::workAreas().current().get("IME_DBF")), {"a_s1_", "a_po_", "a_mb_", "a_k1_"});
  return found;
}

void setProgramSwitches(int epoch) {
  con::Console& c = con::console();
  platform::runtimeSettings().epoch = epoch;
  platform::dates::setFormat("dd.mm.yy");
  c.settings().wrap = true;
  c.settings().statusLine = false;
  c.settings().confirm = true;
  // Stored expressions (filters, index keys, printer control strings) read
  // the settings variables by name.
  platform::tables::workAreas().setVariableLookup(platform::expr::lookupVariable);
  c.setControlEvaluator(con::expressionControlEvaluator(platform::expr::variablesResolver()));
}

SessionEnd MASTERR() {
  con::Console& c = con::console();
  tb::WorkAreas& wa = tb::workAreas();
  platform::Variables::PrivateScope privates(platform::variables());
  auto leave = [&](SessionEnd end) {
    unbindSessionKeys();
    closeAll();
    return end;
  };

  // 1. Company fields, 2. header texts, and the files of runs a power cut
  // stopped made safe before any table opens.
  readCompanyRecord(wa.current());
  const bool second = secondBuildForm("MASTERR");
  setVarText("VERZIJA", second ? "v.24w" : "v.23");
  setVar("INT_LIST", Value::logical(true));
  // 3. Login.
  const std::string oper = joinWin(varText("DBFVAR"), "oper");
  (void)wa.select(0);
  if (!NET_USE(oper) || !openIndex(oper)) return leave(SessionEnd::CompanyChoice);
  SM("ul_pwd1");
  writeTitle();
  if (!PRIJAVA(kCompanyLogin)) {
    c.clear();
    return leave(SessionEnd::CompanyChoice);
  }
  if (tb::WorkArea* a = wa.find("oper")) (void)wa.close(a->number());
  // 4. Settings.
  if (!SETUP_MIGRACIJA()) return leave(SessionEnd::CompanyChoice);
  (void)wa.select(0);
  if (!NET_USE(joinWin(varText("DBF2VAR"), "setup"))) return leave(SessionEnd::CompanyChoice);
  if (second) fillBlankPrintSwitches();
  readSettings();
  // 5, 6. Active warehouse and partner file.
  if (!openActiveTables()) return leave(SessionEnd::CompanyChoice);
  // Every posting a kill, a power cut or a full disk cut off is finished
  // before anyone reads a book.
  sweepCutOffRuns();
  // 7. Main menu.
  SM(second ? "master24" : "master23");
  writeTitle();
  bindSessionKeys();
  mainMenu();

  // "Kraj".
  unbindSessionKeys();
  closeAll();
  if (!openCompanyTable()) return SessionEnd::EndProgram;
  tb::WorkArea& k = wa.current();
  if (!checked(k.goBottom())) return leave(SessionEnd::EndProgram);
  if (k.recno() == 2 && upper(trim(k.get("NAZIV2").text())) == "PROBA") return leave(SessionEnd::EndProgram);
  return SessionEnd::CompanyChoice;
}

int runOnTerminal(const char* program, const std::function<int()>& body) {
  try {
    con::SystemClock clock;
    auto terminal = con::TerminalBackend::open(clock);
    con::BellTones tones([&] { terminal->bell(); },
                         [&] { return std::chrono::duration<double>(clock.now().time_since_epoch()).count(); },
                         [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); });
    con::Console console(*terminal, clock, tones);
    con::ConsoleScope scope(console);
    tb::setTerminalRestoreHook([] { con::restoreTerminal(); });
    installFaultHandler();
    const int status = body();
    con::restoreTerminal();
    return status;
  } catch (const std::exception& e) {
    con::restoreTerminal();
    std::fprintf(stderr, "%s: %s\n", program, e.what());
    return 1;
  }
}

bool openFirstCompany() {
  con::Console& c = con::console();
  setVarText("EKR_CP", "852");
  platform::runtimeSettings().epoch = 1960;
  platform::dates::setFormat("dd.mm.yy");
  c.settings().wrap = true;
  c.settings().statusLine = false;
  c.settings().confirm = true;
  tb::workAreas().setVariableLookup(platform::expr::lookupVariable);
  c.setControlEvaluator(con::expressionControlEvaluator(platform::expr::variablesResolver()));
  declareSettings();
  setVarText("EKR_CP", "852");
  if (!openCompanyTable()) return false;
  tb::WorkAreas& wa = tb::workAreas();
  tb::WorkArea& company = wa.current();
  if (!checked(company.goTop()) || company.eof()) return false;
  const auto today = platform::dates::toYmd(platform::dates::today());
  setVar("MDATP", Value::date(platform::dates::fromYmd(today.year, 1, 1)));
  for (const auto& f : kCompanyFields) copyField(company, f);
  setVar("KOR_REC", Value::number(company.recno()));
  restoreHeaderTexts();
  if (!SETUP_MIGRACIJA()) return false;
  (void)wa.select(0);
  if (!NET_USE(joinWin(varText("DBF2VAR"), "setup"))) return false;
  readSettings();
  return openActiveTables();
}

int MAIN() {
  con::Console& c = con::console();
  // 1. Code page 852 everywhere: the platform keeps all text in it.
  setVarText("EKR_CP", "852");
  // 2. Single instance.
  SingleInstance instance;
  if (!instance.acquire(platform::os::mapPathForCreate(kSingleInstanceFile))) {
    c.clear();
    if (instance.heldElsewhere()) {
      con::alertBox(c, " PROGRAM JE VEC POKRENUT! ");
    } else {
      // The folder, or only the file a station of another user left there.
      std::error_code ec;
      const std::string folder = fs::current_path(ec).string();
      const bool folderWritable = ::access(".", W_OK) == 0;
      const std::string what = folderWritable ? "Datoteku " + std::string(kSingleInstanceFile) +
                                                    " u radnoj mapi nije moguće otvoriti za pisanje;"
                                              : std::string("U radnu mapu nije moguće pisati;");
      con::alertBox(c, t852(what) + platform::cp::utf8ToCp852(folder) +
                           t852(";;Administrator treba dati pravo pisanja u nju."));
    }
    c.clear();
    c.flush();
    return 1;
  }
  auto end = [&](int status) {
    closeAll();
    c.setColour("");
    c.clear();
    c.flush();
    instance.release();
    return status;
  };
  // 3. Dates, menus, entry.
  setProgramSwitches(1960);
  // 4. Settings variables, default MEMVAR, F1.
  declareSettings();
  setVarText("EKR_CP", "852");
  setVarText("SYSHANDLER", kSingleInstanceFile);
  setVarText("MEMVAR", secondBuildForm("MAIN") ? "C:\\ZOLT.24\\MEM" : "C:\\ZOLT.23\\MEM");
  c.hotKeys().bind(con::keys::kF1, [](con::HotKeyCall&) { F1_HELP(); });
  // 5. Companies. A company table cut in the middle of a record is damaged:
  // told, never read as one company fewer.
  if (!openCompanyTable()) return end(1);
  if (!checked(wholeRecords(tb::workAreas().current()))) return end(1);
  // Help on the company choice: an installation without the default folder
  // takes it from the first company's folder.
  if (!platform::os::fileExists(joinWin(varText("MEMVAR"), "f1_help.dbf")) &&
      tb::workAreas().current().goTop().isOk() && !tb::workAreas().current().eof())
    setVarText("MEMVAR", trim(tb::workAreas().current().get("MEMVR").text()));
  int current = 1;
  for (;;) {
    tb::WorkArea& k = tb::workAreas().current();
    const std::uint32_t count = k.recordCount();
    if (count <= 1) {  // 7. One company: its session, then the end.
      if (!checked(k.goTop())) return end(1);
      MASTERR();
      return end(0);
    }
    // 6. Company choice.
    if (restoreImage("ulaz")) screenTextInPicture();
    setVarText("SM_PRIK", "ULAZ");
    if (!checked(k.goTop())) return end(1);
    c.say(2, 20, k.get("NAZIV1").text());
    std::vector<std::string> names;
    for (std::uint32_t n = 1; n <= count; ++n) {
      if (!checked(k.goTo(n))) return end(1);
      names.push_back(screenText(k.get("NAZIV2").text()));
    }
    c.say(9, 8, "Naziv korisnika", "W+/B");
    con::ListResult r = con::listChoice(c, 10, 8, 23, 31, names, current, {}, {"MAIN", __LINE__, ""});
    if (r.chosen == 0) {
      if (r.key == con::keys::kEsc) return end(0);
      continue;
    }
    current = r.chosen;
    if (!checked(k.goTo(std::uint32_t(r.chosen)))) return end(1);
    if (MASTERR() == SessionEnd::EndProgram) return end(0);
    if (!openCompanyTable()) return end(1);
  }
}

}  // namespace zolt::core
