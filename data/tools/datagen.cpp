// datagen.cpp - builds the installation data set and the demo company from the
// readable sources under data/ (table layouts and rows, screen pictures,
// saved-variable texts, help texts). See data/README.md for the formats.
//
//   zolt-datagen <source dir> <installation out> <demo out> [min]
//   zolt-datagen --settings <settings text> <settings file>
//
// "min" makes password hashes at the lowest cost (for test data). Output
// folders are rebuilt from scratch; a folder is removed only when it carries
// the generator's marker file. The installation settings file (zolt.conf)
// is written from install.txt into the installation output; "--settings"
// writes one from an administrator's own text.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "zolt/core/password.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/core/platform/console/colour.h"
#include "zolt/core/platform/tables/dbf.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/text/codepage.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/mem_file.h"

namespace fs = std::filesystem;
namespace tb = zolt::platform::tables;
namespace mf = zolt::platform::memfile;
namespace td = zolt::core::tabledefs;
using zolt::platform::Value;

namespace {

// Name of the marker file that freshFolder writes into each output folder. Its presence is the
// only thing that lets a later run delete that folder.
constexpr const char* kMarker = ".zolt-generated";

// Every error in the generator becomes a std::runtime_error, so main can report it with one catch,
// print it and return 1.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

std::string trim(std::string s) {
  // Strips spaces, tabs and carriage returns but leaves other whitespace, so a stray CR left at
  // the end of a line is dropped as well.
  auto notBlank = [](unsigned char c) { return c != ' ' && c != '\t' && c != '\r'; };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), notBlank));
  s.erase(std::find_if(s.rbegin(), s.rend(), notBlank).base(), s.end());
  return s;
}

