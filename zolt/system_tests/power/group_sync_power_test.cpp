// The group sync under the simulated power cut: a run's files (new ones,
// with their folder entries) made durable by one sync of the file system
// are all there after a cut at the run's next write, whatever the cut drops;
// without that sync the same cut loses some of them.
//
// ZOLT_POWER_SEEDS=3,17 replays seeds; ZOLT_POWER_SEEDS_COUNT=300 runs many.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "zolt/core/platform/tables/file.h"
#include "zolt/system_tests/power/power_cut.h"

namespace zolt::power {
namespace {

namespace fs = std::filesystem;
namespace tb = platform::tables;

const std::vector<std::string> kFiles = {"MALO.DBF", "MN.DBF", "POREZ1.DBF", "malo.ntx", "MAL_RBR.DBF"};

std::string contentOf(const std::string& name) { return name + ": " + std::string(200, 'x') + "\n"; }

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class GroupSyncPower : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("zolt_group_sync_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // A tracked run: the files made and written (two writes each), then, with
  // `grouped`, the run's sync; then one more write, where the power fails.
  bool run(bool grouped) {
    std::vector<tb::File> files(kFiles.size());
    tb::beginRunWrites({});
    for (std::size_t i = 0; i < kFiles.size(); ++i) {
      const std::string c = contentOf(kFiles[i]);
      if (!files[i].open((dir / kFiles[i]).string(), tb::OpenMode::Create).isOk()) return false;
      if (!files[i].write(c.data(), 100, 0).isOk() || !files[i].write(c.data() + 100, c.size() - 100, 100).isOk())
        return false;
    }
    if (grouped && !tb::syncRunWrites().isOk()) return false;
    tb::File later;
    if (!later.open((dir / "LATER.DBF").string(), tb::OpenMode::Create).isOk()) return false;
    const bool written = later.write("x", 1, 0).isOk();
    tb::endRunWrites();
    return written;
  }
  // The files of the run missing or not whole after a cut.
  std::string lost() const {
    std::string out;
    for (const std::string& f : kFiles)
      if (!fs::exists(dir / f))
        out += " " + f + " vanished";
      else if (readAll(dir / f) != contentOf(f))
        out += " " + f + " damaged";
    return out;
  }
  fs::path dir;
};

TEST_F(GroupSyncPower, WhatTheGroupSyncCoveredSurvivesTheCut) {
  const ChildRun dry = runCut(0, 0, "group-dry", [&] { return run(true); });
  ASSERT_TRUE(dry.finished) << dry.report;
  ASSERT_EQ(dry.writes, long(2 * kFiles.size() + 1));
  int lossesWithout = 0;
  for (std::uint64_t seed : seeds(10)) {
    for (const bool grouped : {true, false}) {
      fs::remove_all(dir);
      fs::create_directories(dir);
      // The folder itself is on the disk before the run.
      ASSERT_TRUE(tb::syncFolderOf((dir / "x").string()).isOk());
      const ChildRun child = runCut(seed, dry.writes, "group-" + std::to_string(seed), [&] { return run(grouped); });
      ASSERT_TRUE(child.cut) << "ZOLT_POWER_SEEDS=" << seed << "\n" << child.report;
      const std::string gone = lost();
      if (grouped)
        EXPECT_EQ(gone, "") << "ZOLT_POWER_SEEDS=" << seed << ": lost after the group sync\n" << child.report;
      else
        lossesWithout += !gone.empty();
    }
  }
  // The cut is a real one: without the sync it costs the run's files.
  if (seeds(10).size() >= 5) {
    EXPECT_GT(lossesWithout, 0);
  }
}

}  // namespace
}  // namespace zolt::power
