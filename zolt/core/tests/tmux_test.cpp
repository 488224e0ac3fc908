// tmux_test.cpp - end to end on a real terminal: zolt23w under tmux (80 x 25)
// in a copy of the demo company (build/test-demo: the demo with the lowest
// password cost; the master password comes from build/bin/zolt.conf): log
// in, walk the main menu and "Dokumenti" into a module menu, a second start, "Kraj"; a planted
// master file, Ctrl+L, the too-small notice, a working folder without write
// rights and damaged files. Skipped when tmux is not installed.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "zolt/core/platform/console/tests/tmux_driver.h"

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <vector>

#include "zolt/core/password.h"
#include "zolt/core/platform/tables/tests/ntx_damage.h"
#include "zolt/core/platform/values/mem_file.h"
#include "zolt/core/session.h"
#include "zolt/core/single_instance.h"

namespace {

namespace fs = std::filesystem;
using zolt::platform::console::testing::TmuxDriver;

class SpineTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxDriver::available()) GTEST_SKIP() << "tmux is not installed";
    program_ = std::string(ZOLT_BINARY_DIR) + "/bin/zolt23w";
    ASSERT_TRUE(fs::exists(program_)) << program_;
    dir_ = fs::temp_directory_path() / ("zolt-spine-tmux-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy(std::string(ZOLT_BINARY_DIR) + "/test-demo", dir_ / "demo", fs::copy_options::recursive);
    tmux_ = std::make_unique<TmuxDriver>(dir_);
  }
  void TearDown() override {
    tmux_.reset();
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  // Starts zolt23w in the demo folder in a new tmux session.
  void start(const std::string& s) { ASSERT_TRUE(tmux_->start(s, program_, (dir_ / "demo").string())); }
  std::string pane(const std::string& s) { return tmux_->pane(s); }
  void send(const std::string& s, const std::string& keys) { tmux_->send(s, keys); }
  void type(const std::string& s, const std::string& text) { tmux_->type(s, text); }
  bool waitFor(const std::string& s, const std::string& text, bool present = true) {
    return tmux_->waitFor(s, text, present);
  }
  bool ended(const std::string& s) { return tmux_->waitEnded(s); }
  // A lone Escape is told from the start of a key sequence by a short pause.
  void escape(const std::string& s) {
    send(s, "Escape");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  void chooseFirstCompany(const std::string& s) {
    start(s);
    ASSERT_TRUE(waitFor(s, "Naziv korisnika")) << pane(s);
    send(s, "Enter");
  }
  void login(const std::string& s, const std::string& code, const std::string& password) {
    ASSERT_TRUE(waitFor(s, "P R I J A V A")) << pane(s);
    type(s, code);
    send(s, "Enter");
    type(s, password);
    send(s, "Enter");
  }
  fs::path demo() const { return dir_ / "demo"; }

  std::string program_;
  fs::path dir_;
  std::unique_ptr<TmuxDriver> tmux_;
};

TEST_F(SpineTmux, LoginMainMenuDocumentsSecondStartAndKraj) {
  const std::string a = "a";
  start(a);
  ASSERT_TRUE(waitFor(a, "Naziv korisnika")) << pane(a);
  EXPECT_NE(pane(a).find("PROBA"), std::string::npos);
  send(a, "Enter");
  ASSERT_TRUE(waitFor(a, "P R I J A V A")) << pane(a);
  type(a, "ANA");
  send(a, "Enter");
  type(a, "ana1");
  send(a, "Enter");
  ASSERT_TRUE(waitFor(a, "GLAVNI IZBORNIK")) << pane(a);
  EXPECT_NE(pane(a).find("JADRAN TRGOVINA"), std::string::npos);

  // "Porez EU" opens its menu; Esc goes back to the main menu.
  for (int i = 0; i < 6; ++i) send(a, "Down");
  send(a, "Enter");
  ASSERT_TRUE(waitFor(a, "Knjiga ul. računa")) << pane(a);
  send(a, "Escape");
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  ASSERT_TRUE(waitFor(a, "Knjiga ul. računa", false)) << pane(a);
  // "Dokumenti" and one of its items.
  for (int i = 0; i < 2; ++i) send(a, "Up");
  send(a, "Enter");
  ASSERT_TRUE(waitFor(a, "Otpremnice")) << pane(a);
  send(a, "Down");
  send(a, "Enter");
  ASSERT_TRUE(waitFor(a, "IZDATNICE")) << pane(a);  // the issue-slip menu
  send(a, "Escape");
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  ASSERT_TRUE(waitFor(a, "Završetak rada")) << pane(a);

  // A second copy in the same folder is refused.
  const std::string b = "b";
  start(b);
  ASSERT_TRUE(waitFor(b, "PROGRAM JE VEC POKRENUT!")) << pane(b);
  send(b, "Enter");
  EXPECT_TRUE(ended(b)) << pane(b);

  // Esc moves to "Kraj"; with the second company PROBA the program ends.
  send(a, "Escape");
  // A lone Escape is told from the start of a key sequence by a short pause.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  send(a, "Enter");
  EXPECT_TRUE(ended(a)) << pane(a);
  zolt::core::SingleInstance after;
  EXPECT_TRUE(after.acquire((dir_ / "demo" / zolt::core::kSingleInstanceFile).string()))
      << "the single-instance file is released";
}


// Every file of the demo copy but those the program writes as it runs.
std::map<std::string, std::string> tableBytes(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    const std::string name = e.path().filename().string();
    if (name == zolt::core::kSingleInstanceFile || name == "HELP_F1" || name == "tmux.sock") continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream b;
    b << in.rdbuf();
    out[fs::relative(e.path(), root).string()] = b.str();
  }
  return out;
}