std::string upper(std::string s) {
  for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  // Splits on any whitespace, so several spaces between words count as one separator and an empty
  // line gives an empty vector.
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::vector<std::string> readLines(const fs::path& p) {
  // The file is opened in binary mode and a trailing '\r' is cut from each line, so CRLF and LF
  // sources give the same lines.
  std::ifstream in(p, std::ios::binary);
  if (!in) fail("cannot read " + p.string());
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  return lines;
}

bool isComment(const std::string& l) {
  std::string t = trim(l);
  // A line that is blank after trimming, or that starts with '#', is skipped by every parser that
  // calls this. This is also what lets those parsers read w[0] without checking for an empty word
  // list.
  return t.empty() || t[0] == '#';
}

// ---------------------------------------------------------------- tables

// Layouts and rows are parsed by the same code that compiles them into the
// programs (zolt/core/tabledefs), so both read one definition.
using Row = td::TableSource::Row;

std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) fail("cannot read " + p.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

td::TableSource parseTable(const fs::path& p) {
  std::string error;
  // The file stem becomes the table name given to the shared parser, and a parse error is reported
  // with the folder path in front of it.
  auto t = td::parse(p.stem().string(), readText(p), error);
  if (!t) fail(p.parent_path().string() + "/" + error);
  return *t;
}

std::vector<Row> parseRowsFile(const fs::path& p) {
  std::string error;
  auto rows = td::parseRows(readText(p), p.string(), error);
  if (!rows) fail(error);
  return *rows;
}

Value fieldValue(const tb::FieldDef& f, const std::string& text, const std::string& where) {
  switch (f.type) {
    case 'C':
      // Character and memo text is written in the source as UTF-8 and stored in code page 852, the
      // code page the tables use.
      return Value::character(zolt::platform::cp::utf8ToCp852(text));
    case 'M':
      return Value::memo(zolt::platform::cp::utf8ToCp852(text));
    case 'N':
      // An empty number field becomes 0. Non-numeric text makes std::stod throw, which main
      // catches and reports like any other error.
      return Value::number(text.empty() ? 0.0 : std::stod(text));
    case 'L': {
      std::string u = upper(trim(text));
      // The test ignores case and surrounding blanks, so "t", " Y " and ".T." all give true. Any
      // other text gives false.
      return Value::logical(u == "T" || u == "D" || u == "Y" || u == ".T.");
    }
    case 'D': {
      std::string d = trim(text);
      if (d.empty()) return Value::date(0);
      // A date is either blank, which gives the empty date 0, or exactly eight digits, split at
      // offsets 0, 4 and 6 into year, month and day.
      if (d.size() != 8) fail(where + ": date " + d + " is not YYYYMMDD");
      return Value::date(zolt::platform::dates::fromYmd(std::stoi(d.substr(0, 4)), std::stoi(d.substr(4, 2)),
                                                       std::stoi(d.substr(6, 2))));
    }
  }
  // This line is reached only for a field type other than C, M, N, L or D.
  fail(where + ": field type");
}

void check(const tb::Status& s, const std::string& what) {
  if (!s.isOk()) fail(what + ": " + s.message());
}

void writeTable(const td::TableSource& t, const std::vector<Row>& rows, const fs::path& folder) {
  fs::create_directories(folder);
  std::string path = (folder / (t.def.name + ".dbf")).string();
  check(tb::DbfTable::create(path, t.def.fields, true), path);
  tb::WorkAreas session;
  // The new table is opened exclusively in a session of its own, so rows and indexes are written
  // without sharing.
  check(session.use(path, {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false}), path);
  tb::WorkArea& a = session.current();
  for (const Row& row : rows) {
    // Each source row first appends a blank record, and then its named fields are filled in one by
    // one.
    check(a.appendBlank(), path);
    std::string password;
    for (const auto& [name, text] : row) {
      // @PASSWORD is not a field. Its text is kept aside until the rest of the row is written,
      // because the hash below reads the name, code and level back from the record.
      if (name == "@PASSWORD") {
        password = zolt::platform::cp::utf8ToCp852(text);
        continue;
      }
      if (name == "@DELETED") {  // the row is marked deleted, as one left for reorganisation
        if (text == "T") check(a.remove(), path);
        continue;
      }
      // A field name that the layout lacks stops the run with an error instead of being ignored.
      int fi = a.fieldIndex(name);
      if (fi < 0) fail(path + ": no field " + name);
      check(a.replace(fi, fieldValue(t.def.fields[std::size_t(fi)], text, path + " " + name)), path + " " + name);
    }
    // This runs after all of the row's fields are in place. The value stored in p.target is
    // computed from the record's name, code and level fields plus the kept password, and an empty
    // result counts as failure.
    if (t.password) {
      const auto& p = *t.password;
      auto text = [&](const std::string& f) {
        Value v = a.get(f);
        return v.text();
      };
      std::string level = trim(text(p.level));
      std::string code = text(p.code);
      std::string chk = zolt::core::SIF(text(p.name), code, password, level);
      if (chk.empty()) fail(path + ": password hash failed");
      check(a.replace(p.target, Value::character(chk)), path + " " + p.target);
    }
  }
  // Indexes are built after all rows are appended. The first one is created with additive false
  // and each later one with additive true.
  for (std::size_t i = 0; i < t.def.indexes.size(); ++i) {
    std::string ipath = (folder / (t.def.indexes[i].file + ".ntx")).string();
    check(a.createIndex(ipath, t.def.indexes[i].key, {.unique = false, .descending = false, .forExpression = {},
                                                  .additive = i > 0}),
          ipath);
  }
  check(session.closeAll(), path);
}

// ---------------------------------------------------------------- screens

struct ScreenSource {
  std::string name, folder;
  // The default region is the whole 80 by 25 screen, rows 0 to 24 and columns 0 to 79.
  int top = 0, left = 0, bottom = 24, right = 79;
  std::string image;  // char, attr per cell
};

ScreenSource parseScreen(const fs::path& p) {
  ScreenSource s;
  s.name = p.stem().string();
  auto lines = readLines(p);
  // Maps a one-character colour key used in the colour lines to the attribute byte parsed from its
  // colour pair.
  std::map<char, std::uint8_t> palette;
  std::vector<std::string> picture, colours;
  // The file is read in three parts: header lines first, then the picture, then the colour lines.
  enum { Header, Picture, Colours } part = Header;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    std::string where = p.string() + ":" + std::to_string(i + 1);
    if (part == Header) {
      if (isComment(l)) continue;
      auto w = words(l);
      if (w[0] == "folder" && w.size() == 2) {
        s.folder = w[1];
      } else if (w[0] == "region" && w.size() == 5) {
        // The region line gives top, left, bottom and right, in that order.
        s.top = std::stoi(w[1]), s.left = std::stoi(w[2]), s.bottom = std::stoi(w[3]), s.right = std::stoi(w[4]);
      } else if (w[0] == "colour" && w.size() == 3 && w[1].size() == 1) {
        auto a = zolt::platform::console::parseColourPair(w[2]);
        if (!a) fail(where + ": colour " + w[2]);
        palette[w[1][0]] = *a;
      } else if (w[0] == "picture") {
        part = Picture;
      } else {
        fail(where + ": unknown line");
      }
    } else if (part == Picture) {
      // The word "colours" ends the picture only once exactly as many picture lines as the region
      // has rows have been read. An earlier line reading "colours" stays part of the picture.
      if (int(picture.size()) == s.bottom - s.top + 1 && trim(l) == "colours") {
        part = Colours;
        continue;
      }
      picture.push_back(l);
    } else {
      colours.push_back(l);
    }
  }
  int height = s.bottom - s.top + 1, width = s.right - s.left + 1;
  if (s.folder.empty()) fail(p.string() + ": no folder line");
  if (int(picture.size()) != height) fail(p.string() + ": picture has " + std::to_string(picture.size()) + " lines, region needs " + std::to_string(height));
  // There may be fewer colour lines than picture lines. Rows without one take the default key '.'
  // in every cell.
  if (int(colours.size()) > height) fail(p.string() + ": more colour lines than picture lines");
  if (!palette.count('.')) fail(p.string() + ": no default colour '.'");
  for (int r = 0; r < height; ++r) {
    // A character code page 852 lacks would be drawn as '?': refused here.
    std::string row = zolt::platform::cp::utf8ToCp852(picture[std::size_t(r)], '\0');
    if (row.find('\0') != std::string::npos)
      fail(p.string() + ": picture line " + std::to_string(r + 1) + " has a character code page 852 lacks");
    if (int(row.size()) > width) fail(p.string() + ": picture line " + std::to_string(r + 1) + " wider than the region");
    // Short picture lines are padded with blanks up to the region's width.
    row.resize(std::size_t(width), ' ');
    std::string keys = r < int(colours.size()) ? colours[std::size_t(r)] : std::string();
    for (int c = 0; c < width; ++c) {
      char k = c < int(keys.size()) ? keys[std::size_t(c)] : '.';
      // A blank in a colour line means the same as '.', the default colour.
      if (k == ' ') k = '.';
      auto it = palette.find(k);
      if (it == palette.end()) fail(p.string() + ": colour key '" + std::string(1, k) + "' not defined");
      s.image += row[std::size_t(c)];
      // The image stores a character byte and then an attribute byte for each cell, row by row.
      // The full 80 by 25 region therefore gives 4000 bytes.
      s.image += char(it->second);
    }
  }
  return s;
}

