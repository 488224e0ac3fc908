// net.cpp - NET_USE, NET_USE2, REC_LOCK, ADD_REC, FIL_LOCK, PISAC_SPOJ.
#include "zolt/core/net.h"

#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "zolt/core/operator_change.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/tables/errors.h"
#include "zolt/core/platform/tables/lock.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"

namespace zolt::core {

namespace con = platform::console;
namespace tb = platform::tables;

namespace {

constexpr double kStep = 0.5;
int g_runDepth = 0;

std::function<bool()> g_printerReady;

// "NAME line" of a calling function, for the failure line.
std::string callerText(const CallerSite& loc) {
  std::string f = loc.function;
  auto paren = f.find('(');
  if (paren != std::string::npos) f.resize(paren);
  auto sep = f.find_last_of(": ");
  if (sep != std::string::npos) f = f.substr(sep + 1);
  return upper(f) + " " + std::to_string(loc.line);
}

// Pieces of a line in the normal colour or highlighted, from row 24, column 0;
// a line wider than the row starts on row 23 instead (both blanked). A piece
// that would cross the edge of row 23 goes on row 24 (whole when it fits a
// row); what row 24 cannot hold is left out.
void sayFlowing(const std::vector<std::pair<std::string, bool>>& pieces) {
  con::Console& c = con::console();
  std::size_t total = 0;
  for (const auto& p : pieces) total += p.first.size();
  int row = total > std::size_t(con::kScreenCols) ? 23 : 24, col = 0;
  for (int r = row; r <= 24; ++r) clearRow(r);
  for (const auto& [text, highlighted] : pieces) {
    if (highlighted) ISTAKNUTO();
    else NORMAL();
    std::string_view rest = text;
    while (!rest.empty()) {
      int room = con::kScreenCols - col;
      if (row < 24 && (room == 0 || (int(rest.size()) > room && int(rest.size()) <= con::kScreenCols))) {
        ++row;
        col = 0;
        room = con::kScreenCols;
      }
      if (room == 0) return;
      const std::string_view part = rest.substr(0, std::size_t(room));
      c.say(row, col, part);
      rest.remove_prefix(part.size());
      col += int(part.size());
    }
  }
}

// Waits one step of a retry loop; true when the user pressed Esc during it.
// Only a key typed during the wait counts: the Esc that left the form before
// the store must not make the store's lock give up at its first pause. A
// change of operator typed meanwhile is kept for when the wait is over.
bool escDuringWait(double step) { return keyDuringWait(con::seconds(step)) == con::keys::kEsc; }

bool openLoop(const std::string& path, std::string_view mode, double wait, const std::string& alias,
              const CallerSite& caller) {
  con::Console& c = con::console();
  tb::WorkAreas& wa = tb::workAreas();
  const bool unlimited = wait == 0;
  double left = wait;
  const bool exclusive = !mode.empty() && (mode[0] == 'E' || mode[0] == 'e');
  const std::string file = tableFile(path);
  // Inside a run row 24 says why it stands, from the first refusal on.
  std::optional<std::string> told;
  const auto untold = [&] {
    if (told) c.screen().restoreAll(*told);
  };
  while (unlimited || left > 0) {
    if (tb::WorkArea* open = wa.find(alias)) {
      // Already open under this alias: select it; no second open. (The result
      // is true, whatever an earlier open left in the network-error state.)
      (void)wa.select(open->number());
      return true;
    }
    tb::UseOptions opt;
    opt.alias = alias;
    opt.share = exclusive ? tb::lock::Share::Exclusive : tb::lock::Share::Shared;
    tb::Status s = wa.use(file, opt);
    if (s.isOk()) {
      untold();
      return true;
    }
    // A missing or damaged file is no network error: the run-time error
    // handler has reported it; there is nothing to wait for.
    if (!s.isConflict()) {
      untold();
      return false;
    }
    if (!told && inRun() && con::hasConsole()) {
      told = c.screen().saveAll();
      rowMessage(t852(" NETKO JE ZAUZEO DATOTEKU, PRIČEKAJTE MOLIM ... "));
    }
    if (escDuringWait(kStep)) break;
    left -= kStep;
  }
  untold();
  std::string screen = c.screen().saveAll();
  {
    con::ColourGuard colours(c);
    sayFlowing({{t852("Neuspješno otvaranje-> "), false}, {path, true}, {" <- iz ", false}, {callerText(caller), true}});
  }
  (void)keyDuringWait(left == 0 ? std::nullopt : std::optional<con::Duration>(con::seconds(3)));
  SIGNAL2();
  c.screen().restoreAll(screen);
  return false;
}

}  // namespace

// The common wait of REC_LOCK, ADD_REC, FIL_LOCK and the index locks.
// Only another station's lock is waited for: a failure of the file itself
// (a write that could not be made first) gives up at once.
tb::Status waitFor(const std::function<tb::Status()>& attempt, std::string_view message, double wait) {
  const tb::Status first = attempt();
  if (first.isOk() || !first.isConflict()) return first;
  con::Console& c = con::console();
  const std::string screen = c.screen().saveAll();
  const bool unlimited = wait == 0;
  double left = wait;
  // The message goes up once, when the wait begins; each retry leaves it.
  rowMessage(t852(message));
  tb::Status s = first;
  while (unlimited || left > 0) {
    s = attempt();
    if (s.isOk() || !s.isConflict()) {
      c.screen().restoreAll(screen);
      return s;
    }
    if (escDuringWait(kStep)) break;
    left -= kStep;
  }
  SIGNAL2();
  c.screen().restoreAll(screen);
  return s;
}

bool waitWhileHeld(const std::function<tb::Status()>& attempt, std::string_view message, double wait) {
  return waitFor(attempt, message, wait).isOk();
}

namespace {

// An index page another station is changing is waited for as a record is,
// wherever a program with a screen meets it (a posting run included).
[[maybe_unused]] const bool g_indexWait = [] {
  tb::lock::setLongWait([](const std::function<tb::Status()>& attempt) -> std::optional<tb::Status> {
    if (!con::hasConsole()) return std::nullopt;
    return waitFor(attempt, " NETKO JE ZAUZEO SLOG, PRIČEKAJTE MOLIM ... ", 0);
  });
  return true;
}();

}  // namespace

RunOpens::RunOpens() { ++g_runDepth; }
RunOpens::~RunOpens() { --g_runDepth; }
bool inRun() { return g_runDepth > 0; }

std::string aliasOf(std::string_view path) {
  auto slash = path.find_last_of('\\');
  std::string_view a = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return std::string(a.substr(0, std::min<std::size_t>(a.size(), tb::WorkAreas::kMaxAlias)));
}

bool NET_USE(std::string_view path, std::string_view mode, double wait, CallerSite caller) {
  return openLoop(std::string(path), mode, wait, aliasOf(path), caller);
}

bool NET_USE2(std::string_view path, std::string_view mode, double wait, std::string_view alias,
              CallerSite caller) {
  std::string a(alias.substr(0, std::min<std::size_t>(alias.size(), tb::WorkAreas::kMaxAlias)));
  return openLoop(std::string(path), mode, wait, a, caller);
}

bool openIndex(std::string_view path) { return tb::workAreas().current().openIndex(indexFile(path)).isOk(); }

bool REC_LOCK(double wait) {
  return waitWhileHeld([] { return tb::workAreas().current().lockRecord(); },
                  " NETKO JE ZAUZEO SLOG, PRIČEKAJTE MOLIM ... ", wait);
}

bool ADD_REC(double wait) {
  return waitWhileHeld([] { return tb::workAreas().current().appendBlank(); },
                  " NETKO JE ZAUZEO SLOG, PRIČEKAJTE MOLIM ... ", wait);
}

bool FIL_LOCK(double wait) {
  return waitWhileHeld([] { return tb::workAreas().current().lockFile(); },
                  " NETKO JE ZAUZEO DATOTEKU, PRIČEKAJTE MOLIM ... ", wait);
}

void setPrinterReady(std::function<bool()> ready) { g_printerReady = std::move(ready); }

bool printerReady() { return !g_printerReady || g_printerReady(); }

bool PISAC_SPOJ(double wait) {
  auto ready = [] { return printerReady(); };
  if (ready()) return true;
  con::Console& c = con::console();
  const std::string screen = c.screen().saveAll();
  const bool unlimited = wait == 0;
  double left = wait;
  while (unlimited || left > 0) {
    char secs[16];
    std::snprintf(secs, sizeof secs, "%10.1f", left);
    clearRow(24);
    c.say(24, 20, t852(" PISAČ NIJE UKLJUČEN ") + secs + "  SEKUNDI");
    if (ready()) {
      c.screen().restoreAll(screen);
      return true;
    }
    if (escDuringWait(kStep)) {
      c.screen().restoreAll(screen);
      SIGNAL2();
      return false;
    }
    left -= kStep;
  }
  SIGNAL2();
  c.screen().restoreAll(screen);
  return false;
}

}  // namespace zolt::core