// A saved-variable file with the hash of another password, dropped where
// station users can write, gives them nothing; the installation's master
// password still logs in, and its notice stays readable for the tones' length.
TEST_F(SpineTmux, PlantedMasterFileChangesNothingAndTheMasterNoticeStaysReadable) {
  zolt::core::password::setCost(zolt::core::password::Cost::Min);
  const std::string planted = zolt::core::password::hash("Zlo-1");
  for (const fs::path& where : {demo() / "MASTER.mem", demo() / "JADRAN" / "DBF" / "MASTER.mem"}) {
    std::string error;
    ASSERT_TRUE(zolt::platform::memfile::write(where, {{"MAS_HASH", zolt::platform::Value::character(planted)}}, error));
  }
  const std::string a = "a";
  chooseFirstCompany(a);
  login(a, "IVA", "Zlo-1");
  ASSERT_TRUE(waitFor(a, "POGREŠNA")) << pane(a);
  send(a, "Enter");
  login(a, "IVA", "Glavna-23");
  ASSERT_TRUE(waitFor(a, "Master login !")) << pane(a);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_NE(pane(a).find("Master login !"), std::string::npos) << "gone before a second:\n" << pane(a);
  ASSERT_TRUE(waitFor(a, "GLAVNI IZBORNIK")) << pane(a);
  // Level 1: "Porez EU" is not refused.
  for (int i = 0; i < 6; ++i) send(a, "Down");
  send(a, "Enter");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(pane(a).find("NEMATE OVLAST"), std::string::npos) << pane(a);
}

// Ctrl+L, left with Esc or with a new login, keeps the bar: the next Enter
// runs the item under it (here refused to level 3), never "Kraj".
TEST_F(SpineTmux, CtrlLKeepsTheMenuBar) {
  const std::string a = "a";
  chooseFirstCompany(a);
  login(a, "IVA", "iva3");
  ASSERT_TRUE(waitFor(a, "GLAVNI IZBORNIK")) << pane(a);
  for (int i = 0; i < 6; ++i) send(a, "Down");
  for (bool relogin : {false, true}) {
    send(a, "C-l");
    ASSERT_TRUE(waitFor(a, "PROMJENA OPERATERA")) << pane(a);
    if (relogin) {
      type(a, "IVA");
      send(a, "Enter");
      type(a, "iva3");
      send(a, "Enter");
    } else {
      escape(a);
    }
    ASSERT_TRUE(waitFor(a, "PROMJENA OPERATERA", false)) << pane(a);
    send(a, "Enter");
    ASSERT_TRUE(waitFor(a, "NEMATE OVLAST")) << "relogin " << relogin << "\n" << pane(a);
    send(a, "Enter");
    ASSERT_TRUE(waitFor(a, "NEMATE OVLAST", false)) << pane(a);
  }
  EXPECT_TRUE(tmux_->alive(a));
}

