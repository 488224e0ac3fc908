// reorg.cpp - the reorganisation (SER_REI).
#include "zolt/service/reorg.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "zolt/core/net.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/platform/console/alert.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/tables/errors.h"
#include "zolt/core/platform/tables/file.h"
#include "zolt/core/screens.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/core/util.h"
#include "zolt/service/common.h"

namespace zolt::service {

namespace con = platform::console;
namespace td = core::tabledefs;
namespace fs = std::filesystem;
using platform::Value;

namespace {

std::function<void(const std::string&, int)> g_hook;

void step(const std::string& table, int n) {
  if (g_hook) g_hook(table, n);
}

enum class Before {
  None,
  Pack,          // packed
  DropXxx,       // rows whose DOK is "XXX" deleted, packed
};

struct Entry {
  const char* table;
  Before before = Before::None;
  bool noLimit = false;  // opened exclusively without a time limit
};

// The catalogue, in the order the tables are reorganised.
const Entry kCatalogue[] = {
    {"A_ANLT"},   {"INVENTUR"}, {"PDV"},      {"PDVEU"},   {"POREZ"},    {"POREZ2"},
    {"STATIST", Before::DropXxx}, {"stat_pom"}, {"NIVEL"},  {"KALK_01"},  {"KALK_02"},
    {"KALK_01P"}, {"KALK_02P"}, {"KLK_IMNK"}, {"KAZG_02"}, {"KAZG_02P"}, {"KAZG_01"},
    {"KAZG_01P"}, {"kur", Before::Pack}, {"FAKTURE"}, {"FAKT_ARH"}, {"kir", Before::Pack},
    {"OTPREM"},   {"OTPIS"},    {"OTPR_ARH"}, {"OTPS_ARH"}, {"IZDAT"},    {"IZD_ARH"},
    {"PREDRAC"},  {"POVRAT"},   {"NARUD"},    {"malo"},    {"CEK"},      {"card"},
    {"card_rep"}, {"malo_p"},   {"pamti"},    {"mal_ulgl"}, {"grpr", Before::Pack}, {"malo_x"},
    {"maloprod"}, {"TRGOVAC"},  {"PODNOZ"},   {"STORNO", Before::None, true}, {"PRODAV"}, {"MED_SKL"},
    {"ZAGX"},     {"KIR_UPL"},  {"KUR_UPL"},
};

// A key field an older table may carry under another name.
struct KeyAlias {
  const char* table;
  const char* field;
  const char* old;
};
const KeyAlias kKeyAliases[] = {{"ZAGX", "ZID", "ZNID"}};

std::string folderVar(const std::string& kind) { return kind == "dbf2" ? "DBF2VAR" : "DBFVAR"; }

class Reorganisation {
 public:
  ReorgResult single(const td::TableDef& def, bool dropXxx) {
    closeAllTables();
    {
      QuietErrors quiet;
      quiet_ = &quiet;
      table(def, dropXxx ? Before::DropXxx : Before::None, false, {}, {});
      quiet_ = nullptr;
    }
    closeAllTables();
    return result_;
  }

  // The warehouse register and every stock-card table only.
  ReorgResult warehouses() {
    closeAllTables();
    {
      QuietErrors quiet;
      quiet_ = &quiet;
      registers("SKL_ID", "skl_", "SIF_PRO1", true);
      quiet_ = nullptr;
    }
    closeAllTables();
    return result_;
  }

  ReorgResult run() {
    closeAllTables();
    // A missing or damaged file is reported here, not by ending the program.
    QuietErrors quiet;
    quiet_ = &quiet;
    try {
      registers("ADR_ID", "adr_", "SIFRA1", false);
      registers("SKL_ID", "skl_", "SIF_PRO1", true);
      for (const Entry& e : kCatalogue) {
        std::optional<td::TableDef> def = td::find(e.table);
        if (!def) {
          missing(e.table);
          continue;
        }
        table(*def, e.before, e.noLimit, {}, {});
      }
    } catch (...) {
      quiet_ = nullptr;
      closeAllTables();
      throw;
    }
    quiet_ = nullptr;
    closeAllTables();
    return result_;
  }

