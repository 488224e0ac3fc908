// terminal_import.cpp - the terminal's counts: checked whole, applied under
// one lock of the count table, the file kept under a dated name.
#include "zolt/warehouse_documents/terminal_import.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "zolt/core/net.h"
#include "zolt/core/output/report.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/posting_steps.h"
#include "zolt/core/screens.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/core/util.h"
#include "zolt/warehouse/posting_steps.h"
#include "zolt/warehouse_documents/stocktaking.h"

namespace zolt::warehouse {

namespace tb = platform::tables;
namespace con = platform::console;
namespace fs = std::filesystem;
using core::t852;
using core::trim;
using platform::Value;

namespace {

bool isControl(unsigned char ch) { return ch < 0x20 || ch == 0x7F; }

std::string shownText(std::string_view line) {
  std::string out(line.substr(0, 40));
  for (char& ch : out)
    if (isControl(static_cast<unsigned char>(ch))) ch = '?';
  return out;
}

// Digits with at most one ".", at least one digit, at most 10 characters.
bool plainQuantity(std::string_view q) {
  if (q.empty() || q.size() > 10) return false;
  int dots = 0, digits = 0;
  for (char ch : q) {
    if (ch == '.') ++dots;
    else if (ch >= '0' && ch <= '9') ++digits;
    else return false;
  }
  return dots <= 1 && digits > 0;
}

// The decimals a quantity shows, trailing zeros left out ("1.230" has 2).
int decimalsOf(std::string_view q) {
  const std::size_t dot = q.find('.');
  if (dot == std::string_view::npos) return 0;
  const std::size_t last = q.find_last_not_of('0');
  return last > dot ? int(last - dot) : 0;
}

// The decimals the count field N_KOLIC keeps.
int countDecimals() {
  if (const std::optional<core::tabledefs::TableDef> def = core::tabledefs::find("INVENT"))
    for (const tb::FieldDef& f : def->fields)
      if (core::upper(f.name) == "N_KOLIC") return f.decimals;
  return 2;
}

TerminalFile damaged(std::size_t line, std::string_view text) {
  TerminalFile f;
  f.state = TerminalFile::State::Damaged;
  f.badLine = line;
  f.shown = shownText(text);
  return f;
}

}  // namespace

TerminalFile parseTerminalText(std::string_view text) {
  TerminalFile f;
  std::size_t number = 0;
  for (std::size_t from = 0; from < text.size();) {
    ++number;
    std::size_t end = text.find('\n', from);
    std::string_view line = text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
    from = end == std::string_view::npos ? text.size() : end + 1;
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    for (char ch : line)
      if (isControl(static_cast<unsigned char>(ch))) return damaged(number, line);
    // A blank line counts nothing; a count without a code is an unknown code.
    if (trim(line).empty()) continue;
    const std::size_t semi = line.find(';');
    const std::string code = trim(line.substr(0, semi));
    if (semi == std::string_view::npos) return damaged(number, line);
    const std::string quantity = trim(line.substr(semi + 1));
    if (!plainQuantity(quantity)) return damaged(number, line);
    if (const int places = countDecimals(); decimalsOf(quantity) > places) {
      TerminalFile bad = damaged(number, line);
      bad.reason = t852("Količina ima više od ") + std::to_string(places) + t852(" decimale !");
      return bad;
    }
    const double q = std::strtod(quantity.c_str(), nullptr);
    if (const core::AmountCheck big = core::tooLarge("INVENT", "N_KOLIC", q)) {
      TerminalFile bad = damaged(number, line);
      bad.reason = core::quantityTooLargeMessage("", *big);
      return bad;
    }
    f.counts.push_back({code, q, number, shownText(line)});
  }
  if (f.counts.empty()) f.state = TerminalFile::State::Empty;
  return f;
}

TerminalFile readTerminalFile(const fs::path& file) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) {
    TerminalFile f;
    f.state = TerminalFile::State::Missing;
    return f;
  }
  // A directory, a pipe or a device is never read; nor a file beyond the limit.
  if (!S_ISREG(st.st_mode) || std::uintmax_t(st.st_size) > kTerminalFileLimit) return damaged(0, {});
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  if (!in || !(text << in.rdbuf())) {
    // An empty file reads nothing and is good; any other failure is refused.
    if (in && st.st_size == 0) return parseTerminalText({});
    return damaged(0, {});
  }
  if (text.str().size() > kTerminalFileLimit) return damaged(0, {});
  return parseTerminalText(text.str());
}