// While the too-small notice covers the screen, keys are dropped: Esc does
// not end the program, Enter does not pick a company, nothing reaches the
// hidden password.
TEST_F(SpineTmux, KeysTypedUnderTheTooSmallNoticeAreDropped) {
  const std::string a = "a";
  start(a);
  ASSERT_TRUE(waitFor(a, "Naziv korisnika")) << pane(a);
  auto resize = [&](int cols, int rows) {
    tmux_->tmux({"resize-window", "-t", a, "-x", std::to_string(cols), "-y", std::to_string(rows)});
  };
  resize(60, 20);
  ASSERT_TRUE(waitFor(a, "Prozor je premalen")) << pane(a);
  escape(a);
  send(a, "Enter");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  resize(80, 25);
  ASSERT_TRUE(waitFor(a, "Naziv korisnika")) << pane(a);
  EXPECT_EQ(pane(a).find("P R I J A V A"), std::string::npos) << pane(a);
  send(a, "Enter");
  ASSERT_TRUE(waitFor(a, "P R I J A V A")) << pane(a);
  type(a, "ANA");
  send(a, "Enter");
  resize(60, 20);
  ASSERT_TRUE(waitFor(a, "Prozor je premalen")) << pane(a);
  type(a, "xyz");
  send(a, "Enter");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  resize(80, 25);
  ASSERT_TRUE(waitFor(a, "P R I J A V A")) << pane(a);
  type(a, "ana1");
  send(a, "Enter");
  ASSERT_TRUE(waitFor(a, "GLAVNI IZBORNIK")) << pane(a);
}

