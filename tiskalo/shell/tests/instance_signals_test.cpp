// instance_signals_test.cpp - lock files standing in for named mutexes.
#include "tiskalo/shell/instance_signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "tiskalo/engine/job/tests/job_fakes.h"
#include "tiskalo/shell/startup.h"

namespace tiskalo::shell {
namespace {

TEST(TiskaloInstanceSignals, FlagsExistWhileTheirHolderLives) {
  test::TempFolder dir;
  std::string folder = dir.File("run");
  LockFileSignals resident(folder), other(folder);
  EXPECT_FALSE(other.Exists(kMutexResident));
  ASSERT_TRUE(resident.Create(kMutexResident));
  EXPECT_TRUE(other.Exists(kMutexResident));
  ASSERT_TRUE(other.Create(kMutexResident));  // any number of resident instances
  const std::string file = folder + "/MutexTiskalIsResident.lock";
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  resident.ReleaseAll();
  EXPECT_TRUE(resident.Exists(kMutexResident));
  EXPECT_TRUE(std::filesystem::exists(file)) << "another instance still holds it";
  other.ReleaseAll();
  EXPECT_FALSE(resident.Exists(kMutexResident));
  EXPECT_FALSE(std::filesystem::exists(file)) << "the last holder removes it";

  // A file left by a killed holder is no flag, and is taken up again.
  const int stale = ::open(file.c_str(), O_RDWR | O_CREAT, 0600);
  ::close(stale);
  EXPECT_FALSE(resident.Exists(kMutexResident));
  ASSERT_TRUE(resident.Create(kMutexResident));
  EXPECT_TRUE(other.Exists(kMutexResident));
}

// A holder removing its file while another instance raises the same flag:
// the flag that rises is always one the others can see.
TEST(TiskaloInstanceSignals, RaisingAndRemovingRaceNeverHidesAFlag) {
  test::TempFolder dir;
  const std::string folder = dir.File("run");
  for (int round = 0; round < 200; ++round) {
    LockFileSignals leaving(folder), coming(folder), watcher(folder);
    ASSERT_TRUE(leaving.Create(kMutexResident));
    std::thread release([&] { leaving.ReleaseAll(); });
    ASSERT_TRUE(coming.Create(kMutexResident));
    release.join();
    ASSERT_TRUE(watcher.Exists(kMutexResident)) << "round " << round;
  }
}

// A folder planted where ours would be (/tmp without XDG_RUNTIME_DIR), with
// a held unload flag in it, must not stop our prints: a folder of another
// user, or one that others may write, is neither read nor used.
TEST(TiskaloInstanceSignals, PlantedFolderIsNeverUsed) {
  test::TempFolder dir;
  const struct {
    const char* name;
    uid_t owner;
    mode_t mode;
  } planted[] = {{"another user's folder", 65534, 0755}, {"writable by others", ::getuid(), 0777}};
  for (const auto& k : planted) {
    SCOPED_TRACE(k.name);
    const std::string folder = dir.File(std::string("run-") + k.name[0]);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string flag = folder + "/" + kMutexDestroy + ".lock";
    int fd = ::open(flag.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_SH), 0);  // the planted flag is held
    if (k.owner != ::getuid() && (::chown(folder.c_str(), k.owner, k.owner) != 0 ||
                                  ::fchown(fd, k.owner, k.owner) != 0)) {
      ::close(fd);
      continue;  // only the administrator can give files away
    }
    ASSERT_EQ(::chmod(folder.c_str(), k.mode), 0);
    LockFileSignals victim(folder);
    EXPECT_FALSE(victim.Exists(kMutexDestroy));
    EXPECT_FALSE(victim.Create(kMutexResident));
    ShellJobHooks hooks(&victim, {}, false);
    EXPECT_EQ(hooks.CheckUnloadRequest(), 1) << "printing goes on";
    ::close(fd);
  }
}

TEST(TiskaloInstanceSignals, DefaultFolderIsUnderTheRuntimeFolder) {
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  std::string saved = old ? old : "";
  ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
  EXPECT_EQ(LockFileSignals::DefaultFolder(), "/run/user/1000/tiskalo");
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(LockFileSignals::DefaultFolder(), "/tmp/tiskalo-" + std::to_string(::getuid()));
  if (old) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

}  // namespace
}  // namespace tiskalo::shell