void writeScreen(const ScreenSource& s, const fs::path& folder) {
  fs::create_directories(folder);
  // The screen is saved as the variable SLIKA holding the image, plus SLIKA1 to SLIKA4 holding
  // top, left, bottom and right as two-digit numbers.
  std::vector<mf::Variable> vars{
      {"SLIKA", Value::character(s.image)},     {"SLIKA1", Value::number(s.top, 2, 0)},
      {"SLIKA2", Value::number(s.left, 2, 0)},  {"SLIKA3", Value::number(s.bottom, 2, 0)},
      {"SLIKA4", Value::number(s.right, 2, 0)},
  };
  std::string error;
  if (!mf::write(folder / (s.name + ".mem"), vars, error)) fail(s.name + ": " + error);
}

// ------------------------------------------------- saved variables, help

struct VarFile {
  std::string file, folder;
  std::vector<mf::Variable> vars;
};

VarFile parseVars(const fs::path& p) {
  VarFile v;
  v.file = p.stem().string();
  for (const std::string& l : readLines(p)) {
    if (isComment(l)) continue;
    auto w = words(l);
    // "folder X" counts as the folder line only when the line has no '='. A variable whose name is
    // folder can therefore still be given.
    if (w[0] == "folder" && w.size() == 2 && l.find('=') == std::string::npos) {
      v.folder = w[1];
      continue;
    }
    auto eq = l.find('=');
    if (eq == std::string::npos) fail(p.string() + ": expected NAME = text");
    std::string value = l.substr(eq + 1);
    // Only one space after '=' is dropped. Any further leading blanks, and all trailing ones, stay
    // part of the value.
    if (!value.empty() && value[0] == ' ') value.erase(0, 1);
    // Variable names are trimmed and uppercased, and values are converted to code page 852.
    v.vars.push_back({upper(trim(l.substr(0, eq))), Value::character(zolt::platform::cp::utf8ToCp852(value))});
  }
  if (v.folder.empty()) fail(p.string() + ": no folder line");
  return v;
}

