// settings.cpp - the configuration menu and the settings screens on SETUP.
#include "zolt/service/settings.h"

#include <cmath>
#include <optional>
#include <cstdlib>
#include <string>
#include <vector>

#include "zolt/core/net.h"
#include "zolt/core/platform/console/alert.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/list_choice.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/expr/expr.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/values/variables.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/service/common.h"

namespace zolt::service {

namespace con = platform::console;
namespace fm = platform::forms;
using platform::Value;

// ---------------------------------------------------------------- print mode

std::string printModeShown(std::string_view stored) {
  // Blank or "4" shows as "437", "W" as "WIN" and "C" as "CZS". Every other stored value, "8"
  // among them, shows as "852".
  const std::string s = core::upper(core::trim(stored));
  if (s.empty() || s == "4") return "437";
  if (s == "W") return "WIN";
  if (s == "C") return "CZS";
  return "852";
}

// The reverse of printModeShown for its four shown codes: "437" stores "", "852" stores "8", "WIN"
// stores "W" and "CZS" stores "C". Other text returns false and leaves stored as it was. The Mode
// field's validation and storeValue both rely on that false. A stored "4" goes out as "437" and
// comes back as "".
bool printModeStored(std::string_view shown, std::string& stored) {
  const std::string s = core::upper(core::trim(shown));
  if (s == "437") stored = "";
  else if (s == "852") stored = "8";
  else if (s == "WIN") stored = "W";
  else if (s == "CZS") stored = "C";
  else return false;
  return true;
}

namespace {

// ---------------------------------------------------------------- field table

enum class Kind {
  Text,      // a character field as it is
  Number,    // a numeric field
  Flag,      // a logical field typed "D"/"N"
  FlagText,  // a character field holding "D"/"N"
  Mode,      // the print mode
  Choice,    // a character field of one digit out of `allowed`
  Register,  // a name of a register, stored by the screen when the register has it
};

// One field of a screen: its screen position, the SETUP field, how it is loaded and stored, the
// form picture, and for Choice the allowed digits.
struct FieldLayout {
  int row, col;
  const char* field;
  Kind kind;
  const char* picture = "";
  const char* allowed = "";  // Choice: the digits allowed
};

// The entry variable of a field, e.g. "POREZ" gives "M_POREZ".
std::string entryName(const char* field) { return std::string("M_") + field; }

// A field SETUP lacks starts as an empty Value and goes through the same cases: a Flag becomes
// "N", a Number 0 and the rest "". A Flag's logical value becomes "D" or "N". A FlagText is
// trimmed and upper-cased, so "d " loads as "D" and anything but "D" as "N". A Mode goes through
// printModeShown. Text, Choice and Register keep a text value and turn anything else into "".
Value loadValue(tb::WorkArea& setup, const FieldLayout& s) {
  Value v = setup.fieldIndex(s.field) >= 0 ? setup.get(s.field) : Value();
  switch (s.kind) {
    case Kind::Flag:
      return Value::character(v.flag() ? "D" : "N");
    case Kind::FlagText: {
      const std::string t = core::upper(core::trim(v.text()));
      return Value::character(t == "D" ? "D" : "N");
    }
    case Kind::Mode:
      return Value::character(printModeShown(v.text()));
    case Kind::Number:
      return v.isNumber() ? v : Value::number(0);
    default:
      return v.isText() ? v : Value::character("");
  }
}

// The entry is trimmed but not upper-cased here, so only "D" or "N" itself passes.
bool isFlagText(const Value& v) {
  const std::string t = core::trim(v.text());
  return t == "D" || t == "N";
}

// One screen over SETUP: picture, fields, the values stored when it ends and
// the session's variables updated.
struct Screen {
  // The screen name passed to core::SM.
  const char* picture;
  std::vector<FieldLayout> fields;
  std::function<void(tb::WorkArea& setup)> adjust;  // after loading the entry variables
  std::function<void(tb::WorkArea& setup)> store;   // after storing the fields
  std::function<void(fm::Form&)> extra;             // more fields (not of SETUP)
};

// F2 on any field of the open form calls VALIDACIJA with that field's variable name, which lists
// the values kept for it.
void bindF2() {
  con::console().hotKeys().bind(con::keys::kF2, [](con::HotKeyCall& call) { VALIDACIJA(call.site.variable); });
}

// Fields SETUP lacks are skipped, and so are Register fields, which the screen's store writes
// after a register lookup. A Flag is stored as true only for "D". A Mode is written only when
// printModeStored accepts the text, otherwise the field keeps its old value. Every other kind
// copies the entry variable as it is.
void storeValue(tb::WorkArea& setup, const FieldLayout& s) {
  if (setup.fieldIndex(s.field) < 0 || s.kind == Kind::Register) return;
  const Value v = core::var(entryName(s.field));
  switch (s.kind) {
    case Kind::Flag:
      (void)setup.replace(s.field, Value::logical(core::trim(v.text()) == "D"));
      break;
    case Kind::Mode: {
      std::string stored;
      if (printModeStored(v.text(), stored)) (void)setup.replace(s.field, Value::character(stored));
      break;
    }
    default:
      (void)setup.replace(s.field, v);
  }
}

// The steps run in order. SETUP is opened exclusively and one private entry variable is declared
// per field. Then come adjust, the form with its validators, extra, F2, the run, then storeValue
// for each field, store, the commit and the closing of every table. If SETUP cannot be opened,
// nothing is shown. The private scope outlives closeAllTables, so store can still read the M_
// variables.
void runScreen(const Screen& sc) {
  con::Console& c = con::console();
  core::SM(sc.picture);
  tb::WorkArea* setup = core::openTable(serviceTable("DBF2VAR", "setup", "E", 0));
  if (!setup) {
    closeAllTables();
    return;
  }
  (void)setup->goTop();
  // The entry variables exist only for this call; leaving runScreen removes them.
  platform::Variables::PrivateScope privates(platform::variables());
  platform::Variables& vars = platform::variables();
  for (const FieldLayout& s : sc.fields) vars.declarePrivate(entryName(s.field), loadValue(*setup, s));
  if (sc.adjust) sc.adjust(*setup);
  fm::Form f(c);
  for (const FieldLayout& s : sc.fields) {
    fm::Field& field = f.add(s.row, s.col, fm::bindVariable(entryName(s.field)), s.picture);
    if (s.kind == Kind::Flag || s.kind == Kind::FlagText) {
      field.valid([](const Value& v) { return isFlagText(v); });
    } else if (s.kind == Kind::Mode) {
      field.valid([](const Value& v) {
        std::string stored;
        return printModeStored(v.text(), stored);
      });
    } else if (s.kind == Kind::Choice) {
      // Copied into the validator so it does not refer to the layout entry. Exactly one character
      // from the list passes: for VR_KAL with "12345", "3" passes while "6", "" and "33" fail.
      const std::string allowed = s.allowed;
      field.valid([allowed](const Value& v) {
        const std::string t = core::trim(v.text());
        return t.size() == 1 && allowed.find(t[0]) != std::string::npos;
      });
    }
  }
  if (sc.extra) sc.extra(f);
  // Bound just before the run and unbound right after, so F2 lists values only while this form is
  // open.
  bindF2();
  f.run({"KONF", __LINE__, ""});
  con::console().hotKeys().unbind(con::keys::kF2);
  // There is no cancel: whatever was typed is stored.
  (void)tb::workAreas().select(setup->number());
  for (const FieldLayout& s : sc.fields) storeValue(*setup, s);
  if (sc.store) sc.store(*setup);
  (void)setup->commit();
  closeAllTables();
}

// ---------------------------------------------------------------- registers

// The table number of a register row named `name` (SKL_ID, ADR_ID); -1 when
// absent. Opens and closes the register.
struct RegisterRow {
  // The register row's NAZIV, trimmed.
  std::string name;
  // IME_DBF rounded to the nearest whole number and written as text, e.g. 3.0 gives "3".
  std::string number;
};
// Scans the rows that are not deleted for a NAZIV equal to the name, both trimmed and upper-cased;
// the first match wins. A blank name returns nullopt without opening the register. The register is
// closed on both paths, but the selected area is not restored here; keepRegistered does that.
std::optional<RegisterRow> findRegister(const char* reg, const std::string& name) {
  const std::string key = core::upper(core::trim(name));
  if (key.empty()) return std::nullopt;
  tb::WorkArea* r = core::openTable(serviceTable("DBFVAR", reg, "S", 0));
  if (!r) return std::nullopt;
  std::optional<RegisterRow> out;
  for (tb::Status s = r->goTop(); s.isOk() && !r->eof(); s = r->skip()) {
    if (r->isDeleted() || core::upper(core::trim(fieldText(*r, "NAZIV"))) != key) continue;
    const double n = fieldNumber(*r, "IME_DBF");
    out = RegisterRow{core::trim(fieldText(*r, "NAZIV")), std::to_string(static_cast<long long>(std::llround(n)))};
    break;
  }
  (void)tb::workAreas().close(r->number());
  return out;
}

// The session's active warehouse or partner file.
void makeActive(const char* prefix, const RegisterRow& row) {
  // Any prefix other than "SKL" is taken as the partner file. For "SKL" with number "3": SKL_NAZ
  // gets the name, SKL_AKT gets "skl_3", and SKL_AKI1 to SKL_AKI4 get "s_s1_3", "s_n1_3", "s_s2_3"
  // and "s_ea_3".
  const bool stock = std::string(prefix) == "SKL";
  core::setVarText(std::string(prefix) + "_NAZ", row.name);
  core::setVarText(std::string(prefix) + "_AKT", (stock ? "skl_" : "adr_") + row.number);
  static const char* const sklIx[] = {"s_s1_", "s_n1_", "s_s2_", "s_ea_"};
  static const char* const adrIx[] = {"a_s1_", "a_po_", "a_mb_", "a_k1_"};
  for (int i = 0; i < 4; ++i)
    core::setVarText(std::string(prefix) + "_AKI" + std::to_string(i + 1), (stock ? sklIx[i] : adrIx[i]) + row.number);
}

// The register row of the name typed for `field`; nullopt when the register
// has no such name (the stored name then stays).
std::optional<RegisterRow> keepRegistered(tb::WorkArea& setup, const char* field, const char* reg) {
  // Saved because findRegister opens and closes the register, which moves the selection away from
  // SETUP.
  const int area = setup.number();
  std::optional<RegisterRow> row = findRegister(reg, core::varText(entryName(field)));
  (void)tb::workAreas().select(area);
  return row;
}

// The entry variable of a text field left blank takes `value` (at the field's width).
void defaultWhenBlank(tb::WorkArea& setup, const char* field, const std::string& value) {
  // Only an entry that is blank after trimming is replaced.
  if (!core::trim(core::varText(entryName(field))).empty()) return;
  std::string v = value;
  // Padded with spaces to the stored field's width but never cut, so a value longer than the field
  // stays whole. For example, "1" in a one-character field stays "1".
  v.resize(std::max<std::size_t>(setup.get(field).text().size(), v.size()), ' ');
  core::setVar(entryName(field), Value::character(v));
}

// The session variable becomes true only when the entry, trimmed, is "D".
void setFromFlag(const char* variable, const char* field) {
  core::setVar(variable, Value::logical(core::trim(core::varText(entryName(field))) == "D"));
}

// ---------------------------------------------------------------- the screens

const char* const kDefaultLabelSizes[][2] = {{"F1", "20"}, {"F2", "78"}, {"F3", "14"}, {"FP", "3"}};

}  // namespace

void KONF_OPC() {
  Screen sc{"KONF_OPC",
            {{5, 21, "POSL_GOD", Kind::Text, "9999"},
             {6, 20, "ADRESAR", Kind::Register, "@!"},
             {6, 53, "SKLAD", Kind::Register, "@!"},
             {7, 28, "POREZ", Kind::Number, "99.99"},
             {7, 62, "PRZ_USL", Kind::Number, "99.99"},
             {9, 23, "VR_KAL", Kind::Choice, "9", "12345"},
             {10, 55, "KALK_CIJ", Kind::Flag, "!"},
             {11, 35, "KALK_TAB", Kind::Flag, "!"},
             {12, 56, "RAZ_KLK", Kind::Flag, "!"},
             {14, 45, "INT_LIST", Kind::Flag, "!"},
             {15, 25, "EDIT", Kind::Text, "@S40"},
             {16, 24, "ZASTITA", Kind::Text, "@S52"},
             {17, 34, "R1_R2", Kind::Text, "!"},
             {18, 36, "F1", Kind::Number, "999"},
             {18, 48, "F2", Kind::Number, "999"},
             {18, 60, "F3", Kind::Number, "999"},
             {18, 73, "FP", Kind::Number, "9"},
             {19, 60, "REK_K", Kind::Flag, "!"}},
            {},
            {},
            {}};
  // Draws the label of the R1/R2 field. F1, F2, F3 and FP that load as 0 show 20, 78, 14 and 3. A
  // 0 typed in is still stored, and it shows the default again the next time the screen opens.
  sc.adjust = [](tb::WorkArea&) {
    con::console().say(17, 4, cp("R1/R2 na izlaznim računima:  R"));
    for (const auto& d : kDefaultLabelSizes)
      if (core::var(entryName(d[0])).num() == 0) core::setVar(entryName(d[0]), Value::number(std::atoi(d[1])));
  };
  // The only place ADRESAR and SKLAD are written, because storeValue skips Register fields. A
  // found name is also made the session's active partner file or warehouse.
  sc.store = [](tb::WorkArea& setup) {
    // A partner file or warehouse missing from its register keeps the old name.
    if (auto adr = keepRegistered(setup, "ADRESAR", "adr_id")) {
      (void)setup.replace("ADRESAR", Value::character(adr->name));
      makeActive("ADR", *adr);
    }
    if (auto skl = keepRegistered(setup, "SKLAD", "skl_id")) {
      (void)setup.replace("SKLAD", Value::character(skl->name));
      makeActive("SKL", *skl);
    }
    // The session variables below are read back from SETUP, after storeValue has written the new
    // values.
    setFromFlag("INT_LIST", "INT_LIST");
    setFromFlag("KLK_AUT_CJ", "KALK_CIJ");
    setFromFlag("KLK_TAB", "KALK_TAB");
    core::setVar("POREZ", setup.get("POREZ"));
    core::setVar("PRZ_USL", setup.get("PRZ_USL"));
    core::setVar("VR_KAL", setup.get("VR_KAL"));
    core::setVar("EDITA", setup.get("EDIT"));
    // ZASS keeps the protection text without its padding.
    core::setVarText("ZASS", core::trim(setup.get("ZASTITA").text()));
  };
  runScreen(sc);
}

void KONF_VEL() {
  Screen sc{"KONF_VEL",
            {{5, 32, "VR_FAK", Kind::Text, "9"},
             {6, 35, "VR_OTP", Kind::Text, "9"},
             {7, 44, "VR_PRE", Kind::Text, "9"},
             {9, 56, "OTP_RAC", Kind::Flag, "!"},
             {10, 46, "PRE_CIJ", Kind::FlagText, "!"},
             {11, 57, "PON_ALT", Kind::Text, "@S22"},
             {14, 40, "UN_SPEC_FA", Kind::FlagText, "!"},
             {17, 37, "FISK_PROST", Kind::Text, ""},
             {17, 41, "FISK_CRTIC", Kind::Text, ""},
             {18, 36, "FISK_VNAP", Kind::Text, ""},
             {19, 26, "FISK_VELPL", Kind::Text, ""}},
            {},
            {},
            {}};
  // Defaults shown only for fiscal fields left blank; whatever the screen ends with is stored.
  sc.adjust = [](tb::WorkArea& setup) {
    defaultWhenBlank(setup, "FISK_PROST", "1");
    defaultWhenBlank(setup, "FISK_CRTIC", "/");
    defaultWhenBlank(setup, "FISK_VNAP", "1");
    defaultWhenBlank(setup, "FISK_VELPL", cp("Transakcijski račun"));
  };
  // storeValue has already copied PRE_CIJ; this overwrites it, so anything other than "D" is
  // stored as a space rather than "N". PONUDA follows the same test.
  sc.store = [](tb::WorkArea& setup) {
    const bool offers = core::trim(core::varText(entryName("PRE_CIJ"))) == "D";
    (void)setup.replace("PRE_CIJ", Value::character(offers ? "D" : " "));
    core::setVar("PONUDA", Value::logical(offers));
    setFromFlag("OTP_RAC", "OTP_RAC");
    core::setVar("VR_FAK", setup.get("VR_FAK"));
    core::setVar("VR_OTP", setup.get("VR_OTP"));
    core::setVar("VR_PRE", setup.get("VR_PRE"));
  };
  runScreen(sc);
}

void KONF_MAL() {
  Screen sc{"KONF_MAL",
            {{4, 41, "FISK_PROST", Kind::Text, ""},
             {4, 45, "FISK_CRTIC", Kind::Text, ""},
             {4, 68, "NET_BR", Kind::Text, "X"},
             {5, 23, "MSKLAD", Kind::Register, "@!"},
             {6, 28, "MAL_UNO", Kind::Text, ""},
             {7, 29, "MAL_ISP", Kind::Text, ""},
             {8, 19, "SALDO", Kind::Number, "999999999.99"},
             {9, 44, "MAL_POVRAT", Kind::Flag, "!"},
             {10, 39, "BRZI_IZL", Kind::Flag, "!"},
             {11, 46, "RAB_MAL", Kind::Flag, "!"},
             {11, 70, "RAB_GOT", Kind::Number, "99.99"},
             {12, 70, "RAB_CEK", Kind::Number, "99.99"},
             {13, 70, "RAB_KRE", Kind::Number, "99.99"},
             {14, 61, "RAB_IZN", Kind::Flag, "!"},
             {15, 54, "ZBRAJ_KOL", Kind::Flag, "!"},
             {16, 58, "MAL_KOLIC", Kind::Flag, "!"},
             {17, 49, "TRI_DECIM", Kind::Flag, "!"},
             {18, 65, "FAK_RAZD", Kind::Flag, "!"},
             {19, 64, "MAL_F_T", Kind::Text, "@S15"},
             {20, 46, "KNT_USL", Kind::Text, ""},
             {21, 61, "S_X", Kind::Flag, "!"},
             {22, 51, "VOD_MJJED", Kind::Flag, "!"}},
            {},
            {},
            {}};
  // MSKLAD changes only when the name exists in skl_id. Unlike KONF_OPC, no active-warehouse
  // variables are set here.
  sc.store = [](tb::WorkArea& setup) {
    if (auto skl = keepRegistered(setup, "MSKLAD", "skl_id")) {
      (void)setup.replace("MSKLAD", Value::character(skl->name));
      core::setVar("MSKLAD", setup.get("MSKLAD"));
    }
    setFromFlag("TRI_DECIM", "TRI_DECIM");
    setFromFlag("FAK_RAZD", "FAK_RAZD");
  };
  runScreen(sc);
}

namespace {

// The printer control fields whose text must compile as an expression.
const char* const kControlFields[] = {"NORMAL", "USKI", "SIROKI", "NORMAL2", "MNORMAL", "MUSKI", "MSIROKI", "MNORMAL2"};

// Names every printer control expression that does not parse.
void checkControlExpressions(tb::WorkArea& setup) {
  // Each field that does not compile adds ";FIELD: text" to bad. Blank fields are skipped, and
  // every value stays stored whether or not it compiles.
  std::string bad;
  for (const char* f : kControlFields) {
    const std::string text = core::trim(setup.get(f).text());
    if (text.empty()) continue;
    if (!platform::expr::Expression::compile(text).ok()) bad += std::string(";") + f + ": " + text;
  }
  if (!bad.empty())
    con::alertBox(con::console(), cp("Neispravan izraz za pisač (spremljen je kako je upisan):;") + bad);
}

}  // namespace

void KONF_ISP() {
  Screen sc{"KONF_ISP",
            {{4, 18, "PRNTER", Kind::Text, "@S13"},
             {4, 46, "IPNB", Kind::Mode, "!!!"},
             {4, 65, "CRTA", Kind::Text, "!"},
             {5, 30, "EJECT_", Kind::Flag, "!"},
             {6, 34, "PUNI_ZN", Kind::Number, "999"},
             {6, 54, "GORNJI_ZN", Kind::Number, "999"},
             {6, 73, "DONJI_ZN", Kind::Number, "999"},
             {8, 19, "NORMAL", Kind::Text, ""},
             {9, 19, "USKI", Kind::Text, ""},
             {10, 19, "SIROKI", Kind::Text, ""},
             {11, 19, "NORMAL2", Kind::Text, ""},
             {13, 18, "MPRNTER", Kind::Text, "@S15"},
             {13, 46, "MAL_CP", Kind::Text, ""},
             {13, 65, "MCRTA", Kind::Text, ""},
             {13, 75, "POMAK", Kind::Number, "99"},
             {15, 19, "MNORMAL", Kind::Text, ""},
             {16, 19, "MUSKI", Kind::Text, ""},
             {17, 19, "MSIROKI", Kind::Text, ""},
             {18, 19, "MNORMAL2", Kind::Text, ""},
             {19, 27, "REZI", Kind::Text, ""},
             {20, 28, "OTV_PORT", Kind::Text, "@S6"},
             {20, 39, "OTV_CODE", Kind::Text, ""}},
            {},
            {},
            {}};
  // TISKOV1 and TISKOV2 come from SETUP when it has those fields, otherwise from the session's M_
  // variables. They are declared public, so they outlive the screen's private scope. Each is
  // padded or cut to 120 characters, which leaves the form room to type.
  sc.adjust = [](tb::WorkArea& setup) {
    con::Console& c = con::console();
    c.say(21, 3, cp("Pisač A4:  "));
    c.say(22, 3, cp("POS pisač: "));
    for (const char* n : {"TISKOV1", "TISKOV2"}) {
      std::string t = setup.fieldIndex(n) >= 0 ? core::rtrim(setup.get(n).text()) : core::rtrim(core::varText(std::string("M_") + n));
      t.resize(120, ' ');
      platform::variables().declarePublic(std::string("M_") + n);
      core::setVarText(std::string("M_") + n, t);
    }
  };
  // The TISKOV fields are not in the field table, so they are added here, showing 62 of the 120
  // characters.
  sc.extra = [](fm::Form& f) {
    f.add(21, 14, fm::bindVariable("M_TISKOV1"), "@S62");
    f.add(22, 14, fm::bindVariable("M_TISKOV2"), "@S62");
  };
  // SETUP gets the text without trailing spaces, and only if it has the field. The public variable
  // keeps the trimmed text plus one space, e.g. "  LPT1   " becomes "LPT1 ".
  sc.store = [](tb::WorkArea& setup) {
    for (const char* n : {"TISKOV1", "TISKOV2"}) {
      const std::string v = core::rtrim(core::varText(std::string("M_") + n));
      if (setup.fieldIndex(n) >= 0) (void)setup.replace(n, Value::character(v));
      core::setVarText(std::string("M_") + n, core::trim(v) + " ");
    }
    // POZ_BR gets the stored code ("", "8", "W" or "C"), not the shown one.
    core::setVar("POZ_BR", setup.get("IPNB"));
    core::setVar("EJECT_KR", setup.get("EJECT_"));
    core::setVar("PPRINTER", setup.get("PRNTER"));
    core::setVar("CRTA", setup.get("CRTA"));
    core::setVar("POMAK", setup.get("POMAK"));
    for (const char* n : {"NORMAL", "USKI", "SIROKI", "NORMAL2"}) core::setVar(n, setup.get(n));
    // Runs after everything is stored, so a bad expression only raises the alert.
    checkControlExpressions(setup);
  };
  runScreen(sc);
}

void KONF_FISK() {
  Screen sc{"KNF_FISK", {{6, 35, "FISK_PUT", Kind::Text, ""}, {8, 37, "FISK_CEK", Kind::Number, "99"}}, {}, {}, {}};
  // A blank FISK_PUT shows the default folder, and a FISK_CEK of 0 shows 15.
  sc.adjust = [](tb::WorkArea& setup) {
    defaultWhenBlank(setup, "FISK_PUT", "C:\\FIS_KORVAN\\01");
    if (core::var(entryName("FISK_CEK")).num() == 0) core::setVar(entryName("FISK_CEK"), Value::number(15));
  };
  sc.store = [](tb::WorkArea& setup) {
    const std::string folder = core::trim(setup.get("FISK_PUT").text());
    core::setVarText("FFISK_PUT", folder);
    core::setVar("FFISK_CEK", setup.get("FISK_CEK"));
    // The folder is stored either way; the check only warns when TALMO.EXE is not in it.
    if (!platform::os::fileExists(core::joinWin(folder, "TALMO.EXE")))
      con::alertBox(con::console(), cp("PROVJERITE PUTANJU DO CERTIFIKATA!"));
  };
  runScreen(sc);
}

// ---------------------------------------------------------------- company data

void KONF_KOR() {
  // Edits the company's KORISNIK record (the one KOR_REC names) together with OIB and PDV_BROJ
  // from SETUP. Four more SETUP fields are bound to the form directly.
  con::Console& c = con::console();
  core::SM("KONF_KOR");
  tb::WorkAreas& wa = tb::workAreas();
  // The company record the company choice took, kept for the session.
  const auto companyRecord = static_cast<std::uint32_t>(core::var("KOR_REC").num());
  tb::WorkArea* k = core::openTable(serviceTable("", "KORISNIK", "S", 0));
  if (!k) {
    closeAllTables();
    return;
  }
  // A KOR_REC of 0, a failed goTo or an end-of-file position all end the routine with every table
  // closed and no form shown.
  if (companyRecord == 0 || !k->goTo(companyRecord).isOk() || k->eof()) {
    closeAllTables();
    return;
  }
  // Kept by number, since opening SETUP changes the selection; kor is then fetched by this area.
  const int korArea = k->number();
  tb::WorkArea* setup = core::openTable(serviceTable("DBF2VAR", "setup", "E", 0));
  if (!setup) {
    closeAllTables();
    return;
  }
  (void)setup->goTop();
  platform::Variables::PrivateScope privates(platform::variables());
  platform::Variables& v = platform::variables();
  tb::WorkArea& kor = wa.area(korArea);
  // The old name, trimmed, is kept so a change can be noticed after the edit.
  const std::string oldName = core::trim(fieldText(kor, "NAZIV2"));
  v.declarePrivate("M_NAZIV2", kor.get("NAZIV2"));
  v.declarePrivate("M_ULICA", kor.get("ULICA"));
  v.declarePrivate("M_PBR", kor.get("PBR"));
  v.declarePrivate("M_MJESTO", kor.get("MJESTO"));
  // The logical field is edited as "D"/"N", like the Flag kind.
  v.declarePrivate("M_PO_NAPLATI", Value::character(kor.get("PO_NAPLATI").flag() ? "D" : "N"));
  v.declarePrivate("M_SIF_DJ", kor.get("SIF_DJ"));
  v.declarePrivate("M_OIB", setup->get("OIB"));
  v.declarePrivate("M_PDV_BROJ", setup->get("PDV_BROJ"));
  fm::Form f(c);
  f.add(5, 23, fm::bindVariable("M_NAZIV2"));
  f.add(6, 20, fm::bindVariable("M_ULICA"));
  f.add(7, 22, fm::bindVariable("M_PBR"));
  f.add(7, 37, fm::bindVariable("M_MJESTO"));
  f.add(9, 29, fm::bindVariable("M_PO_NAPLATI"), "!").valid([](const Value& x) { return isFlagText(x); });
  f.add(11, 11, fm::bindVariable("M_OIB"), "99999999999");
  f.add(12, 25, fm::bindVariable("M_SIF_DJ"));
  f.add(13, 23, fm::bindVariable("M_PDV_BROJ"));
  // Edited in SETUP directly.
  (void)wa.select(setup->number());
  // Bound straight to SETUP fields, so these edits land in the record during the run, unlike the
  // M_ copies written afterwards.
  f.add(16, 38, fm::bindField(*setup, "POR_UPR"), "@S38");
  f.add(17, 40, fm::bindField(*setup, "OBR_SAST"), "@S36");
  f.add(18, 30, fm::bindField(*setup, "KONTAKT"));
  f.add(21, 34, fm::bindField(*setup, "POR_ZAST"));
  bindF2();
  f.run({"KONF_KOR", __LINE__, ""});
  c.hotKeys().unbind(con::keys::kF2);

  // True only for "D" after trimming.
  const bool payment = core::trim(core::varText("M_PO_NAPLATI")) == "D";
  core::setVar("PONAPLATI", Value::logical(payment));
  (void)wa.select(setup->number());
  (void)setup->replace("OIB", core::var("M_OIB"));
  (void)setup->replace("PDV_BROJ", core::var("M_PDV_BROJ"));
  (void)wa.close(setup->number());
  (void)wa.select(korArea);
  // The KORISNIK fields are written only when the record lock succeeds; SETUP has already been
  // written and closed by then. PO_NAPLATI and OBRT both get the same flag.
  if (core::REC_LOCK()) {
    (void)kor.replace("SIF_DJ", core::var("M_SIF_DJ"));
    (void)kor.replace("NAZIV2", core::var("M_NAZIV2"));
    (void)kor.replace("MJESTO", core::var("M_MJESTO"));
    (void)kor.replace("PBR", core::var("M_PBR"));
    (void)kor.replace("ULICA", core::var("M_ULICA"));
    (void)kor.replace("PO_NAPLATI", Value::logical(payment));
    (void)kor.replace("OBRT", Value::logical(payment));
    (void)kor.commit();
    (void)kor.unlock();
  }
  closeAllTables();
  // Compares the trimmed names after every table is closed; the alert is the only effect.
  if (core::trim(core::varText("M_NAZIV2")) != oldName)
    con::alertBox(c, cp("PROMIJENJEN JE NAZIV KORISNIKA;; ZATVORITE PROGRAM I PONOVNO ;; GA POKRENITE!"));
}

// ---------------------------------------------------------------- value lists

void VALIDACIJA(std::string_view variable) {
  // Lists the VALIDACI rows whose NAZ_POLJA, trimmed and upper-cased, equals the variable's name.
  // The caller's selected area is restored on every path before anything is drawn.
  con::Console& c = con::console();
  tb::WorkAreas& wa = tb::workAreas();
  const int area = wa.selected();
  const std::string key = core::upper(core::trim(variable));
  // An open that fails leaves the caller's tables (SETUP with the edits) open.
  tb::WorkArea* t = core::openTable(serviceTable("DBFVAR", "VALIDACI", "S", 0));
  if (!t) {
    (void)wa.select(area);
    return;
  }
  struct Row {
    std::string name, option;
  };
  std::vector<Row> rows;
  bool copy = false;
  for (tb::Status s = t->goTop(); s.isOk() && !t->eof(); s = t->skip()) {
    if (t->isDeleted() || core::upper(core::trim(fieldText(*t, "NAZ_POLJA"))) != key) continue;
    // The first matching row's PRIJENOS decides for the whole list. When it is set, a chosen row's
    // OPCIJA is copied into the variable; otherwise the list is only shown.
    if (rows.empty()) copy = t->get("PRIJENOS").flag();
    rows.push_back({core::trim(fieldText(*t, "NAZ_OPCIJE")), core::trim(fieldText(*t, "OPCIJA"))});
  }
  (void)wa.close(t->number());
  (void)wa.select(area);
  // No rows for the variable means nothing is drawn.
  if (rows.empty()) return;

  // Both guards restore the screen area and the colours on return, so the form shows again as it
  // was.
  con::ScreenGuard guard(c);
  con::ColourGuard colours(c);
  c.setColour("W+/BG,N/W");
  c.clear(17, 2, 24, 77);
  c.box(17, 2, 24, 77, con::kFrameSingle);
  // The first column is padded or cut to 30 characters, then comes one space and the second
  // column, with the line padded or cut to 72.
  auto line = [](const std::string& a, const std::string& b) {
    std::string s = a;
    s.resize(30, ' ');
    s += " " + b;
    s.resize(72, ' ');
    return s;
  };
  c.say(17, 4, copy ? line("Opcija", "Vrijednost") : line("Vrijednost", "Opis"));
  if (!copy) c.say(24, 4, cp("Vrijednost upišite u polje..."));
  con::ListSource src;
  src.count = [&] { return int(rows.size()); };
  // The list numbers its items from 1.
  src.item = [&](int i) { return line(rows[std::size_t(i - 1)].name, rows[std::size_t(i - 1)].option); };
  con::ListResult r = con::listChoice(c, 18, 3, 23, 76, src, 1, {}, {"VALIDACIJA", __LINE__, std::string(variable)});
  // Nothing is copied when the list is only shown or the user leaves without a choice (0).
  if (!copy || r.chosen == 0) return;
  // The value takes the field's type and width.
  const Value current = core::var(variable);
  const std::string chosen = rows[std::size_t(r.chosen - 1)].option;
  // A number keeps the variable's width and decimals; atof turns text that is not a number into 0.
  // A text variable is padded or cut to its current length. Any other type takes the chosen text
  // as it is.
  if (current.isNumber()) {
    core::setVar(variable, Value::number(std::atof(chosen.c_str()), current.width(), current.decimals()));
  } else {
    std::string text = chosen;
    if (current.isText()) text.resize(current.text().size(), ' ');
    core::setVar(variable, Value::character(text));
  }
}

// ---------------------------------------------------------------- the menu

void SER_SET() {
  con::Console& c = con::console();
  const std::vector<con::MenuItem> items = con::columnMenu(
      14, 47,
      {cp("Općenite postavke"), cp("Postavke veleprodaje"), cp("Postavke maloprodaje"), cp("Postavke ispisa"),
       cp("Podaci o korisniku"), cp("Format naljepnica"), cp("Fiskalizacija-operateri"), cp("Fiskalizacija-sistem")},
      23);
  // Entries follow the menu's order, so choice k runs screens[k - 1].
  static void (*const screens[])() = {KONF_OPC, KONF_VEL, KONF_MAL, KONF_ISP, KONF_KOR, KONF_NALJ, KONF_PROD, KONF_FISK};
  int choice = 1;
  con::ScreenGuard outer(c);
  for (;;) {
    core::SM("KONF_MEN");
    const int k = con::menuChoose(c, items, choice, {"SER_SET", __LINE__, ""});
    // 0 leaves the menu.
    if (k == 0) break;
    // Remembered so the menu reopens on the item just used.
    choice = k;
    // Restores the menu screen after each settings screen returns.
    con::ScreenGuard guard(c);
    screens[k - 1]();
  }
  closeAllTables();
}

}  // namespace zolt::service