fs::path terminalFilePath() { return platform::os::mapPathForOpen("C:\\ZOLT_INV\\INV_DOWN.TXT"); }

fs::path terminalArchivePath(const fs::path& file) {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  // The date is the session's (tests fix it), the time the clock's.
  char name[64];
  std::snprintf(name, sizeof name, "INV_DOWN_%s_%02d%02d%02d.TXT", platform::dates::dtos(platform::dates::today()).c_str(),
                t.tm_hour, t.tm_min, t.tm_sec);
  fs::path target = file.parent_path() / name;
  // Two imports within one second keep both files.
  for (int n = 2; fs::exists(target) && n < 100; ++n)
    target = file.parent_path() / (std::string(name, std::strlen(name) - 4) + "_" + std::to_string(n) + ".TXT");
  return target;
}

namespace {

// The count row a line without one appends: code, name, stock, the card's
// prices and deposit as every count form takes them, the line's quantity.
core::RowFields newCountRow(const Warehouse& w, tb::WorkArea& card, const TerminalCount& c) {
  const CountValues v = countValues(w, card);
  return {{"SIF_PRO1", card.get("SIF_PRO1")},          {"NAZIV1", card.get("NAZIV1")},
          {"S_KOLIC", card.get("SKL_KOL")},            {"N_KOLIC", Value::number(c.quantity)},
          {"CIJENA", Value::number(v.price)},          {"AMBALAZA", Value::number(v.deposit)},
          {"POREZ", Value::number(v.vat)}};
}

// Only a code of a card's width is looked up: an empty one or a longer one
// is an unknown code.
bool countable(const TerminalCount& c) { return !c.code.empty() && c.code.size() <= 15; }

// The file's lines as the import will apply them, against the count table
// and the cards: the file refused at the first line whose count row's
// running count, or whose new row, a field cannot hold.
std::optional<TerminalFile> checkAgainstTables(const TerminalFile& f, const Warehouse& w, tb::WorkArea& counts,
                                               tb::WorkArea& card) {
  std::map<std::string, double> running;  // by code: the count row's N_KOLIC after the line
  for (const TerminalCount& c : f.counts) {
    if (!countable(c)) continue;
    const bool hasRow = seekCode(counts, c.code) && !counts.isDeleted();
    auto it = running.find(c.code);
    if (it == running.end()) {
      if (hasRow) {
        it = running.emplace(c.code, counts.get("N_KOLIC").num()).first;
      } else {
        if (!seekCode(card, c.code) || card.isDeleted()) continue;
        if (const core::AmountCheck big = core::tooLarge(counts, newCountRow(w, card, c))) {
          TerminalFile bad = f;
          bad.state = TerminalFile::State::Damaged;
          bad.badLine = c.line;
          bad.shown = c.shown;
          bad.reason = t852("Vrijednost za ") + big->field + t852(" je prevelika !");
          bad.counts.clear();
          return bad;
        }
        running.emplace(c.code, c.quantity);
        continue;
      }
    }
    it->second = money::round2(it->second + c.quantity);
    if (const core::AmountCheck big = core::tooLarge(counts, "N_KOLIC", it->second)) {
      TerminalFile bad = f;
      bad.state = TerminalFile::State::Damaged;
      bad.badLine = c.line;
      bad.shown = c.shown;
      bad.reason = t852("Zbroj s prethodnim količinama te šifre:\n") + core::quantityTooLargeMessage("", *big);
      bad.counts.clear();
      return bad;
    }
  }
  return std::nullopt;
}

}  // namespace

