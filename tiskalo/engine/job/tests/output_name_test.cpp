// output_name_test.cpp - output names of PDF and RTF files and the numbered series.
#include "tiskalo/engine/job/output_name.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tiskalo/engine/job/tests/job_fakes.h"

namespace tiskalo {
namespace {

std::tm Noon() {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 0;
  t.tm_mday = 31;
  t.tm_hour = 12;
  t.tm_min = 3;
  t.tm_sec = 9;
  return t;
}

TEST(TiskaloOutputName, BaseNames) {
  test::TempFolder dir;
  std::filesystem::create_directory(dir.File("out"));
  struct Case {
    std::string input, setting, base;
  } cases[] = {
      {"/d/123.dok", "", "/d/123"},
      {"/d/report.html", "", "/d/report.html"},  // ".html" is too long to be cut
      {"/d/a.b", "", "/d/a"},
      {"/d/.dok", "", "/d/.dok"},  // a dot at the start is no extension
      {"/x.y/a", "", "/x.y/a"},    // never cut inside a folder name
      {"/d/123.dok", dir.File("out"), dir.File("out") + "/123"},
      {"/d/123.dok", dir.File("out") + "/", dir.File("out") + "/123"},
      {"/d/123.dok", dir.File("nema") + "/", dir.File("nema") + "/123"},  // a folder, though missing
      {"/d/123.dok", "/srv/pdf/R%date%-%time%", "/srv/pdf/R20260131-120309"},
      {"/d/123.dok", "/srv/pdf/%date%.x", "/srv/pdf/20260131"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OutputBase(c.input, c.setting, Noon()), c.base) << c.input << " / " << c.setting;
}

TEST(TiskaloOutputName, LockedTargetTakesTheNextNumber) {
  test::TempFolder dir;
  std::string base = dir.File("123");
  int holder = ::open((base + ".PDF").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);  // a viewer holding the file

  PrintFile out;
  std::string name;
  ASSERT_TRUE(OpenOutputSeries(out, base, ".PDF", name));
  EXPECT_EQ(name, base + "#1.PDF");
  out.Close();
  ::close(holder);

  ASSERT_TRUE(OpenOutputSeries(out, base, ".PDF", name));
  EXPECT_EQ(name, base + ".PDF");
}

// Without its folder the output is named as asked, not by a numbered
// fallback that could not be written either.
TEST(TiskaloOutputName, AMissingFolderIsNamedAsAsked) {
  test::TempFolder dir;
  dir.Write("datoteka", "x");
  struct Case {
    std::string base, name, fault;
  } cases[] = {
      {"/nonexistent-folder/x/123", "/nonexistent-folder/x/123.RTF", "the folder /nonexistent-folder/x does not exist"},
      {dir.File("datoteka/123"), dir.File("datoteka/123.RTF"), dir.File("datoteka") + " is not a folder"},
  };
  for (const auto& c : cases) {
    PrintFile out;
    std::string name;
    EXPECT_FALSE(OpenOutputSeries(out, c.base, ".RTF", name));
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(OutputFolderFault(name), c.fault);
    EXPECT_FALSE(out.IsOpen());
  }
  EXPECT_EQ(OutputFolderFault(dir.File("123.RTF")), "");
  EXPECT_EQ(OutputFolderFault("123.RTF"), "");
}

}  // namespace
}  // namespace tiskalo