// help/<screen>.txt: "title: ..." on the first line, then the text.
std::vector<Row> helpRows(const fs::path& dir) {
  std::vector<fs::path> files;
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".txt") files.push_back(e.path());
  // The files are sorted so the help rows come out in the same order on every run, whatever order
  // the directory listing gives.
  std::sort(files.begin(), files.end());
  std::vector<Row> rows;
  for (const auto& f : files) {
    auto lines = readLines(f);
    // rfind with position 0 is a prefix test: the first line must begin with "title:".
    if (lines.empty() || lines[0].rfind("title:", 0) != 0) fail(f.string() + ": first line must be \"title: ...\"");
    std::string text;
    for (std::size_t i = 1; i < lines.size(); ++i) text += lines[i] + "\r\n";
    // The title after "title:" is trimmed. Every later line, including the last, ends with CRLF in
    // the help text.
    rows.push_back({{"F1_NAZIV", f.stem().string()}, {"F1_OPIS", trim(lines[0].substr(6))}, {"F1_HELP", text}});
  }
  return rows;
}

// ---------------------------------------------------------------- output

std::vector<fs::path> filesIn(const fs::path& dir, const std::string& ext) {
  std::vector<fs::path> out;
  // A missing source folder yields no files instead of an error.
  if (!fs::exists(dir)) return out;
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ext) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

void freshFolder(const fs::path& dir) {
  if (fs::exists(dir)) {
    // An existing folder without the marker is left untouched and the run stops. Only folders this
    // generator made are ever removed.
    if (!fs::exists(dir / kMarker)) fail(dir.string() + " exists and was not made by the generator; not replacing it");
    fs::remove_all(dir);
  }
  fs::create_directories(dir);
  // The marker is written into the new folder so the next run may replace it.
  std::ofstream(dir / kMarker) << "made by zolt-datagen; rebuilt at every build\n";
}

// A Windows-form relative folder ("JADRAN\DBF") under `base`.
fs::path under(const fs::path& base, std::string winFolder) {
  std::replace(winFolder.begin(), winFolder.end(), '\\', '/');
  // "." names the base folder itself. Backslashes become slashes so the path works on any
  // platform.
  return winFolder == "." ? base : base / winFolder;
}

