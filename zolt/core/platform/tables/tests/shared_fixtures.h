// shared_fixtures.h - the reference files in the shared folder beside the
// clone (../shared/fixtures/xbase). A clone without that folder skips the
// tests that read them, with the reason; CI has the folder and runs them.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

namespace zolt::testing {

inline std::filesystem::path sharedFixtures() {
  return std::filesystem::path(ZOLT_SHARED_DIR) / "fixtures" / "xbase";
}

inline bool haveSharedFixtures() {
  std::error_code ec;
  return std::filesystem::is_directory(sharedFixtures(), ec);
}

}  // namespace zolt::testing

// Skips the running test when the reference fixtures are not there.
#define ZOLT_SKIP_WITHOUT_SHARED_FIXTURES()                                                            \
  if (!::zolt::testing::haveSharedFixtures())                                                        \
  GTEST_SKIP() << "reference fixtures not found in " << ::zolt::testing::sharedFixtures().string() \
               << " (the shared folder beside the clone); CI runs this test"