// A working folder that cannot be written is named; not "already running".
TEST_F(SpineTmux, AWorkingFolderWithoutWriteRightsIsNamed) {
  // The administrator may write anything: as root the program runs as an
  // ordinary station user, from a folder of the test's own under /tmp that
  // the user can reach wherever the clone and TMPDIR are (a clone in root's
  // home is closed to others), with its own copy of the program.
  const bool root = ::geteuid() == 0;
  fs::path station = demo(), program = program_;
  struct Own {
    std::string dir;
    ~Own() {
      std::error_code ec;
      if (!dir.empty()) fs::remove_all(dir, ec);
    }
  } own;
  if (root) {
    char pattern[] = "/tmp/zolt-station-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    own.dir = pattern;
    fs::permissions(own.dir, fs::perms(0755));
    station = fs::path(own.dir) / "demo";
    program = fs::path(own.dir) / "zolt23w";
    fs::copy(demo(), station, fs::copy_options::recursive);
    fs::copy_file(program_, program);
    fs::permissions(station, fs::perms(0755));
    const std::string reach = "setpriv --reuid=65534 --regid=65534 --clear-groups test -x " + program.string() +
                              " -a -r " + (station / "KORISNIK.dbf").string();
    if (std::system(reach.c_str()) != 0) GTEST_SKIP() << "the station user (65534) cannot reach " << own.dir;
  }
  const fs::path lockFile = station / zolt::core::kSingleInstanceFile;
  struct Case {
    const char* what;
    std::function<void()> deny;
    const char* message;
  };
  auto denyFolder = [&] {
    fs::permissions(station, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                 fs::perms::others_exec, fs::perm_options::replace);
  };
  auto denyFile = [&] {
    fs::permissions(station, fs::perms::all, fs::perm_options::add);
    std::ofstream(lockFile).put('\0');
    fs::permissions(lockFile, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::replace);
  };
  const Case cases[] = {
      {"folder", denyFolder, "U radnu mapu nije moguće pisati"},
      {"file left by another user", denyFile, "nije moguće otvoriti za pisanje"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.deny();
    const std::string a = "w" + std::to_string(n++);
    std::vector<std::string> argv{"-f", "/dev/null", "new-session", "-d", "-s", a, "-x", "80", "-y", "25",
                                  "-c", station.string()};
    if (root) argv.insert(argv.end(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    argv.insert(argv.end(), {"env", "LANG=C.UTF-8", "LC_ALL=", program.string()});
    tmux_->tmux(argv, nullptr, false);
    ASSERT_TRUE(waitFor(a, c.message)) << pane(a);
    EXPECT_NE(pane(a).find(station.filename().string()), std::string::npos) << pane(a);
    EXPECT_EQ(pane(a).find("POKRENUT"), std::string::npos) << pane(a);
    send(a, "Enter");
    EXPECT_TRUE(ended(a)) << pane(a);
  }
  fs::permissions(station, fs::perms::owner_all, fs::perm_options::add);
}

// Damaged demo copies: each gives its Croatian message naming the file; the
// program goes on or ends cleanly; no table changes. One test per copy, so
// they run side by side.
struct Damage {
  const char* name;
  std::function<void(const fs::path&)> damage;
  // Steps: "key:<tmux key>", "text:<typed>", "see:<text on screen>", "esc", "ended".
  std::vector<std::string> steps;
};

void cut(const fs::path& p, std::uintmax_t size) { fs::resize_file(p, size); }

const std::vector<Damage>& damages() {
  static const std::vector<Damage> all = {
      {"CompanyTableMissing", [](const fs::path& d) { fs::remove(d / "KORISNIK.dbf"); },
       {"see:Nedostaje datoteka", "see:KORISNIK.dbf", "key:Enter", "ended"}},
      {"CompanyTableCutInsideARecord",
       [](const fs::path& d) { cut(d / "KORISNIK.dbf", fs::file_size(d / "KORISNIK.dbf") - 20); },
       {"see:Datoteka je skraćena", "see:KORISNIK.dbf", "see:sigurnosne kopije", "key:Enter", "ended"}},
      {"OperatorTableCutInsideItsHeader", [](const fs::path& d) { cut(d / "JADRAN" / "DBF" / "OPER.dbf", 40); },
       {"see:Naziv korisnika", "key:Enter", "see:Datoteka je skraćena", "see:OPER.dbf", "key:Enter",
        "see:Naziv korisnika", "esc", "ended"}},
      {"DamagedPageOfTheOperatorIndex",
       [](const fs::path& d) { ASSERT_TRUE(zolt::testing::damageNtxRootPage(d / "JADRAN" / "DBF" / "oper.ntx")); },
       {"see:Naziv korisnika", "key:Enter", "see:P R I J A V A", "text:XYZ", "key:Enter", "see:Oštećen indeks",
        "see:oper.ntx", "see:Reorganizacija", "key:Enter", "see:POGREŠNA", "key:Enter", "text:ANA", "key:Enter",
        "text:ana1", "key:Enter", "see:GLAVNI IZBORNIK", "esc", "key:Enter", "ended"}},
      {"HelpMemoMissing", [](const fs::path& d) { fs::remove(d / "MEM" / "F1_HELP.dbt"); },
       {"see:Naziv korisnika", "key:Enter", "see:P R I J A V A", "text:ANA", "key:Enter", "text:ana1", "key:Enter",
        "see:GLAVNI IZBORNIK", "key:F1", "see:POMOĆ NIJE DOSTUPNA", "see:F1_HELP.dbt", "esc",
        "see:GLAVNI IZBORNIK", "esc", "key:Enter", "ended"}},
      {"ScreenImageMissing", [](const fs::path& d) { fs::remove(d / "MEM" / "master23.mem"); },
       {"see:Naziv korisnika", "key:Enter", "see:P R I J A V A", "text:ANA", "key:Enter", "text:ana1", "key:Enter",
        "see:Nedostaje datoteka", "see:master23.mem", "key:Enter", "see:Adresar", "esc", "key:Enter", "ended"}},
      {"RightsTableMissing", [](const fs::path& d) { fs::remove(d / "JADRAN" / "DBF" / "PRIORIT.dbf"); },
       {"see:Naziv korisnika", "key:Enter", "see:P R I J A V A", "text:IVA", "key:Enter", "text:iva3", "key:Enter",
        "see:GLAVNI IZBORNIK", "key:Down", "key:Down", "key:Down", "key:Down", "key:Down", "key:Down", "key:Enter",
        "see:Nedostaje datoteka", "see:priorit.dbf", "key:Enter", "see:GLAVNI IZBORNIK", "esc", "key:Enter",
        "ended"}},
  };
  return all;
}

class SpineTmuxDamage : public SpineTmux, public ::testing::WithParamInterface<Damage> {};

TEST_P(SpineTmuxDamage, ToldInCroatianAndNothingChanges) {
  GetParam().damage(demo());
  const auto before = tableBytes(demo());
  const std::string s = "d";
  start(s);
  for (const std::string& step : GetParam().steps) {
    SCOPED_TRACE(step);
    if (step.rfind("see:", 0) == 0) {
      ASSERT_TRUE(waitFor(s, step.substr(4))) << pane(s);
    } else if (step.rfind("key:", 0) == 0) {
      send(s, step.substr(4));
    } else if (step.rfind("text:", 0) == 0) {
      type(s, step.substr(5));
    } else if (step == "esc") {
      escape(s);
    } else if (step == "ended") {
      ASSERT_TRUE(ended(s)) << pane(s);
    }
  }
  EXPECT_TRUE(tableBytes(demo()) == before) << "a file changed";
}

INSTANTIATE_TEST_SUITE_P(DamagedDemo, SpineTmuxDamage, ::testing::ValuesIn(damages()),
                         [](const ::testing::TestParamInfo<Damage>& i) { return std::string(i.param.name); });

}  // namespace