struct Company {
  std::string name;
  // Keys are the table folders named in the layouts, such as dbf and dbf2, and values are the
  // folders relative to the demo output.
  std::map<std::string, std::string> folders;  // dbf, dbf2 -> Windows-form relative folder
};

// A till station of a demo company: a working folder of its own whose
// company table names the company's shared folders and the station's own
// folder (DBF2), with the company's station tables and these SETUP values.
struct Station {
  std::string name, company;
  // Each entry is a field name, uppercased, and its value as given on the station's line. COMPANY
  // is kept out of it.
  Row setup;  // FIELD = value given on the station's line
};

struct DemoSource {
  // Keys are work and mem. Tables and variables in these folders go to one shared place rather
  // than to each company.
  std::map<std::string, std::string> folders;  // work, mem
  std::vector<Company> companies;
  std::vector<Station> stations;
};

DemoSource parseDemo(const fs::path& p) {
  DemoSource d;
  for (const std::string& l : readLines(p)) {
    if (isComment(l)) continue;
    auto w = words(l);
    if (w[0] == "folder" && w.size() == 3) {
      d.folders[w[1]] = w[2];
    } else if (w[0] == "company" && w.size() >= 2) {
      // A company line is its name followed by key=value pairs, each mapping a layout folder to
      // the company's relative folder.
      Company c{w[1], {}};
      for (std::size_t i = 2; i < w.size(); ++i) {
        auto eq = w[i].find('=');
        if (eq == std::string::npos) fail(p.string() + ": company folder " + w[i]);
        c.folders[w[i].substr(0, eq)] = w[i].substr(eq + 1);
      }
      d.companies.push_back(c);
    } else if (w[0] == "station" && w.size() >= 3) {
      Station st{w[1], {}, {}};
      for (std::size_t i = 2; i < w.size(); ++i) {
        auto eq = w[i].find('=');
        if (eq == std::string::npos) fail(p.string() + ": station value " + w[i]);
        // Field names are uppercased and values are kept as written. The COMPANY pair picks the
        // company and every other pair becomes a SETUP value.
        const std::string name = upper(w[i].substr(0, eq)), value = w[i].substr(eq + 1);
        if (name == "COMPANY") st.company = value;
        else st.setup.push_back({name, value});
      }
      if (st.company.empty()) fail(p.string() + ": station " + st.name + " names no company");
      d.stations.push_back(st);
    } else {
      fail(p.string() + ": unknown line " + l);
    }
  }
  // Both folders are required because work and mem tables, screens and variables are looked up
  // with at() later.
  if (!d.folders.count("work") || !d.folders.count("mem")) fail(p.string() + ": folders work and mem are needed");
  return d;
}

struct Sources {
  // tables come from tables/, demoTables from demo/tables/. Only the first set goes into the
  // installation, while the demo gets both.
  std::vector<td::TableSource> tables, demoTables;
  std::vector<ScreenSource> screens;
  std::vector<VarFile> vars;
  std::vector<Row> help;
};

std::vector<Row> rowsFor(const td::TableSource& t, const Sources& src) {
  std::vector<Row> rows = t.rows;
  // Tables flagged for help rows get one row per help file after their own rows.
  if (t.helpRows) rows.insert(rows.end(), src.help.begin(), src.help.end());
  return rows;
}

void buildInstallation(const Sources& src, const fs::path& out) {
  freshFolder(out);
  for (const auto& t : src.tables)
    if (!t.def.isTemplate()) writeTable(t, rowsFor(t, src), out / t.def.folder);
  for (const auto& s : src.screens) writeScreen(s, out / s.folder);
  for (const auto& v : src.vars) {
    std::string error;
    fs::create_directories(out / v.folder);
    if (!mf::write(out / v.folder / (v.file + ".mem"), v.vars, error)) fail(v.file + ": " + error);
  }
}

