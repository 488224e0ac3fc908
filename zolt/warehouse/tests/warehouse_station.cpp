// warehouse_station.cpp - a second station of the warehouse tests: a real
// process on the company folder with a station folder of its own. Each
// command prints a line when it has what it asked for, so the test knows
// when to act, and holds it for the given milliseconds.
//
//   warehouse_station <work folder> <station folder> <command> <args...>
//
// Commands (table `kCommands`; a new one is a function and a row):
//   select <n> <field> <op> <value>  adds the cards of stock table skl_<n>
//                                    meeting the condition to the selection
//                                    (SELECT2); prints "SELECTED <changed>"
//   journal <ms>                     holds the journal STATIST exclusively;
//                                    prints "HELD", then "FREE"
//   card <n> <code> <ms>             locks a card of skl_<n>; prints "LOCKED",
//                                    then "FREE"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "zolt/core/company_tables.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/util.h"
#include "zolt/partners/selection.h"
#include "zolt/partners/tests/station_setup.h"
#include "zolt/warehouse/posting_steps.h"
#include "zolt/warehouse/support.h"

namespace tb = zolt::platform::tables;
namespace partners = zolt::partners;
using zolt::platform::Value;

namespace {

using Args = std::vector<std::string>;

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void holdFor(const std::string& ms) { std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(ms.c_str()))); }

tb::WorkArea* cards(const std::string& n) {
  const std::string table = "skl_" + n;
  return zolt::warehouse::openStockCards(table) ? zolt::core::areaOf(table) : nullptr;
}

int select(const Args& a) {
  static const std::pair<std::string_view, partners::SelOp> ops[] = {
      {"=", partners::SelOp::Equal},    {"!=", partners::SelOp::NotEqual},    {">", partners::SelOp::Greater},
      {"<", partners::SelOp::Less},     {">=", partners::SelOp::GreaterEqual}, {"<=", partners::SelOp::LessEqual}};
  tb::WorkArea* area = cards(a[0]);
  if (!area) return 1;
  partners::Condition c;
  c.field = a[1];
  for (const auto& [text, op] : ops)
    if (text == a[2]) c.op = op;
  const int f = area->fieldIndex(c.field);
  if (f < 0) return 2;
  const char kind = area->table().fields()[std::size_t(f)].type;
  c.value = kind == 'N' ? Value::number(std::atof(a[3].c_str())) : Value::character(a[3]);
  const partners::SelResult r = partners::applyCondition(*area, "SELECT2", c, partners::SelMode::Add);
  say("SELECTED " + std::to_string(r.changed));
  return r.interrupted ? 3 : 0;
}

int journal(const Args& a) {
  if (!zolt::core::ensureOpen(zolt::warehouse::journalTable(), true)) return 1;
  say("HELD");
  holdFor(a[0]);
  zolt::core::closeTable(zolt::warehouse::journalTable().alias());
  say("FREE");
  return 0;
}

int card(const Args& a) {
  tb::WorkArea* area = cards(a[0]);
  if (!area || !zolt::warehouse::seekCode(*area, a[1]) || !area->lockRecord().isOk()) return 1;
  say("LOCKED");
  holdFor(a[2]);
  (void)area->unlock();
  say("FREE");
  return 0;
}

struct Command {
  const char* name;
  std::size_t args;
  int (*run)(const Args&);
};
const Command kCommands[] = {
    {"select", 4, select},
    {"journal", 1, journal},
    {"card", 3, card},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4) {
    const Args args(argv + 4, argv + argc);
    for (const Command& c : kCommands) {
      if (std::string_view(argv[3]) != c.name || args.size() != c.args) continue;
      zolt::partners::testing::StationConsole console;
      zolt::partners::testing::setUpStation(argv[1], argv[2]);
      return c.run(args);
    }
  }
  std::fprintf(stderr, "usage: warehouse_station <work folder> <station folder> <command> <args...>\n");
  for (const Command& c : kCommands) std::fprintf(stderr, "  %s (%zu arguments)\n", c.name, c.args);
  return 2;
}
