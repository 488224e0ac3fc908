// common.cpp - helpers of the service routines.
#include "zolt/service/common.h"

#include "zolt/core/net.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/tables/errors.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"

namespace zolt::service {

std::string tablePath(std::string_view folderVar, std::string_view name) {
  return core::joinWin(core::varText(folderVar), name);
}

namespace {

// The line is padded to 80 columns so that longer text already on row 24 is fully covered. It then
// signals and waits on the keyboard for 3 seconds.
void tellOpenFailure(const core::OpenFailure& f) {
  platform::console::Console& c = platform::console::console();
  platform::console::ScreenGuard guard(c);
  std::string line = core::t852("Neuspješno otvaranje-> ") + f.table + core::t852(" (ne postoji ili je oštećena)");
  line.resize(80, ' ');
  c.say(24, 0, line);
  core::SIGNAL2();
  c.keyboard().wait(platform::console::seconds(3));
}

}  // namespace

core::TableOpen serviceTable(std::string_view folderVar, std::string_view name, std::string_view mode, double wait,
                             std::string_view index) {
  core::TableOpen t{tablePath(folderVar, name)};
  if (!index.empty()) t.indexes.push_back(tablePath(folderVar, index));
  // Exclusive only when the mode starts with 'E' or 'e'. An empty mode, "S" or any other letter
  // opens the table shared.
  t.exclusive = !mode.empty() && (mode[0] == 'E' || mode[0] == 'e');
  t.wait = wait;
  t.tell = tellOpenFailure;
  return t;
}

// Remembers the handler in force so the destructor can put it back. The lambda captures this,
// which is why the class cannot be copied. Each new error overwrites the stored message, so only
// the last one remains.
QuietErrors::QuietErrors() : previous_(tb::runtimeErrorHandler()) {
  tb::setRuntimeErrorHandler([this](const tb::Status& s) { error_ = s.message(); });
}

QuietErrors::~QuietErrors() { tb::setRuntimeErrorHandler(previous_); }

void closeAllTables() { (void)tb::workAreas().closeAll(); }

std::string fieldText(tb::WorkArea& a, std::string_view field) {
  // Returns "" for a missing field and also for a field whose value is not text, such as a number.
  if (a.fieldIndex(field) < 0) return {};
  platform::Value v = a.get(field);
  return v.isText() ? v.text() : std::string();
}

double fieldNumber(tb::WorkArea& a, std::string_view field) {
  if (a.fieldIndex(field) < 0) return 0;
  return a.get(field).num();
}

std::string cp(std::string_view utf8) { return core::t852(utf8); }

}  // namespace zolt::service