// The numbers of a template's tables that have rows in `dir` ("skl_3.rows" -> "3").
std::vector<std::string> instancesIn(const td::TableSource& t, const fs::path& dir) {
  std::vector<std::string> out;
  const std::string& name = t.def.name;
  // The name is split around '#'. For a template named "skl_#", head is "skl_" and tail is empty,
  // so "skl_3.rows" yields "3".
  std::string head = name.substr(0, name.find('#')), tail = name.substr(name.find('#') + 1);
  for (const auto& p : filesIn(dir, ".rows")) {
    std::string stem = p.stem().string();
    // The stem must be longer than head and tail together, so the number has at least one
    // character.
    if (stem.size() <= head.size() + tail.size() || stem.compare(0, head.size(), head) != 0 ||
        stem.compare(stem.size() - tail.size(), tail.size(), tail) != 0)
      continue;
    std::string n = stem.substr(head.size(), stem.size() - head.size() - tail.size());
    // Only an all-digit middle counts. "skl_x.rows" is ignored.
    if (std::all_of(n.begin(), n.end(), [](unsigned char c) { return std::isdigit(c); })) out.push_back(n);
  }
  return out;
}

void buildDemo(const Sources& src, const fs::path& demoSrc, const fs::path& out) {
  DemoSource demo = parseDemo(demoSrc / "demo.txt");
  freshFolder(out);
  auto overlay = [&](const td::TableSource& t, const fs::path& dir) {
    fs::path rowsFile = dir / (t.def.name + ".rows");
    // A rows file in `dir` replaces the table's own rows entirely. Without one, the definition's
    // rows and any help rows are used.
    if (!fs::exists(rowsFile)) return rowsFor(t, src);
    return parseRowsFile(rowsFile);
  };
  // Templates become one table per rows file ("skl_1.rows"), of the company
  // or, when the company has none of that template, of every company.
  std::vector<td::TableSource> all;
  std::map<std::string, std::vector<td::TableSource>> ownInstances;  // company -> instances
  // Installation tables and demo-only tables go through the same split into plain tables, shared
  // instances and company instances.
  for (const auto& list : {&src.tables, &src.demoTables}) {
    for (const auto& t : *list) {
      if (!t.def.isTemplate()) {
        all.push_back(t);
        continue;
      }
      auto common = instancesIn(t, demoSrc / "common");
      for (const auto& n : common) {
        td::TableSource i = t;
        i.def = t.def.instance(n);
        // An instance has no rows of its own. It is filled later from its rows file through
        // overlay.
        i.rows.clear();
        all.push_back(i);
      }
      for (const auto& c : demo.companies) {
        for (const auto& n : instancesIn(t, demoSrc / c.name)) {
          // Numbers already found in common are skipped here, because those instances were added
          // to `all` and are written for every company.
          if (std::find(common.begin(), common.end(), n) != common.end()) continue;
          td::TableSource i = t;
          i.def = t.def.instance(n);
          i.rows.clear();
          ownInstances[c.name].push_back(i);
        }
      }
    }
  }
  auto writeFor = [&](const td::TableSource& t, const Company& c) {
    auto f = c.folders.find(t.def.folder);
    // Every company must map each folder used by a table it receives, or the run stops.
    if (f == c.folders.end()) fail("demo company " + c.name + " has no folder " + t.def.folder);
    // The company's own rows, else the rows all demo companies share.
    fs::path own = demoSrc / c.name;
    // A company's own rows file is preferred, then the one in common, then the table's own rows.
    std::vector<Row> rows =
        fs::exists(own / (t.def.name + ".rows")) ? overlay(t, own) : overlay(t, demoSrc / "common");
    writeTable(t, rows, under(out, f->second));
  };
  for (const td::TableSource& t : all) {
    if (t.def.folder == "work" || t.def.folder == "mem") {
      // work and mem tables are written once, into the demo's shared folder, from rows files at
      // the top of the demo source.
      writeTable(t, overlay(t, demoSrc), under(out, demo.folders.at(t.def.folder)));
      continue;
    }
    for (const auto& c : demo.companies) writeFor(t, c);
  }
  for (const auto& c : demo.companies)
    for (const td::TableSource& t : ownInstances[c.name]) writeFor(t, c);
  for (const Station& st : demo.stations) {
    auto c = std::find_if(demo.companies.begin(), demo.companies.end(), [&](const Company& x) { return x.name == st.company; });
    if (c == demo.companies.end()) fail("station " + st.name + ": no demo company " + st.company);
    const fs::path home = out / st.name;
    // Station folders sit one level below the output, so the company's relative folders are
    // reached through "..\".
    const std::string up = "..\\";
    for (const td::TableSource& t : all) {
      if (t.def.name == "KORISNIK") {
        // The company's row, its folders seen from the station's working folder.
        Row row;
        // The station's company row is the last row whose DBFVR equals the company's dbf folder.
        for (const Row& r : overlay(t, demoSrc)) {
          auto dbf = std::find_if(r.begin(), r.end(), [](const auto& f) { return f.first == "DBFVR"; });
          if (dbf != r.end() && dbf->second == c->folders.at("dbf")) row = r;
        }
        if (row.empty()) fail("station " + st.name + ": company table has no row of " + st.company);
        for (auto& [field, value] : row) {
          // DBF2VR points at the station's own DBF2 folder, while MEMVR, DBFVR and ADRVR are
          // prefixed. For example, "JADRAN\DBF" becomes "..\JADRAN\DBF".
          if (field == "DBF2VR") value = "DBF2";
          else if (field == "MEMVR" || field == "DBFVR" || field == "ADRVR") value = up + value;
        }
        writeTable(t, {row}, home);
      } else if (t.def.folder == "dbf2") {
        fs::path own = demoSrc / c->name;
        std::vector<Row> rows =
            fs::exists(own / (t.def.name + ".rows")) ? overlay(t, own) : overlay(t, demoSrc / "common");
        // Each SETUP value from the station line overwrites that field in every row, or is
        // appended when the row lacks that field.
        if (t.def.name == "SETUP")
          for (Row& r : rows)
            for (const auto& [field, value] : st.setup) {
              auto f = std::find_if(r.begin(), r.end(), [&](const auto& x) { return x.first == field; });
              if (f != r.end()) f->second = value;
              else r.push_back({field, value});
            }
        // Only tables from the dbf2 folder, plus KORISNIK above, are written for a station.
        writeTable(t, rows, home / "DBF2");
      }
    }
  }
  // A screen's folder must be one of the demo's named folders. Otherwise at() throws and the run
  // stops with the error.
  for (const auto& s : src.screens) writeScreen(s, under(out, demo.folders.at(s.folder)));
  for (const auto& v : src.vars) {
    std::vector<fs::path> targets;
    if (v.folder == "work" || v.folder == "mem") {
      targets.push_back(under(out, demo.folders.at(v.folder)));
    } else {
      // A company's own values, else the values all demo companies share.
      for (const auto& c : demo.companies) {
        const fs::path dir = under(out, c.folders.at(v.folder));
        fs::path own = demoSrc / c.name / (v.file + ".var"), common = demoSrc / "common" / (v.file + ".var");
        // Values come from the company's own .var file, else from the shared one in common, else
        // from the installation source.
        const fs::path* values = fs::exists(own) ? &own : fs::exists(common) ? &common : nullptr;
        std::string error;
        fs::create_directories(dir);
        const std::vector<mf::Variable> vars = values ? parseVars(*values).vars : v.vars;
        if (!mf::write(dir / (v.file + ".mem"), vars, error)) fail(v.file + ": " + error);
      }
    }
    // This loop writes only the work and mem targets. Per-company files were already written in
    // the loop above.
    for (const auto& dir : targets) {
      std::string error;
      fs::create_directories(dir);
      if (!mf::write(dir / (v.file + ".mem"), v.vars, error)) fail(v.file + ": " + error);
    }
  }
}

