// card.cpp - SKL_REV, SKL_INIT, SKL_PRIK, SKL_POH, SKL_POH2.
#include "zolt/warehouse/card.h"

#include <map>

#include "zolt/core/net.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/variables.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/warehouse/rules.h"
#include "zolt/warehouse/support.h"

namespace zolt::warehouse {

namespace tb = platform::tables;
namespace con = platform::console;
using core::t852;
using core::trim;
using core::upper;
using core::var;
using core::varText;
using platform::Value;

namespace {

// Card variable, its field, and its blank for a new card (text width, or
// 0 for a number / -1 date / -2 logical).
struct CardVar {
  const char* variable;
  const char* field;
  int blank;
};

// Every loop over the card variables (SKL_REV, SKL_INIT, SKL_POH) and cardField run over this one
// table. A card field added here is therefore loaded, cleared and saved together.
constexpr CardVar kCardVars[] = {
    {"M_SIF_PRO1", "SIF_PRO1", 15}, {"M_NAZIV1", "NAZIV1", 40},     {"M_NAZIV2", "NAZIV2", 40},
    {"M_OPIS", "OPIS", 40},         {"M_OPIS2", "OPIS2", 40},       {"M_SIF_PRO2", "SIF_PRO2", 15},
    {"M_EAN", "EAN", 13},           {"M_MJJED", "MJ_JED", 3},       {"M_DIO_MJJED", "DIO_MJ_JED", 0},
    {"M_MJ2", "MJ2", 3},            {"M_GRPR", "GR_PR", 10},        {"M_POREZ", "POREZ", 0},
    {"M_KONTO", "KONTO", 7},        {"M_SELEKT", "SELEKT", 10},     {"M_SKLKOL", "SKL_KOL", 0},
    {"M_SIGKOL", "SIG_KOL", 0},     {"M_NABKOL", "NAB_KOL", 0},     {"M_NARKOL", "NAR_KOL", 0},
    {"M_REZKOL", "REZ_KOL", 0},     {"M_NAB", "NAB_CIJ", 0},        {"M_BNAB", "B_NAB", 0},
    {"M_NNAB", "N_NAB", 0},         {"M_ZAV", "ZAV_TR", 0},         {"M_BZAV", "B_ZAV", 0},
    {"M_NZAV", "N_ZAV", 0},         {"M_NAB2", "NAB_CIJ2", 0},      {"M_BNAB2", "B_NAB2", 0},
    {"M_NNAB2", "N_NAB2", 0},       {"M_VEL", "VELE_CIJ", 0},       {"M_BVEL", "B_VELE", 0},
    {"M_NVEL", "N_VELE", 0},        {"M_MALO", "MALO_CIJ", 0},      {"M_BMALO", "B_MALO", 0},
    {"M_NMALO", "N_MALO", 0},       {"M_DOBAV", "DOBAVLJ", 30},     {"M_MJSKL", "M_SKL", 10},
    {"M_POSULA", "DAT_ULA", -1},    {"M_POSIZL", "DAT_IZL", -1},    {"M_DATINV", "DAT_INV", -1},
    {"M_DATCIJ", "DAT_CIJ", -1},
};

// What SKL_REV loaded (variable -> value); empty after SKL_INIT.
std::map<std::string, Value> g_loaded;
// These hold what SKL_REV read from SELECT6 (padded to 8) and from SELECT2, beside g_loaded.
// SKL_POH compares M_KLK against the first of them.
std::string g_loadedKlk;
bool g_loadedSele = false;

// The variables are declared public so that the card screens and other routines can read and
// assign them.
void declare(const char* name) { platform::variables().declarePublic(name); }

// Values of different types are never equal. Text is compared without trailing spaces, so a padded
// field equals the same text typed shorter. Types not listed count as equal.
bool sameValue(const Value& a, const Value& b) {
  if (a.type() != b.type()) return false;
  if (a.isText()) return core::rtrim(a.text()) == core::rtrim(b.text());
  if (a.isNumber()) return a.num() == b.num();
  if (a.isDate()) return a.day() == b.day();
  if (a.isLogical()) return a.flag() == b.flag();
  return true;
}

std::string fmt(const Value& v, std::string_view picture) { return platform::expr::transform(v, picture); }
std::string fmtVar(const char* name, std::string_view picture) { return fmt(var(name), picture); }
std::string text(const char* name) { return varText(name); }

}  // namespace

// The deposit is the numeric value of the KONTO text.
double deposit(const std::string& konto) { return textValue(konto); }

// Fills every card variable from the current record of the current area and keeps a copy of each.
// SKL_POH uses that copy to find which variables the user changed.
void SKL_REV() {
  tb::WorkArea& a = tb::workAreas().current();
  g_loaded.clear();
  for (const CardVar& cv : kCardVars) {
    declare(cv.variable);
    Value v = a.get(cv.field);
    core::setVar(cv.variable, v);
    g_loaded[cv.variable] = v;
  }
  declare("M_KLK");
  declare("M_SELE");
  declare("M_SKL2KOL");
  g_loadedKlk = a.get("SELECT6").text().substr(0, 8);
  g_loadedKlk.resize(8, ' ');
  core::setVarText("M_KLK", g_loadedKlk);
  g_loadedSele = a.get("SELECT2").flag();
  core::setVar("M_SELE", Value::logical(g_loadedSele));
  core::setVar("M_SKL2KOL", a.get("SKL2_KOL"));
}

// Clearing g_loaded makes the next SKL_POH write every field. Numbers get 12 digits with 2
// decimals; M_POREZ is proposed as 25 and every other number as 0. Dates start empty.
void SKL_INIT() {
  g_loaded.clear();
  for (const CardVar& cv : kCardVars) {
    declare(cv.variable);
    Value v;
    if (cv.blank > 0)
      v = Value::character(std::string(std::size_t(cv.blank), ' '));
    else if (cv.blank == 0)
      v = Value::number(std::string_view(cv.variable) == "M_POREZ" ? 25 : 0, 12, 2);
    else
      v = Value::date(0);
    core::setVar(cv.variable, v);
  }
  declare("M_KLK");
  declare("M_SELE");
  declare("M_SKL2KOL");
  core::setVarText("M_KLK", std::string(8, ' '));
  core::setVar("M_SELE", Value::logical(false));
  core::setVar("M_SKL2KOL", Value::number(0, 12, 2));
}

void SKL_PRIK() {
  con::Console& c = con::console();
  tb::WorkArea& a = tb::workAreas().current();
  const bool armonikas = companyRule(CompanyRule::WeightInSelection);
  const bool yxi = companyRule(CompanyRule::PurchaseRowsByLevel);
  const std::string level = trim(varText("PRIORITY"));
  // When the PurchaseRowsByLevel rule holds, the purchase and margin rows 16 to 19 are shown only
  // at PRIORITY levels 1 and 2.
  const bool pricesShown = !yxi || level == "1" || level == "2";
  const std::string n12 = "999999999.99", n14 = "99999999999.99", n15 = "999999999999.99", b10 = "9999999.99";

  c.say(0, 0, var("M_SELE").flag() ? std::string(1, '\x0F') : " ");
  // The selection mark and the deleted mark are read from the record itself, not from the
  // variables. They are skipped at end of file.
  c.say(0, 78, !a.eof() && a.get("SELECT3").flag() ? "X" : " ");
  if (!a.eof() && a.isDeleted())
    c.say(1, 68, "<obrisano>", "+R*/N");
  else
    c.say(1, 68, std::string(10, '\xC4'), "B/N");
  c.say(2, 14, text("M_SIF_PRO1"), "W+/N");
  c.say(3, 14, text("M_NAZIV1"), "W+/N");
  c.say(2, 69, text("M_MJJED"));
  const double ratio = var("M_DIO_MJJED").num();
  c.say(3, 68, fmtVar("M_DIO_MJJED", "9999.99") + "/" + text("M_MJ2"));
  const bool amb = upper(text("M_GRPR")).compare(0, 3, "AMB") == 0;
  if (ratio > 0) {
    // This is the price of one unit of the second measure: (retail price + deposit) / ratio.
    // Retail 10.00, deposit 0.50 and ratio 2 give 5.25.
    const double unit = round2((var("M_MALO").num() + deposit(text("M_KONTO"))) * (1.0 / ratio));
    c.clear(22, 44, 22, 78);
    c.say(22, 50, "Cijena za 1 " + text("M_MJ2") + ":" + fmt(Value::number(unit), "999 999.99"), "W+/N");
  } else {
    c.clear(22, 44, 22, 78);
  }
  c.say(4, 69, text("M_GRPR"));
  c.say(4, 14, text("M_NAZIV2"));
  c.say(5, 69, fmtVar("M_POREZ", "99.99"));
  c.say(5, 14, text("M_OPIS"));
  c.say(6, 14, text("M_OPIS2"));
  c.say(6, 69, text("M_KONTO"));
  c.say(7, 8, text("M_EAN"));
  c.say(7, 31, text("M_SIF_PRO2"));
  c.say(7, 56, text("M_SELEKT"));
  c.say(7, 71, text("M_KLK"));
  if (armonikas) c.say(7, 48, t852("Težina:"), "W+/N");
  // Available stock is stock plus ordered less reserved, for example 100 + 20 − 30 = 90. It is
  // stored in M_SKL2KOL so that the line below shows it.
  const double avail = var("M_SKLKOL").num() + var("M_NARKOL").num() - var("M_REZKOL").num();
  core::setVar("M_SKL2KOL", Value::number(avail, 12, 2));
  c.say(9, 15, fmtVar("M_SKLKOL", n12), "W+/N");
  c.say(9, 40, fmtVar("M_NARKOL", n12));
  c.say(9, 65, fmtVar("M_REZKOL", n12));
  c.say(10, 15, fmtVar("M_SKL2KOL", n12));
  c.say(10, 40, fmtVar("M_SIGKOL", n12));
  c.say(10, 65, fmtVar("M_NABKOL", n12));
  c.say(11, 15, text("M_DOBAV"));
  c.say(11, 62, text("M_MJSKL"));
  c.say(12, 15, fmtVar("M_POSULA", ""));
  c.say(12, 39, fmtVar("M_POSIZL", ""));
  c.say(12, 60, fmtVar("M_DATINV", ""));
  c.say(14, 7, fmtVar("M_DATCIJ", ""));
  if (pricesShown) {
    c.say(16, 27, fmtVar("M_NAB", n14));
    c.say(16, 47, fmtVar("M_BNAB", b10));
    c.say(16, 62, fmtVar("M_NNAB", n14));
    c.say(17, 29, fmtVar("M_ZAV", n12));
    c.say(17, 47, fmtVar("M_BZAV", b10));
    c.say(17, 64, fmtVar("M_NZAV", n12));
    c.say(18, 27, fmtVar("M_NAB2", n14));
    c.say(18, 47, fmtVar("M_BNAB2", b10));
    c.say(18, 62, fmtVar("M_NNAB2", n14));
    // The margin is shown as an amount and as a percentage of the second purchase price. Wholesale
    // 120 over 100 shows 20.00 and 20.00%.
    const double vel = var("M_VEL").num(), nab2 = var("M_NAB2").num();
    c.say(19, 27, fmt(Value::number(vel - nab2), n14));
    // A zero purchase price gives the quotient 0, so the percentage -100 is left blank.
    const double pct = ((nab2 == 0 ? 0.0 : vel / nab2) - 1) * 100;
    // The percentage is also -100, and so left blank, whenever the wholesale price is zero.
    if (pct == -100)
      c.say(19, 42, std::string(9, ' '));
    else
      c.say(19, 42, fmt(Value::number(pct), "=9999.99") + "%");
  }
  c.say(20, 26, fmtVar("M_VEL", n15));
  c.say(20, 47, fmtVar("M_BVEL", b10));
  c.say(20, 61, fmtVar("M_NVEL", n15));
  c.say(21, 26, fmtVar("M_MALO", n15));
  c.say(21, 47, fmtVar("M_BMALO", b10));
  c.say(21, 61, fmtVar("M_NMALO", n15));
  // Cards whose group starts with AMB show the retail price plus deposit on row 22. For all others
  // the left part of that row is blanked.
  if (amb) {
    c.say(22, 2, t852("Cijena s povr. naknadom."));
    c.say(22, 26, fmt(Value::number(var("M_MALO").num() + deposit(text("M_KONTO"))), n15), "W+/N");
  } else {
    c.say(22, 2, std::string(39, ' '));
  }
}

// M_KLK maps to SELECT6, which is not in the table. Otherwise the first table entry with that
// variable gives the field.
std::string_view cardField(std::string_view variable) {
  if (variable == "M_KLK") return "SELECT6";
  for (const CardVar& cv : kCardVars)
    if (variable == cv.variable) return cv.field;
  return {};
}

bool SKL_POH() {
  tb::WorkArea& a = tb::workAreas().current();
  // A file lock held before the save is left in place. Only a record lock taken here is released.
  const bool heldFile = a.isFileLocked();  // the caller's lock stays the caller's
  if (a.eof() || !core::REC_LOCK(0)) return false;  // the lock re-reads the card
  // After SKL_INIT nothing is loaded, so every field is written. After SKL_REV, a field is written
  // only when its variable differs from what was loaded.
  const bool all = g_loaded.empty();
  for (const CardVar& cv : kCardVars) {
    const Value v = var(cv.variable);
    auto it = g_loaded.find(cv.variable);
    if (all || it == g_loaded.end() || !sameValue(v, it->second)) (void)a.replace(cv.field, v);
  }
  const std::string klk = varText("M_KLK");
  if (all || core::rtrim(klk) != core::rtrim(g_loadedKlk)) (void)a.replace("SELECT6", Value::character(klk));
  (void)a.replace("SKL2_KOL", Value::number(a.get("SKL_KOL").num() + a.get("NAR_KOL").num() - a.get("REZ_KOL").num()));
  (void)a.replace("SELECT1", Value::logical(true));
  (void)a.replace("SELECT2", Value::logical(true));
  if (!heldFile) (void)a.unlock();
  // Reloading makes the values just saved the new basis for comparison, so a second save writes
  // only later changes.
  SKL_REV();
  return true;
}

namespace {

// The fields a card copy takes (SKL_POH2, the transfer's new target card).
constexpr std::pair<const char*, const char*> kCopiedNames[] = {
    {"SIF_PRO1", "M_SIF_PRO1"}, {"NAZIV1", "M_NAZIV1"}, {"MJ_JED", "M_MJJED"}, {"NAZIV2", "M_NAZIV2"},
    {"POREZ", "M_POREZ"},       {"GR_PR", "M_GRPR"},    {"OPIS", "M_OPIS"},    {"OPIS2", "M_OPIS2"},
    {"KONTO", "M_KONTO"},       {"EAN", "M_EAN"},       {"SIF_PRO2", "M_SIF_PRO2"}};
constexpr std::pair<const char*, const char*> kCopiedPrices[] = {
    {"NAB_CIJ", "M_NAB"},   {"B_NAB", "M_BNAB"},     {"N_NAB", "M_NNAB"},     {"ZAV_TR", "M_ZAV"},
    {"B_ZAV", "M_BZAV"},    {"N_ZAV", "M_NZAV"},     {"NAB_CIJ2", "M_NAB2"},  {"B_NAB2", "M_BNAB2"},
    {"N_NAB2", "M_NNAB2"},  {"VELE_CIJ", "M_VEL"},   {"B_VELE", "M_BVEL"},    {"N_VELE", "M_NVEL"},
    {"MALO_CIJ", "M_MALO"}, {"B_MALO", "M_BMALO"},   {"N_MALO", "M_NMALO"}};

}  // namespace

// Only the field names of the pairs are used, and each field is copied straight from record to
// record.
void copyCardFields(const tb::WorkArea& from, tb::WorkArea& to, bool prices) {
  for (const auto& [field, variable] : kCopiedNames) (void)to.replace(field, from.get(field));
  if (prices)
    for (const auto& [field, variable] : kCopiedPrices) (void)to.replace(field, from.get(field));
}

bool SKL_POH2() {
  tb::WorkArea& a = tb::workAreas().current();
  const bool heldFile = a.isFileLocked();
  if (a.eof() || !core::REC_LOCK(0)) return false;
  constexpr auto& kNames = kCopiedNames;
  constexpr auto& kPrices = kCopiedPrices;
  // Every name field is written from its variable, changed or not. The fifteen prices follow only
  // when IZBPR3 is 1. Nothing is reloaded afterwards.
  for (const auto& [field, variable] : kNames) (void)a.replace(field, var(variable));
  if (var("IZBPR3").num() == 1)
    for (const auto& [field, variable] : kPrices) (void)a.replace(field, var(variable));
  if (!heldFile) (void)a.unlock();
  return true;
}

}  // namespace zolt::warehouse
