// headers.cpp - the document header texts in "ZAGLAV.MEM" (SER_ZAG).
//
// The file of the station folder is used when it exists, else the company
// folder's; it is written back where it was read. Blank offer, delivery-note
// and issue-slip headers start as the invoice lines. The session's header
// variables take the new texts at once.
#include <map>
#include <string>
#include <vector>

#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/alert.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/text/codepage.h"
#include "zolt/core/platform/values/mem_file.h"
#include "zolt/core/platform/values/variables.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/service/common.h"
#include "zolt/service/service.h"

namespace zolt::service {

namespace con = platform::console;
namespace fm = platform::forms;
namespace mf = platform::memfile;
using platform::Value;

namespace {

constexpr int kWidth = 76;

struct Group {
  const char* file;     // variable prefix in the file
  const char* session;  // the session's variable prefix
  int count;
};
constexpr Group kGroups[] = {
    {"ZAGFAK", "FAKZAG", 8}, {"ZAGPRE", "PREZAG", 8}, {"ZAGOTP", "OTPZAG", 8},
    {"ZAGIZD", "IZDZAG", 8}, {"ZAGMAL", "MALZAG", 3}, {"ZAGPMAL", "MALPOD", 3},
};

std::string name(const char* prefix, int i) { return prefix + std::to_string(i); }

std::string screenText(const std::string& s) {
  return core::trim(core::varText("EKR_CP")) == "852" ? platform::cp::sevenBitTo852(s) : s;
}

void declareLines(const char* prefix, int count, std::map<std::string, std::string>& file) {
  for (int i = 1; i <= count; ++i) {
    std::string t = screenText(file[name(prefix, i)]);
    t.resize(kWidth, ' ');
    platform::variables().declarePrivate(name(prefix, i), Value::character(t));
  }
}

bool allBlank(const char* prefix, int count) {
  for (int i = 1; i <= count; ++i)
    if (!core::trim(core::varText(name(prefix, i))).empty()) return false;
  return true;
}

void copyInvoiceLines(const char* prefix) {
  if (!allBlank(prefix, 8)) return;
  for (int i = 1; i <= 8; ++i) core::setVar(name(prefix, i), core::var(name("ZAGFAK", i)));
}

void addLines(fm::Form& f, const char* prefix, int count, int top) {
  for (int i = 1; i <= count; ++i) f.add(top + i - 1, 2, fm::bindVariable(name(prefix, i)));
}

void runForm(fm::Form& f) { f.run({"SER_ZAG", __LINE__, ""}); }

}  // namespace

// Where the header texts live: the station's file when present, else the company's.
std::string headerFile() {
  const std::string station = core::joinWin(core::varText("DBF2VAR"), "ZAGLAV.MEM");
  if (platform::os::fileExists(station)) return station;
  return core::joinWin(core::varText("DBFVAR"), "ZAGLAV.MEM");
}

void SER_ZAG() {
  con::Console& c = con::console();
  const std::string winPath = headerFile();
  std::vector<mf::Variable> entries;
  std::string error;
  if (platform::os::fileExists(winPath) && !mf::read(platform::os::mapPathForOpen(winPath), entries, error)) entries.clear();
  std::map<std::string, std::string> file;
  for (const auto& e : entries) file[e.name] = e.value.text();

  platform::Variables::PrivateScope privates(platform::variables());
  for (const Group& g : kGroups) declareLines(g.file, g.count, file);

  core::SM("ser_set2");
  {
    fm::Form f(c);
    addLines(f, "ZAGFAK", 8, 5);
    runForm(f);
  }
  copyInvoiceLines("ZAGPRE");
  {
    fm::Form f(c);
    addLines(f, "ZAGPRE", 8, 16);
    runForm(f);
  }
  core::SM("ser_set3");
  copyInvoiceLines("ZAGOTP");
  copyInvoiceLines("ZAGIZD");
  {
    fm::Form f(c);
    addLines(f, "ZAGOTP", 8, 5);
    addLines(f, "ZAGIZD", 8, 16);
    runForm(f);
  }
  core::SM("ser_set9");
  {
    fm::Form f(c);
    addLines(f, "ZAGMAL", 3, 6);
    addLines(f, "ZAGPMAL", 3, 15);
    runForm(f);
  }

  // Every header variable, plus whatever else the file held, written back.
  std::map<std::string, Value> out;
  for (const auto& e : entries) out[e.name] = e.value;
  for (const Group& g : kGroups)
    for (int i = 1; i <= g.count; ++i) {
      const Value text = Value::character(core::rtrim(core::varText(name(g.file, i))));
      out[name(g.file, i)] = text;
      // The session's variables are publics: they take the text at once.
      platform::variables().declarePublic(name(g.session, i));
      core::setVar(name(g.session, i), text);
    }
  std::vector<mf::Variable> list;
  for (auto& [n, v] : out) list.push_back({n, v});
  if (!mf::write(platform::os::mapPathForCreate(winPath), list, error))
    con::alertBox(c, cp("Zaglavlja nisu spremljena:;") + error);
}

}  // namespace zolt::service
