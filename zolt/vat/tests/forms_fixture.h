// forms_fixture.h - small books, partner files and the print of the VAT
// forms on a copy of the test demo company.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/print_control.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/partners/tests/fixture.h"
#include "zolt/vat/forms.h"

namespace zolt::vat::testing {

using namespace zolt::partners::testing;
namespace con = platform::console;
namespace dates = platform::dates;
using platform::DayNumber;

inline DayNumber d(int y, int m, int day) { return dates::fromYmd(y, m, day); }

// A row of a fixture table: its fields, and whether it is marked deleted.
struct FixtureRow {
  std::vector<std::pair<std::string, Value>> fields;
  bool deleted = false;
};
inline Value num(double v) { return Value::number(v); }
inline Value txt(std::string_view v) { return Value::character(cp(v)); }
inline Value day(DayNumber v) { return Value::date(v); }

class VatForms : public PartnerTest {
 protected:
  void SetUp() override {
    PartnerTest::SetUp();
    kit().console().setControlEvaluator(con::expressionControlEvaluator());
    core::setVarText("FIRMA", "JADRAN TRGOVINA");
    core::setVarText("MULICA", "Obala kneza Branimira 14");
    core::setVarText("MMJESTO", "Zadar");
    core::setVarText("MSIFD", "4711");
    core::setVarText("MBRP", "12345678903");
    core::setVarText("NORMAL", "CHR(18)");
    core::setVarText("USKI", "CHR(15)");
    core::setVar("MDATP", Value::date(d(2026, 1, 1)));
    core::setVar("PONAPLATI", Value::logical(false));
  }

  // Table `name` of DBFVAR made anew from its definition with `rows`.
  void table(const std::string& name, const std::vector<FixtureRow>& rows) {
    auto def = core::tabledefs::find(name);
    ASSERT_TRUE(def) << name;
    const fs::path path = dbf() / (name + ".dbf");  // as the installation names it
    for (const auto& p : core::tabledefs::indexPaths(*def, path)) fs::remove(p);
    fs::remove(path);
    ASSERT_TRUE(core::tabledefs::create(*def, path).isOk());
    tb::WorkAreas s;
    ASSERT_TRUE(s.use(path.string(), {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false}).isOk());
    tb::WorkArea& a = s.current();
    for (const auto& p : core::tabledefs::indexPaths(*def, path)) ASSERT_TRUE(a.openIndex(p.string()).isOk());
    for (const FixtureRow& r : rows) {
      ASSERT_TRUE(a.appendBlank().isOk());
      for (const auto& [f, v] : r.fields) ASSERT_TRUE(a.replace(f, v).isOk()) << f;
      if (r.deleted) (void)a.remove();
    }
    ASSERT_TRUE(s.closeAll().isOk());
  }

  // The return of both books over a period, as PDV_GENEU sums them.
  VatReturn returnOf(DayNumber from, DayNumber to, bool paymentBasis = false) {
    VatReturn r;
    r.from = from;
    r.to = to;
    tb::WorkAreas s;
    for (const Book* b : {&issuedBook(), &receivedBook()}) {
      EXPECT_TRUE(s.use((dbf() / (core::upper(b->table.name) + ".dbf")).string()).isOk());
      EXPECT_TRUE(addBook(r, *b, s.current(), {from, to, paymentBasis}));
    }
    (void)s.closeAll();
    return r;
  }

  // The print of `write` into memory, in UTF-8; CR LF as "\n", a CR that
  // prints over the same row as "<CR>", printer codes left out.
  template <class Write>
  std::string printed(Write write) {
    con::Console& c = kit().console();
    c.printFile().openMemory();
    c.routing() = {false, true, true};
    write();
    std::string out = c.printFile().memory();
    (void)c.closePrintFile();
    c.routing() = {};
    std::string plain;
    for (std::size_t i = 0; i < out.size(); ++i) {
      const char ch = out[i];
      if (ch == '\x0f' || ch == '\x12') continue;
      if (ch == '\r') {
        if (i + 1 < out.size() && out[i + 1] == '\n') continue;
        plain += "<CR>";
        continue;
      }
      plain += ch;
    }
    return utf8(plain);
  }

  static std::string golden(const std::string& file) {
    return std::string(ZOLT_SOURCE_DIR) + "/zolt/vat/tests/golden/" + file;
  }
};

// The line of `text` that holds `what` ("" when none).
inline std::string lineWith(const std::string& text, const std::string& what) {
  const std::size_t at = text.find(what);
  if (at == std::string::npos) return {};
  const std::size_t start = text.rfind('\n', at) + 1;
  return text.substr(start, text.find('\n', at) - start);
}

}  // namespace zolt::vat::testing