 private:
  // A register and the numbered tables its rows name.
  void registers(const char* reg, const char* prefix, const char* codeField, bool recall) {
    std::optional<td::TableDef> def = td::find(reg);
    if (!def) {
      missing(reg);
      return;
    }
    struct Numbered {
      std::string number;
      std::string ntx[4];
    };
    std::vector<Numbered> rows;
    auto readRows = [&](tb::WorkArea& a) {
      for (tb::Status s = a.goTop(); s.isOk() && !a.eof(); s = a.skip()) {
        if (recall && a.isDeleted()) (void)a.recall();
        if (a.isDeleted()) continue;
        Numbered n;
        n.number = numberText(a.get("IME_DBF"));
        for (int i = 0; i < 4; ++i) n.ntx[i] = numberText(a.get("IME_NTX" + std::to_string(i + 1)));
        if (n.ntx[0].empty()) n.ntx[0] = n.number;
        rows.push_back(n);
      }
    };
    if (!table(*def, Before::None, false, readRows, {})) return;
    const std::string templ = std::string(prefix) + "#";
    for (const Numbered& n : rows) {
      if (n.number.empty() || n.number == "0") continue;
      std::optional<td::TableDef> d = td::find(prefix + n.number);
      if (!d) {
        missing(prefix + n.number);
        continue;
      }
      // Index file k carries the register's number IME_NTXk.
      std::optional<td::TableDef> t = templateDef(templ);
      if (t)
        for (std::size_t i = 0; i < d->indexes.size() && i < t->indexes.size() && i < 4; ++i) {
          std::string file = t->indexes[i].file;
          const auto hash = file.find('#');
          if (hash != std::string::npos) file.replace(hash, 1, n.ntx[i].empty() ? n.number : n.ntx[i]);
          d->indexes[i].file = file;
        }
      const std::string code = codeField;
      table(*d, Before::None, false, {}, code);
    }
  }

  static std::optional<td::TableDef> templateDef(const std::string& name) {
    for (const td::TableDef& d : td::all())
      if (core::upper(d.name) == core::upper(name)) return d;
    return std::nullopt;
  }

  static std::string numberText(const Value& v) {
    if (!v.isNumber()) return core::trim(v.text());
    return std::to_string(static_cast<long long>(v.num()));
  }

  void missing(const std::string& name) {
    result_.missing.push_back(name);
    con::Console& c = con::console();
    std::string line = cp(" Tablica ") + name + cp(" ne postoji ili je oštećena - preskačem ");
    line.resize(80, ' ');
    c.say(24, 0, line);
    c.flush();
  }

  void showTable(const std::string& name) {
    std::string t = name;
    t.resize(12, ' ');
    con::console().say(8, 22, t);
    con::console().flush();
  }