TerminalImport importTerminalFile(const fs::path& file) {
  TerminalImport r;
  r.file = readTerminalFile(file);
  if (r.file.state == TerminalFile::State::Missing) {
    r.result = TerminalImport::Result::Missing;
    return r;
  }
  if (r.file.state == TerminalFile::State::Damaged) {
    r.result = TerminalImport::Result::Damaged;
    return r;
  }
  if (r.file.state == TerminalFile::State::Empty) {
    r.result = TerminalImport::Result::Empty;
    return r;
  }
  AreaGuard keep;
  const std::optional<Warehouse> w = activeWarehouse();
  r.result = TerminalImport::Result::NoTable;
  if (!w || !openCountTable(false, core::openWait())) return r;
  struct CloseCounts {
    ~CloseCounts() { core::closeTable("INVENT"); }
  } closeCounts;
  const core::CompanyTable cards = cardTable(*w);
  const bool cardsOpen = core::areaOf(cards.alias()) != nullptr;
  if (!cardsOpen && !core::ensureOpen(cards, false, core::openWait())) return r;
  struct CloseCards {
    std::string alias;
    ~CloseCards() {
      if (!alias.empty()) core::closeTable(alias);
    }
  } closeCards{cardsOpen ? std::string() : cards.alias()};
  tb::WorkArea& counts = *core::areaOf("INVENT");
  tb::WorkArea& card = *core::areaOf(cards.alias());
  (void)tb::workAreas().select(counts.number());
  if (!core::FIL_LOCK()) {
    r.result = TerminalImport::Result::GivenUp;
    return r;
  }
  // Every line against the tables before anything changes: a count row's
  // running count, a new row's values.
  if (std::optional<TerminalFile> bad = checkAgainstTables(r.file, *w, counts, card)) {
    (void)counts.unlock();
    r.file = std::move(*bad);
    r.result = TerminalImport::Result::Damaged;
    return r;
  }
  // The file leaves its name before the first count, so it is never counted twice.
  r.movedTo = terminalArchivePath(file);
  std::error_code ec;
  fs::rename(file, r.movedTo, ec);
  if (ec) {
    (void)counts.unlock();
    r.movedTo.clear();
    r.result = TerminalImport::Result::NotMoved;
    return r;
  }
  r.result = TerminalImport::Result::Done;
  for (const TerminalCount& c : r.file.counts) {
    if (!countable(c)) {
      r.unknown.push_back(c);
      continue;
    }
    // Only the full code: a shorter one never counts for a card it begins.
    if (seekCode(counts, c.code) && !counts.isDeleted()) {
      if (!counts.replace("N_KOLIC", Value::number(money::round2(counts.get("N_KOLIC").num() + c.quantity))).isOk() ||
          !counts.writeBuffer().isOk()) {
        r.result = TerminalImport::Result::NotWritten;
        r.stoppedAt = c.line;
        break;
      }
      continue;
    }
    if (!seekCode(card, c.code) || card.isDeleted()) {
      r.unknown.push_back(c);
      continue;
    }
    if (!counts.appendBlank().isOk()) {
      r.result = TerminalImport::Result::NotWritten;
      r.stoppedAt = c.line;
      break;
    }
    if (!core::putRow(counts, newCountRow(*w, card, c)) || !counts.writeBuffer().isOk()) {
      // Nothing of the line stays: the new row blank and marked deleted.
      for (const auto& [name, v] : newCountRow(*w, card, c)) (void)counts.replace(name, Value());
      (void)counts.remove();
      r.result = TerminalImport::Result::NotWritten;
      r.stoppedAt = c.line;
      break;
    }
  }
  if (!counts.commit().isOk() && r.result == TerminalImport::Result::Done) {
    r.result = TerminalImport::Result::NotWritten;
    r.stoppedAt = r.file.counts.empty() ? 0 : r.file.counts.front().line;
  }
  (void)counts.unlock();
  return r;
}

namespace {

// A framed message in the middle of the screen until a key.
void alertLines(const std::vector<std::string>& lines) {
  con::Console& c = con::console();
  const std::string saved = c.screen().save(8, 10, 8 + int(lines.size()) + 1, 69);
  const std::string colour = "W+/R";
  c.say(8, 10, "\xC9" + std::string(58, '\xCD') + "\xBB", colour);
  int row = 9;
  for (const std::string& l : lines) {
    std::string text = l.substr(0, 56);
    const std::size_t pad = (56 - text.size()) / 2;
    text = std::string(pad, ' ') + text;
    text.resize(56, ' ');
    c.say(row++, 10, "\xBA " + text + " \xBA", colour);
  }
  c.say(row, 10, "\xC8" + std::string(58, '\xCD') + "\xBC", colour);
  core::ZVUK_UPOZ();
  c.keyboard().wait(std::nullopt);
  c.screen().restore(8, 10, 8 + int(lines.size()) + 1, 69, saved);
}

// A refusal's reason under the line it names, one alert line per "\n".
void addReason(std::vector<std::string>& lines, const std::string& reason) {
  for (std::size_t from = 0; from < reason.size();) {
    const std::size_t end = std::min(reason.find('\n', from), reason.size());
    lines.push_back(reason.substr(from, end - from));
    from = end + 1;
  }
}

void centred(int row, std::string_view text) {
  con::Console& c = con::console();
  c.clear(row, 0, row, 79);
  c.say(row, int((80 - text.size()) / 2), text, "W+/N");
}

}  // namespace

