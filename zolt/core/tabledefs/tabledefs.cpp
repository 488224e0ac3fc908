// tabledefs.cpp - parsing the .tbl sources and creating tables from them.
#include "zolt/core/tabledefs/tabledefs.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <sstream>

#include "zolt/core/platform/tables/workarea.h"

namespace zolt::core::tabledefs {

// The .tbl texts compiled in (generated from data/tables at build time).
struct EmbeddedSource {
  const char* name;
  const char* text;
};
extern const EmbeddedSource kEmbeddedSources[];
extern const std::size_t kEmbeddedSourceCount;

namespace {

// Only space, tab and CR count as blank. An all-blank or empty input gives an empty string,
// because b is then not before e.
std::string trim(std::string_view s) {
  auto notBlank = [](unsigned char c) { return c != ' ' && c != '\t' && c != '\r'; };
  auto b = std::find_if(s.begin(), s.end(), notBlank);
  auto e = std::find_if(s.rbegin(), s.rend(), notBlank).base();
  return b < e ? std::string(b, e) : std::string();
}

std::string upper(std::string s) {
  for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string lower(std::string s) {
  for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Splits on any whitespace by stream extraction. A line of blanks would give an empty vector, but
// callers skip such lines through isComment first.
std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// A final '\n' adds no empty last line, because the loop stops once start reaches the size. An
// empty line between two breaks is kept as "". One trailing CR per line is dropped.
std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string l(text.substr(start, end - start));
    if (!l.empty() && l.back() == '\r') l.pop_back();
    out.push_back(std::move(l));
    start = end + 1;
  }
  return out;
}

// Blank lines count as comments, so every later words() call sees at least one word.
bool isComment(const std::string& l) {
  std::string t = trim(l);
  return t.empty() || t[0] == '#';
}

// "\n" in a row value is a line break (memo texts).
std::string unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Only the pair backslash-n is rewritten, for example "a\nb" becomes "a", CR LF, "b". Any
    // other backslash, including a trailing one, stays as written.
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
      out += "\r\n";
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Error line numbers are i + 1 over the whole text, so they stay right when reading starts at
// `from`, the first ROW line that parse found.
std::optional<std::vector<TableSource::Row>> rowsFrom(const std::vector<std::string>& ls, std::size_t from,
                                                     std::string_view where, std::string& error) {
  std::vector<TableSource::Row> rows;
  for (std::size_t i = from; i < ls.size(); ++i) {
    if (isComment(ls[i])) continue;
    if (trim(ls[i]) == "ROW") {
      rows.emplace_back();
      continue;
    }
    auto eq = ls[i].find('=');
    // A value line before any ROW is an error, just as a line without '=' is.
    if (eq == std::string::npos || rows.empty()) {
      error = std::string(where) + ":" + std::to_string(i + 1) + ": expected ROW or FIELD = value";
      return std::nullopt;
    }
    // The value is everything after the first '=', with a single leading space dropped. "A = x=y"
    // gives the field A and the value "x=y". Further leading spaces are kept.
    std::string value = ls[i].substr(eq + 1);
    if (!value.empty() && value[0] == ' ') value.erase(0, 1);
    rows.back().emplace_back(upper(trim(ls[i].substr(0, eq))), unescape(value));
  }
  return rows;
}

bool isNumber(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// The search resumes after the inserted text, so every '#' is replaced exactly once. For example,
// "s_s1_#" with "12" gives "s_s1_12".
std::string replaceHash(std::string s, std::string_view n) {
  for (auto p = s.find('#'); p != std::string::npos; p = s.find('#', p + n.size())) s.replace(p, 1, n);
  return s;
}

}  // namespace

// Works on a copy. A definition whose names hold no '#' comes back unchanged.
TableDef TableDef::instance(std::string_view n) const {
  TableDef d = *this;
  d.name = replaceHash(d.name, n);
  for (auto& ix : d.indexes) ix.file = replaceHash(ix.file, n);
  return d;
}

std::optional<std::vector<TableSource::Row>> parseRows(std::string_view text, std::string_view where,
                                                      std::string& error) {
  return rowsFrom(lines(text), 0, where, error);
}

// Header lines are read until the first ROW line, and everything from there on is parsed as rows.
std::optional<TableSource> parse(std::string_view name, std::string_view text, std::string& error) {
  TableSource t;
  t.def.name = std::string(name);
  auto ls = lines(text);
  std::string file = std::string(name) + ".tbl";
  auto bad = [&](std::size_t i, const std::string& what) {
    error = file + ":" + std::to_string(i + 1) + ": " + what;
    return std::nullopt;
  };
  std::size_t i = 0;
  for (; i < ls.size(); ++i) {
    if (isComment(ls[i])) continue;
    auto w = words(ls[i]);
    // w[0] exists because blank lines were skipped as comments above.
    if (w[0] == "ROW") break;
    if (w[0] == "template" && w.size() == 2) {
      // This line only checks. It must repeat the name exactly (case-sensitive), and that name
      // must hold '#'. Being a template comes from the '#' in the name alone.
      if (w[1] != t.def.name || !t.def.isTemplate()) return bad(i, "template name must be the file name with '#'");
    } else if (w[0] == "folder" && w.size() == 2) {
      if (w[1] != "work" && w[1] != "mem" && w[1] != "dbf" && w[1] != "dbf2") return bad(i, "unknown folder kind");
      t.def.folder = w[1];
    } else if (w[0] == "field" && (w.size() == 4 || w.size() == 5)) {
      tb::FieldDef f;
      f.name = upper(w[1]);
      f.type = char(std::toupper(static_cast<unsigned char>(w[2][0])));
      if (!isNumber(w[3]) || (w.size() == 5 && !isNumber(w[4]))) return bad(i, "field width");
      f.length = std::stoi(w[3]);
      f.decimals = w.size() == 5 ? std::stoi(w[4]) : 0;
      t.def.fields.push_back(f);
    } else if (w[0] == "index" && w.size() >= 3) {
      // The key is the rest of the line after the file name, inner spaces kept. The file name is
      // searched for after the word "index", so "index x A" gives file "x" and key "A".
      auto at = ls[i].find(w[1], ls[i].find("index") + 5);
      t.def.indexes.push_back({w[1], trim(ls[i].substr(at + w[1].size()))});
    } else if (w[0] == "password" && w.size() == 5) {
      t.password = TableSource::Password{upper(w[1]), upper(w[2]), upper(w[3]), upper(w[4])};
    } else if (w[0] == "helprows" && w.size() == 1) {
      t.helpRows = true;
    } else if (w[0] == "worktable" && w.size() == 1) {
      t.def.work = true;
    } else {
      return bad(i, "unknown line");
    }
  }
  if (t.def.folder.empty()) return bad(0, "no folder line");
  if (t.def.fields.empty()) return bad(0, "no fields");
  // Validated on a copy, so whatever validateFields does to its argument never touches
  // t.def.fields.
  std::vector<tb::FieldDef> check = t.def.fields;
  if (tb::Status s = tb::validateFields(check); !s.isOk()) return bad(0, s.message());
  auto rows = rowsFrom(ls, i, file, error);
  if (!rows) return std::nullopt;
  t.rows = std::move(*rows);
  return t;
}

// Built once, on the first call, by a function-local static. The sort is case-insensitive, which
// is what find's scan order and the tests rely on.
const std::vector<TableDef>& all() {
  static const std::vector<TableDef> defs = [] {
    std::vector<TableDef> out;
    for (std::size_t i = 0; i < kEmbeddedSourceCount; ++i) {
      std::string error;
      auto t = parse(kEmbeddedSources[i].name, kEmbeddedSources[i].text, error);
      // The data generator parses the same texts at build time and stops on
      // any error, so a bad definition never reaches a built program.
      if (t) out.push_back(std::move(t->def));
    }
    std::sort(out.begin(), out.end(), [](const TableDef& a, const TableDef& b) { return lower(a.name) < lower(b.name); });
    return out;
  }();
  return defs;
}

// Case-insensitive. A template matches a name made of its head, then only digits, then its tail.
// "SKL_12" against "skl_#" gives head "skl_", an empty tail and n = "12", which yields
// instance("12"). "skl_" fails the length test, and "skl_id" fails the digit test, falling through
// to the plain table SKL_ID. The first match in sorted order wins.
std::optional<TableDef> find(std::string_view tableName) {
  std::string want = lower(std::string(tableName));
  for (const TableDef& d : all()) {
    std::string name = lower(d.name);
    if (!d.isTemplate()) {
      if (name == want) return d;
      continue;
    }
    auto hash = name.find('#');
    std::string head = name.substr(0, hash), tail = name.substr(hash + 1);
    if (want.size() > head.size() + tail.size() && want.compare(0, head.size(), head) == 0 &&
        want.compare(want.size() - tail.size(), tail.size(), tail) == 0) {
      std::string n = std::string(tableName.substr(head.size(), want.size() - head.size() - tail.size()));
      if (isNumber(n)) return d.instance(n);
    }
  }
  return std::nullopt;
}

namespace {

// The names (lower case) of every work table and of its index files, sorted.
const std::vector<std::string>& workFileNames() {
  // Templates are left out even when marked work. The list is sorted so isWorkTableFile can use a
  // binary search.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const TableDef& d : all()) {
      if (!d.work || d.isTemplate()) continue;
      out.push_back(lower(d.name));
      for (const Index& ix : d.indexes) out.push_back(lower(ix.file));
    }
    std::sort(out.begin(), out.end());
    return out;
  }();
  return names;
}

// Told to the file layer as the program starts (before any table is opened:
// every program that opens tables through the company layer links this).
[[maybe_unused]] const bool kWorkFilesTold = (tb::setWorkFileTest(&isWorkTableFile), true);

}  // namespace

