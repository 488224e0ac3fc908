// station_test.cpp - two workstations as two real processes on one company
// folder, each with its own station folder: new cards with "?" at the same
// time, a card locked by one and changed by the other, two new partner files
// at once.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "zolt/partners/tests/fixture.h"

extern "C" char** environ;

namespace zolt::partners::testing {
namespace {

const std::string kStation = std::string(ZOLT_BINARY_DIR) + "/bin/partners_station";

// A station process with its standard output on a pipe.
class Process {
 public:
  explicit Process(std::vector<std::string> args) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    args.insert(args.begin(), kStation);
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

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  int status_ = -1;
  std::string out_;
};

class StationTest : public PartnerTest {
 protected:
  void SetUp() override {
    PartnerTest::SetUp();
    countries();
    // The second station's own folder.
    fs::copy(dbf2(), dir_ / "JADRAN" / "DBF2B", fs::copy_options::recursive);
  }
  std::vector<std::string> station(int n, std::vector<std::string> rest) {
    rest.insert(rest.begin(), {dir_.string(), n == 1 ? "JADRAN\\DBF2" : "JADRAN\\DBF2B"});
    return rest;
  }
  double counter() {
    tb::WorkAreas s;
    EXPECT_TRUE(s.use((dbf() / "RBR_A_S.dbf").string()).isOk());
    (void)s.current().goTop();
    return s.current().get("RBR_ADR").num();
  }
};

TEST_F(StationTest, NewCardsWithAProposalAtOnceNeverShareACode) {
  const auto before = codesOf(1);
  {
    Process a(station(1, {"codes", "12"}));
    Process b(station(2, {"codes", "12"}));
    ASSERT_EQ(a.finish(), 0) << a.output();
    ASSERT_EQ(b.finish(), 0) << b.output();
  }
  auto codes = codesOf(1);
  ASSERT_EQ(codes.size(), before.size() + 24);
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(std::adjacent_find(codes.begin(), codes.end()), codes.end()) << "a code stored twice";
  double highest = 0;
  for (const auto& c : codes)
    if (!c.empty() && std::all_of(c.begin(), c.end(), ::isdigit)) highest = std::max(highest, std::stod(c));
  EXPECT_EQ(counter(), highest);
  EXPECT_EQ(highest, 144);
}

TEST_F(StationTest, ALockedCardIsWaitedForUntilTheOtherStationLetsGo) {
  Process holder(station(1, {"hold", "4", "1200"}));
  ASSERT_TRUE(holder.readUntil("LOCKED")) << holder.output();
  const auto start = std::chrono::steady_clock::now();
  Process changer(station(2, {"change", "4", "Novi kontakt"}));
  ASSERT_EQ(changer.finish(), 0) << changer.output();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_NE(changer.output().find("WAIT"), std::string::npos) << changer.output();
  EXPECT_NE(changer.output().find(" NETKO JE ZAUZEO SLOG, PRIČEKAJTE MOLIM ... "), std::string::npos);
  EXPECT_NE(changer.output().find("DONE"), std::string::npos);
  ASSERT_EQ(holder.finish(), 0);
  tb::WorkAreas s;
  ASSERT_TRUE(s.use((dbf() / "adr_1.dbf").string()).isOk());
  ASSERT_TRUE(s.current().goTo(4).isOk());
  EXPECT_EQ(core::trim(s.current().get("KONTAKT1").text()), "Novi kontakt");
}

TEST_F(StationTest, TwoNewPartnerFilesAtOnceGetDifferentNumbers) {
  Process a(station(1, {"newfile", "IZVOZ"}));
  Process b(station(2, {"newfile", "UVOZ"}));
  ASSERT_EQ(a.finish(), 0);
  ASSERT_EQ(b.finish(), 0);
  // The last line of each is the new file's alias.
  auto alias = [](const std::string& out) {
    const std::string t = core::rtrim(out.substr(0, out.size() - (!out.empty() && out.back() == '\n')));
    return t.substr(t.rfind('\n') + 1);
  };
  std::set<std::string> files{alias(a.output()), alias(b.output())};
  EXPECT_EQ(files, (std::set<std::string>{"adr_3", "adr_4"}));
  for (const char* f : {"adr_3.dbf", "adr_4.dbf", "a_k1_3.ntx", "a_k1_4.ntx"}) EXPECT_TRUE(fs::exists(dbf() / f)) << f;
  tb::WorkAreas s;
  ASSERT_TRUE(s.use((dbf() / "ADR_ID.dbf").string()).isOk());
  std::set<double> numbers;
  for ((void)s.current().goTop(); !s.current().eof(); (void)s.current().skip(1))
    numbers.insert(s.current().get("IME_DBF").num());
  EXPECT_EQ(numbers, (std::set<double>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace zolt::partners::testing