// Installation settings: "NAME = value" lines copied, "NAME = @HASH(secret)"
// stored as the salted hash of the secret (in the programs' code page, as
// the login compares what is typed).
void writeSettings(const fs::path& source, const fs::path& target) {
  std::string out = "# Installation settings, written by zolt-datagen from " + source.filename().string() + "\n";
  for (const std::string& l : readLines(source)) {
    if (isComment(l)) continue;
    auto eq = l.find('=');
    // A line without '=' gives an empty name and is refused, because a name is required.
    std::string name = trim(eq == std::string::npos ? std::string() : l.substr(0, eq));
    if (name.empty()) fail(source.string() + ": expected NAME = value in \"" + l + "\"");
    std::string value = trim(l.substr(eq + 1));
    if (value.rfind("@HASH(", 0) == 0) {
      // The value must end with ')' after the "@HASH(" prefix.
      if (value.size() < 7 || value.back() != ')') fail(source.string() + ": " + name + ": @HASH(...) not closed");
      // The prefix and closing parenthesis are cut off. For "@HASH(abc)", size 10, substr(6, 3)
      // gives "abc", which is then hashed in code page 852.
      value = zolt::core::password::hash(zolt::platform::cp::utf8ToCp852(value.substr(6, value.size() - 7)));
      if (value.empty()) fail(source.string() + ": " + name + ": hashing failed");
    }
    // Names are uppercased. Values are written trimmed, or as their hash.
    out += upper(name) + " = " + value + "\n";
  }
  // A target given without a folder is written to the current directory.
  fs::create_directories(target.parent_path().empty() ? fs::path(".") : target.parent_path());
  std::ofstream f(target, std::ios::binary | std::ios::trunc);
  // A failure to write or flush the file is reported as an error.
  if (!(f << out) || !(f.flush())) fail("cannot write " + target.string());
}

}  // namespace