// Only the last path part is matched, and the extension is compared case-insensitively.
// "/c/dbf2/POREZ2.DBF" is reduced to "porez2" and looked up; ".$pk" and an extensionless name give
// false.
bool isWorkTableFile(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t from = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder name, so the file has no extension.
  if (dot == std::string::npos || dot < from) return false;
  const std::string ext = lower(path.substr(dot));
  if (ext != ".dbf" && ext != ".dbt" && ext != ".ntx" && ext != ".ntj") return false;
  const std::vector<std::string>& names = workFileNames();
  return std::binary_search(names.begin(), names.end(), lower(path.substr(from, dot - from)));
}

// Every index file sits in the table's folder, named as its definition says with ".ntx" appended.
std::vector<std::filesystem::path> indexPaths(const TableDef& def, const std::filesystem::path& dbfPath) {
  std::vector<std::filesystem::path> out;
  for (const Index& ix : def.indexes) out.push_back(dbfPath.parent_path() / (ix.file + ".ntx"));
  return out;
}

namespace {

// Opens the table exclusively in a WorkAreas of its own. The first index actually built is created
// with additive false and later ones with true. With onlyMissing this may not be index 0. On an
// index failure the areas are closed and that failure is returned, not the close status.
tb::Status buildIndexes(const TableDef& def, const std::filesystem::path& dbfPath, bool onlyMissing) {
  if (def.isTemplate()) return {tb::Code::Invalid, def.name + ": a template, not a table"};
  tb::WorkAreas session;
  ZOLT_TRY(session.use(dbfPath.string(), {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false}));
  tb::WorkArea& a = session.current();
  auto paths = indexPaths(def, dbfPath);
  bool first = true;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (onlyMissing && std::filesystem::exists(paths[i])) continue;
    tb::Status s = a.createIndex(paths[i].string(), def.indexes[i].key,
                                 {.unique = false, .descending = false, .forExpression = {}, .additive = !first});
    if (!s.isOk()) {
      (void)session.closeAll();
      return s;
    }
    first = false;
  }
  return session.closeAll();
}

}  // namespace

