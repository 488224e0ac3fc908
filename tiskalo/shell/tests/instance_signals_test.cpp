// instance_signals_test.cpp - lock files standing in for named mutexes.
#include "tiskalo/shell/instance_signals.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tiskalo/engine/job/tests/job_fakes.h"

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
  resident.ReleaseAll();
  EXPECT_TRUE(resident.Exists(kMutexResident));
  other.ReleaseAll();
  EXPECT_FALSE(resident.Exists(kMutexResident));  // a stale file is no flag

  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((folder + "/MutexTiskalIsResident.lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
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