int main(int argc, char** argv) {
  // The settings mode is checked before the usage test, because it takes exactly three arguments.
  if (argc == 4 && std::string(argv[1]) == "--settings") {
    try {
      writeSettings(argv[2], argv[3]);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "zolt-datagen: %s\n", e.what());
      return 1;
    }
    return 0;
  }
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: zolt-datagen <source dir> <installation out> <demo out> [min]\n"
                 "       zolt-datagen --settings <settings text> <settings file>\n");
    return 2;
  }
  try {
    fs::path src = argv[1];
    // "min" lowers the cost of every password hash made afterwards, both the table hashes and the
    // @HASH values.
    if (argc > 4 && std::string(argv[4]) == "min") zolt::core::password::setCost(zolt::core::password::Cost::Min);
    // Table errors reported through the handler are turned into exceptions, so they end the run
    // like every other failure.
    tb::setRuntimeErrorHandler([](const tb::Status& s) { fail(s.message()); });
    Sources s;
    for (const auto& p : filesIn(src / "tables", ".tbl")) s.tables.push_back(parseTable(p));
    for (const auto& p : filesIn(src / "demo" / "tables", ".tbl")) s.demoTables.push_back(parseTable(p));
    for (const auto& p : filesIn(src / "screens", ".scr")) s.screens.push_back(parseScreen(p));
    for (const auto& p : filesIn(src / "vars", ".var")) s.vars.push_back(parseVars(p));
    s.help = helpRows(src / "help");
    // The installation folder is rebuilt first so that zolt.conf, written next, is not removed by
    // freshFolder.
    buildInstallation(s, argv[2]);
    writeSettings(src / "install.txt", fs::path(argv[2]) / "zolt.conf");
    // The demo is built last from the same parsed sources, with its own marker-guarded folder.
    buildDemo(s, src / "demo", argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zolt-datagen: %s\n", e.what());
    return 1;
  }
  return 0;
}