void INV_TERM() {
  con::Console& c = con::console();
  core::SM("KAL_STRV");
  c.clear(23, 1, 23, 78);
  c.say(23, 9, t852("ŽELITE LI POKRENUTI PRIJENOS PODATAKA IZ TERMINALA?"), "W+/N");
  if (!con::askYesNo(c, {.row = 23, .yesCol = 64, .noCol = 68, .yesProposed = false, .yes = "DA", .no = "NE"},
                     {"INV_TERM", __LINE__, ""})
           .value_or(false))
    return;
  if (!finishCutOffTakeOver()) return;
  const fs::path file = terminalFilePath();
  TerminalImport r;
  r.file = readTerminalFile(file);
  if (r.file.state == TerminalFile::State::Missing) {
    alertLines({"NIJE PRONA\\ENA DATOTEKA IZ TERMINALA"});
    return;
  }
  if (r.file.state == TerminalFile::State::Damaged) {
    std::vector<std::string> lines = {"DATOTEKA IZ TERMINALA NIJE ISPRAVNA"};
    if (r.file.badLine == 0) lines.push_back(t852("Datoteka nije obična datoteka do 16 MB ili se ne može čitati."));
    else {
      lines.push_back("Redak " + std::to_string(r.file.badLine) + ":");
      lines.push_back(r.file.shown);
    }
    addReason(lines, r.file.reason);
    lines.push_back(t852("Ništa nije preneseno."));
    alertLines(lines);
    return;
  }
  if (r.file.state == TerminalFile::State::Empty) {
    alertLines({"DATOTEKA IZ TERMINALA JE PRAZNA", t852("Ništa nije preneseno.")});
    return;
  }
  centred(22, "");
  centred(23, "  PRIJENOS U TIJEKU...  ");
  centred(24, "");
  r = importTerminalFile(file);
  switch (r.result) {
    case TerminalImport::Result::Done:
      break;
    case TerminalImport::Result::Damaged: {
      // A line the tables cannot take: nothing changed, the file in place.
      std::vector<std::string> lines = {"DATOTEKA IZ TERMINALA NIJE ISPRAVNA",
                                        "Redak " + std::to_string(r.file.badLine) + ":", r.file.shown};
      addReason(lines, r.file.reason);
      lines.push_back(t852("Ništa nije preneseno."));
      alertLines(lines);
      return;
    }
    case TerminalImport::Result::Empty:
      alertLines({"DATOTEKA IZ TERMINALA JE PRAZNA", t852("Ništa nije preneseno.")});
      return;
    case TerminalImport::Result::NotWritten:
      alertLines({t852("PRIJENOS JE PREKINUT U RETKU ") + std::to_string(r.stoppedAt),
                  t852("Tablica INVENT nije primila zapis."),
                  t852("Retci prije njega su preneseni; datoteka je spremljena kao"), r.movedTo.filename().string()});
      return;
    case TerminalImport::Result::GivenUp:
      return;
    case TerminalImport::Result::NotMoved:
      message24(t852("Datoteka iz terminala se ne može premjestiti - ništa nije preneseno ! (tipka)"));
      return;
    default:
      message24(t852("Tablica INVENT nije dostupna - ništa nije preneseno ! (tipka)"));
      return;
  }
  if (!r.unknown.empty()) {
    if (!core::PRIPREMA()) return;
    c.lineOut("PRILIKOM PRIJENOSA PODATAKA NEKI OD SKENIRANIH PROIZVODA");
    c.lineOut(t852("NISU PO ŠIFRI PRONAĐENI U SKLADIŠTU"));
    c.lineOut("");
    c.lineOut("");
    c.lineOut(t852("U SKLADIŠTU NEMA PROIZVODA S   OVOM  ŠIFROM  I  KOLIČINOM"));
    c.lineOut("_________________________________________________________");
    for (const TerminalCount& u : r.unknown) {
      char qty[32];
      std::snprintf(qty, sizeof qty, "%.2f", u.quantity);
      c.lineOut(std::string(31, ' ') + u.code + std::string(4, ' ') + qty);
    }
    core::POZOR();
    return;
  }
  centred(22, "");
  centred(23, t852("  PRIJENOS ISPRAVAN I ZAVRŠEN!  "));
  centred(24, "");
  c.keyboard().waitSeconds(4);
}

}  // namespace zolt::warehouse