  // Reorganises one table: open exclusively, delete (blank codes, "XXX"
  // rows), pack when asked or when rows were deleted, build every index into
  // a temporary file, put the new index files in place, close. False when
  // the table was not reorganised.
  bool table(const td::TableDef& def, Before before, bool noLimit,
             const std::function<void(tb::WorkArea&)>& visit, const std::string& blankCode) {
    const std::string name = def.name;
    const std::string winPath = core::joinWin(core::varText(folderVar(def.folder)), name);
    const std::string file = core::tableFile(winPath);
    if (!fs::is_regular_file(file)) {
      missing(name);
      return false;
    }
    showTable(name);
    tb::WorkAreas& wa = tb::workAreas();
    (void)wa.select(0);
    quiet_->clear();
    if (!core::NET_USE(winPath, "E", noLimit ? 0 : 5)) {
      if (!quiet_->error().empty()) {
        missing(name);
      } else {
        result_.busy.push_back(name);
      }
      closeAllTables();
      return false;
    }
    tb::WorkArea& a = wa.current();
    step(name, 1);
    bool pack = before == Before::Pack;
    if (visit) visit(a);
    if (!blankCode.empty() || before == Before::DropXxx) {
      const int field = a.fieldIndex(blankCode.empty() ? "DOK" : blankCode);
      if (field >= 0) {
        Value v;
        for (tb::Status s = a.goTop(); s.isOk() && !a.eof(); s = a.skip()) {
          if (a.isDeleted()) {
            pack = true;
            continue;
          }
          if (!a.get(field, v).isOk()) continue;
          const std::string t = core::trim(v.text());
          if (blankCode.empty() ? t == "XXX" : t.empty()) {
            (void)a.remove();
            pack = true;
          }
        }
      }
      if (before == Before::DropXxx) pack = true;
    }
    (void)a.commit();
    step(name, 2);
    // A cut-off run finds its rows by number until it is finished: no pack then.
    if (pack && core::PostingJournal::cutOffRunWrote(a.table().path())) pack = false;
    if (pack && !a.pack().isOk()) {
      missing(name);
      closeAllTables();
      return false;
    }
    step(name, 3);
    // Every index into a temporary file first.
    const fs::path folder = fs::path(file).parent_path();
    std::vector<std::pair<std::string, std::string>> built;  // temporary, final
    for (const td::Index& ix : def.indexes) {
      const std::string final = core::indexFile(core::joinWin(core::varText(folderVar(def.folder)), ix.file));
      const std::string temp = final + ".new";
      tb::IndexOptions o;
      o.additive = true;
      if (!a.createIndex(temp, keyFor(name, ix.key, a), o).isOk()) {
        std::error_code ec;
        fs::remove(temp, ec);
        missing(name);
        for (const auto& b : built) fs::remove(b.first, ec);
        closeAllTables();
        return false;
      }
      built.emplace_back(temp, final);
    }
    step(name, 4);
    // The new index files take their names while the table is still held:
    // a station waiting to open it then finds only the new ones, never an
    // index file that is about to lose its name.
    (void)a.closeIndexes();
    bool placed = true;
    for (const auto& [temp, final] : built) placed = tb::renameFile(temp, final).isOk() && placed;
    step(name, 5);
    closeAllTables();
    if (!placed) {
      missing(name);
      return false;
    }
    result_.done.push_back(name);
    return true;
  }

  static std::string keyFor(const std::string& table, const std::string& key, tb::WorkArea& a) {
    for (const KeyAlias& k : kKeyAliases)
      if (core::upper(table) == k.table && core::upper(core::trim(key)) == k.field && a.fieldIndex(k.field) < 0 &&
          a.fieldIndex(k.old) >= 0)
        return k.old;
    return key;
  }

  ReorgResult result_;
  QuietErrors* quiet_ = nullptr;
};

}  // namespace

void setReorgStepHook(std::function<void(const std::string&, int)> hook) { g_hook = std::move(hook); }

ReorgResult reorganise() { return Reorganisation().run(); }

ReorgResult reorganiseWarehouses() { return Reorganisation().warehouses(); }

ReorgResult reorganiseTable(const td::TableDef& def, bool dropXxx) { return Reorganisation().single(def, dropXxx); }

namespace {

// A title and the names under it, in rows of at most 60 characters.
std::string tablesText(const std::string& title, const std::vector<std::string>& names) {
  if (names.empty()) return {};
  std::string text = title;
  std::string line;
  for (const std::string& m : names) {
    if (line.size() + m.size() + 2 > 60) {
      text += ";" + line;
      line.clear();
    }
    line += (line.empty() ? "" : ", ") + m;
  }
  if (!line.empty()) text += ";" + line;
  return text;
}

}  // namespace

void alertTables(const std::string& title, const std::vector<std::string>& names) {
  if (!names.empty()) con::alertBox(con::console(), tablesText(title, names));
}

void SER_REI() {
  ReorgResult r = reorganise();
  // One box: the tables skipped because another station had them, then the
  // missing or damaged ones.
  std::string text = tablesText(cp("Nisu reorganizirane (koristi ih druga radna stanica):;"), r.busy);
  const std::string missing = tablesText(cp("Nisu reorganizirane (ne postoje ili su oštećene):;"), r.missing);
  if (!text.empty() && !missing.empty()) text += ";";
  text += missing;
  if (!text.empty()) con::alertBox(con::console(), text);
  closeAllTables();
  core::ZVUK();
}

}  // namespace zolt::service
