// service_fixture.h - the demo company JADRAN as a running session would set
// it up (folders, settings variables, level 1), on a fresh copy of the test
// demo; helpers to read tables back and to act as a second station.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "zolt/core/net.h"
#include "zolt/core/session.h"
#include "zolt/core/tests/demo_fixture.h"
#include "zolt/core/util.h"

namespace zolt::service::testing {

namespace tb = platform::tables;
namespace con = platform::console;
using platform::Value;

class ServiceTest : public core::testing::DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    core::declareSettings();
    core::setVarText("MEMVAR", "MEM");
    core::setVarText("DBFVAR", "JADRAN\\DBF");
    core::setVarText("DBF2VAR", "JADRAN\\DBF2");
    core::setVarText("FIRMA", "JADRAN TRGOVINA");
    core::setVarText("PRIORITY", "1");
    core::setVar("MREZA", Value::logical(false));
    core::setVar("KOR_REC", Value::number(1));
    (void)tb::workAreas().select(0);
    if (core::NET_USE("JADRAN\\DBF2\\setup")) core::readSettings();
    (void)tb::workAreas().closeAll();
    kit().console().settings().confirm = true;
  }

  std::string dbf(const std::string& name) const { return (dir_ / "JADRAN" / "DBF" / name).string(); }
  std::string dbf2(const std::string& name) const { return (dir_ / "JADRAN" / "DBF2" / name).string(); }

  // Calls `each` on every record of a table opened on its own (no index).
  static void forEach(const std::string& path, const std::function<void(tb::WorkArea&)>& each) {
    tb::WorkAreas wa;
    ASSERT_TRUE(wa.use(path).isOk()) << path;
    tb::WorkArea& a = wa.current();
    for (tb::Status s = a.goTop(); s.isOk() && !a.eof(); s = a.skip()) each(a);
    (void)wa.closeAll();
  }
  static std::uint32_t records(const std::string& path) {
    tb::WorkAreas wa;
    EXPECT_TRUE(wa.use(path).isOk()) << path;
    const std::uint32_t n = wa.current().recordCount();
    (void)wa.closeAll();
    return n;
  }
  static std::string text(tb::WorkArea& a, const char* field) { return core::trim(a.get(field).text()); }
  static std::string bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // A checkpoint that passes when the screen shows `what` (UTF-8).
  void expectScreen(const std::string& label, const std::string& what) {
    kit().check(label, [what](const con::Screen& s) {
      return s.dump().find(what) != std::string::npos ? "" : "no \"" + what + "\" on\n" + s.dump();
    });
  }
};

}  // namespace zolt::service::testing