// The table is created first, and its indexes are then built in a separate exclusive open by
// buildIndexes.
tb::Status create(const TableDef& def, const std::filesystem::path& dbfPath) {
  if (def.isTemplate()) return {tb::Code::Invalid, def.name + ": a template, not a table"};
  ZOLT_TRY(tb::DbfTable::create(dbfPath.string(), def.fields, false));
  // Without indexes there is nothing to build: no open for it.
  return def.indexes.empty() ? tb::Status::ok() : buildIndexes(def, dbfPath, false);
}

// Unlike create, the indexes are built in the caller's open, with additive set for every index
// after the first. On an index failure only this area is closed and the created files are left in
// place.
tb::Status createOpen(const TableDef& def, const std::filesystem::path& dbfPath, tb::WorkAreas& areas,
                      const std::string& alias) {
  if (def.isTemplate()) return {tb::Code::Invalid, def.name + ": a template, not a table"};
  ZOLT_TRY(tb::DbfTable::create(dbfPath.string(), def.fields, false));
  ZOLT_TRY(areas.use(dbfPath.string(),
                     {.alias = alias, .share = tb::lock::Share::Exclusive, .readOnly = false, .noSideFiles = true}));
  tb::WorkArea& a = areas.current();
  const auto paths = indexPaths(def, dbfPath);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const tb::Status s = a.createIndex(paths[i].string(), def.indexes[i].key,
                                       {.unique = false, .descending = false, .forExpression = {}, .additive = i > 0});
    if (!s.isOk()) {
      (void)a.close();
      return s;
    }
  }
  return tb::Status::ok();
}

tb::Status createMissingIndexes(const TableDef& def, const std::filesystem::path& dbfPath) {
  return buildIndexes(def, dbfPath, true);
}

}  // namespace zolt::core::tabledefs
