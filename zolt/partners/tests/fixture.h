// fixture.h - a fresh copy of the test demo company as the working folder,
// with the company session's variables set as the main menu has them
// (folders, active partner file KUPCI, active warehouse), a headless console
// and helpers for small fixture tables.
#pragma once
#include <algorithm>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "zolt/core/platform/console/test_kit.h"
#include "zolt/core/platform/expr/variables_resolver.h"
#include "zolt/core/platform/tables/errors.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/text/codepage.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/variables.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/core/util.h"
#include "zolt/partners/files.h"

extern "C" char** environ;

namespace zolt::partners::testing {

namespace fs = std::filesystem;
namespace tb = platform::tables;
using platform::Value;

inline std::string utf8(const std::string& cp852) { return platform::cp::cp852ToUtf8(cp852); }
inline std::string cp(std::string_view u) { return platform::cp::utf8ToCp852(u); }

inline std::string fileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A program run as a process of its own (args[0] is its path), with its
// standard output on a pipe: a second station of the two-station tests.
class Process {
 public:
  explicit Process(std::vector<std::string> args) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    fd_ = fds[0];
  }
  ~Process() { (void)finish(); }
  // Reads until `text` is in the output (or the output ends).
  bool readUntil(const std::string& text) {
    char buf[4096];
    while (out_.find(text) == std::string::npos) {
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) return false;
      out_.append(buf, std::size_t(n));
    }
    return true;
  }
  // Waits for the end; the exit status (-1 when it did not end normally).
  int finish() {
    if (pid_ <= 0) return -1;
    readUntil("\x01never");
    ::close(fd_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = 0;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return status_;
  }
  const std::string& output() const { return out_; }
  // Ends the program at once (a station killed in the middle of its work).
  void kill() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  int status_ = -1;
  std::string out_;
};

// A station program of the build (lines_station, invoice_station ...) as a
// second station: a child process on the company folder `work`, with a
// station folder of its own ("JADRAN\\DBF2B", copied from the company's
// station folder the first time).
inline std::unique_ptr<Process> startStationProgram(const fs::path& work, const std::string& program,
                                                    std::vector<std::string> args) {
  const fs::path own = work / "JADRAN" / "DBF2B";
  if (!fs::exists(own)) fs::copy(work / "JADRAN" / "DBF2", own, fs::copy_options::recursive);
  args.insert(args.begin(), {std::string(ZOLT_BINARY_DIR) + "/bin/" + program, work.string(), "JADRAN\\DBF2B"});
  return std::make_unique<Process>(std::move(args));
}

class PartnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    // A parameterised test's name holds "/".
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    dir_ = fs::temp_directory_path() / ("zolt-partners-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir_);
    fs::copy(std::string(ZOLT_BINARY_DIR) + "/test-demo", dir_, fs::copy_options::recursive);
    fs::current_path(dir_);
    platform::variables().clear();
    (void)tb::workAreas().closeAll();
    tb::workAreas().setVariableLookup(platform::expr::lookupVariable);
    tb::setNetErr(false);
    tb::setRuntimeErrorHandler([this](const tb::Status& s) { errors_.push_back(s.message()); });
    kit_ = std::make_unique<platform::console::TestKit>();
    platform::dates::setToday(platform::dates::fromYmd(2026, 3, 2));
    core::setVarText("MEMVAR", "MEM");
    core::setVarText("DBFVAR", "JADRAN\\DBF");
    core::setVarText("DBF2VAR", "JADRAN\\DBF2");
    setActivePartnerFile("KUPCI", 1);
    setWarehouse("VELEPROD", 1);
  }
  void TearDown() override {
    kit_.reset();
    (void)tb::workAreas().closeAll();
    tb::setRuntimeErrorHandler({});
    platform::dates::setToday(0);
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  static void setWarehouse(const std::string& name, int n) {
    const std::string s = std::to_string(n);
    core::setVarText("SKL_AKT", "skl_" + s);
    core::setVarText("SKL_NAZ", name);
    const char* ix[] = {"s_s1_", "s_n1_", "s_s2_", "s_ea_"};
    for (int i = 0; i < 4; ++i) core::setVarText("SKL_AKI" + std::to_string(i + 1), ix[i] + s);
  }

  fs::path dbf() const { return dir_ / "JADRAN" / "DBF"; }
  fs::path dbf2() const { return dir_ / "JADRAN" / "DBF2"; }

  // A table of DBFVAR from a field list, with rows (field, UTF-8 text) and
  // indexes; for tables whose definitions belong to other modules.
  void fixtureTable(const std::string& name, const std::vector<tb::FieldDef>& fields,
                    const std::vector<std::vector<std::pair<std::string, std::string>>>& rows,
                    const std::vector<std::pair<std::string, std::string>>& indexes = {}) {
    const std::string path = (dbf() / (name + ".dbf")).string();
    ASSERT_TRUE(tb::DbfTable::create(path, fields, true).isOk());
    tb::WorkAreas s;
    ASSERT_TRUE(s.use(path, {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false}).isOk());
    tb::WorkArea& a = s.current();
    for (const auto& row : rows) {
      ASSERT_TRUE(a.appendBlank().isOk());
      for (const auto& [f, v] : row) {
        const tb::FieldDef& def = fields[std::size_t(a.fieldIndex(f))];
        Value val = def.type == 'N' ? Value::number(std::stod(v)) : def.type == 'L' ? Value::logical(v == "T")
                                                                     : Value::character(cp(v));
        ASSERT_TRUE(a.replace(f, val).isOk()) << f;
      }
    }
    bool first = true;
    for (const auto& [file, key] : indexes) {
      ASSERT_TRUE(a.createIndex((dbf() / (file + ".ntx")).string(), key,
                                {.unique = false, .descending = false, .forExpression = {}, .additive = !first})
                      .isOk());
      first = false;
    }
    ASSERT_TRUE(s.closeAll().isOk());
  }

  // Countries: Croatia, Germany (EU), Bosnia and Herzegovina.
  void countries() {
    fixtureTable("ZEMLJE", {{"KRATICA", 'C', 3, 0}, {"VRSTA", 'C', 1, 0}, {"DRZAVA", 'C', 30, 0}},
                 {{{"KRATICA", "HR"}, {"VRSTA", "1"}, {"DRZAVA", "Hrvatska"}},
                  {{"KRATICA", "DE"}, {"VRSTA", "2"}, {"DRZAVA", "Njemačka"}},
                  {{"KRATICA", "BA"}, {"VRSTA", "3"}, {"DRZAVA", "Bosna i Hercegovina"}}});
  }

  // A warehouse table skl_<n> from the stock-card definition, with cards
  // (code, name, second code, stock, group, KONTO).
  struct Card {
    std::string code, name, code2;
    double stock;
    std::string group = "", konto = "";
    double retail = 10;
  };
  void warehouse(int n, const std::vector<Card>& cards) {
    auto def = core::tabledefs::find("skl_" + std::to_string(n));
    ASSERT_TRUE(def);
    const fs::path path = dbf() / ("skl_" + std::to_string(n) + ".dbf");
    for (const auto& p : core::tabledefs::indexPaths(*def, path)) fs::remove(p);
    fs::remove(path);
    ASSERT_TRUE(core::tabledefs::create(*def, path).isOk());
    tb::WorkAreas s;
    ASSERT_TRUE(s.use(path.string(), {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false}).isOk());
    tb::WorkArea& a = s.current();
    for (const auto& p : core::tabledefs::indexPaths(*def, path)) ASSERT_TRUE(a.openIndex(p.string()).isOk());
    for (const Card& c : cards) {
      ASSERT_TRUE(a.appendBlank().isOk());
      (void)a.replace("SIF_PRO1", Value::character(cp(c.code)));
      (void)a.replace("NAZIV1", Value::character(cp(c.name)));
      (void)a.replace("SIF_PRO2", Value::character(cp(c.code2)));
      (void)a.replace("SKL_KOL", Value::number(c.stock));
      (void)a.replace("GR_PR", Value::character(c.group));
      (void)a.replace("KONTO", Value::character(c.konto));
      (void)a.replace("MALO_CIJ", Value::number(c.retail));
    }
    ASSERT_TRUE(s.closeAll().isOk());
  }

  // Opens the active partner table and returns its area.
  tb::WorkArea& partners() {
    EXPECT_TRUE(openActivePartners());
    return tb::workAreas().current();
  }

  // Positions the partner table on a code (order 1); its record number, 0 when absent.
  static std::uint32_t findRecord(tb::WorkArea& p, const std::string& code) {
    (void)tb::workAreas().select(p.number());
    (void)p.setOrder(1);
    (void)p.seek(Value::character(padded(code, 8)));
    return p.found() ? p.recno() : 0;
  }

  // SIFRA1 (trimmed) of every record of a partner file, in record order.
  std::vector<std::string> codesOf(int n) {
    tb::WorkAreas s;
    std::vector<std::string> out;
    if (!s.use((dbf() / ("adr_" + std::to_string(n) + ".dbf")).string()).isOk()) return out;
    tb::WorkArea& a = s.current();
    for ((void)a.goTop(); !a.eof(); (void)a.skip(1)) out.push_back(core::trim(a.get("SIFRA1").text()));
    (void)s.closeAll();
    return out;
  }

  platform::console::TestKit& kit() { return *kit_; }
  std::string row(int r) const { return kit_->screen().rowText(r); }
  void expectScriptClean() {
    for (const auto& f : kit_->report()) ADD_FAILURE() << f;
    EXPECT_TRUE(kit_->scriptDone()) << "keys left in the script";
  }

  fs::path dir_, previous_;
  std::vector<std::string> errors_;
  std::unique_ptr<platform::console::TestKit> kit_;
};

}  // namespace zolt::partners::testing
