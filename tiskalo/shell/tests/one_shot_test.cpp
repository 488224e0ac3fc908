// one_shot_test.cpp - what a one-shot "tiskal /PDF" loads, by the dynamic
// loader's own list of the files it opens: the PDF is written without the
// windows module and its toolkit, and without the printer module (the CUPS
// client, cairo), even where a display is named.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tiskalo/engine/job/tests/job_fakes.h"
#include "tiskalo/engine/render/tests/private_cups.h"

namespace tiskalo {
namespace {

// Status and standard error of tiskal run in `folder` with only `env`.
std::pair<int, std::string> RunTiskal(const std::vector<std::string>& args, const std::string& folder,
                                const std::vector<std::string>& env) {
  const std::string program = std::string(ZOLT_BINARY_DIR) + "/bin/tiskal";
  const std::string errors = folder + "/stderr.txt";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    std::vector<char*> argv{const_cast<char*>(program.c_str())}, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::PrivateCups::Slurp(errors)};
}

TEST(TiskalOneShot, PdfJobLoadsNeitherWindowsNorPrinters) {
  test::TempFolder dir;
  dir.Write("1.dok", "\x1b@Racun 1\r\n\f");
  auto [status, loaded] = RunTiskal({"/S", "/FILE", "/PDF", "1.dok"}, dir.Path(),
                              {"LD_DEBUG=files", "DISPLAY=:77", "HOME=" + dir.Path(),
                               "XDG_CONFIG_HOME=" + dir.File("config"), "PATH=/usr/bin:/bin"});
  EXPECT_EQ(status, 0) << loaded;
  EXPECT_TRUE(std::filesystem::exists(dir.File("1.PDF")));
  ASSERT_NE(loaded.find("libdeflate"), std::string::npos) << "no list of loaded files";
  for (const char* file : {"tiskalo_qt.so", "libQt6", "tiskalo_print.so", "libcups", "libcairo"})
    EXPECT_EQ(loaded.find(file), std::string::npos) << file << " loaded";
}

// A paper that cannot be a page is named, with the status of every refused
// job, on every route that lays the file out (PDF, RTF, page files), from
// the command line or from the file's own switch block; nothing is written.
TEST(TiskalOneShot, PaperThatCannotBeAPageIsNamed) {
  const std::string text = "\x1b@Racun br. 18\r\nIznos 10,00\r\n\x0c";
  auto inBand = [&](const std::string& page) { return "\x1b\"/PAGE" + page + "\"" + text; };
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    const char* refused;  // the size named, or null when the job is done
    const char* written;  // the output of a job done
  } cases[] = {
      {"nothing at all, PDF", {"/PDF", "j.dok"}, inBand("0x0"), "0x0", nullptr},
      {"nothing at all, RTF", {"/S", "/RTF", "j.dok"}, inBand("0x0"), "0x0", nullptr},
      {"nothing at all, page files", {"/S", "/FILE", "j.dok"}, inBand("0x0"), "0x0", nullptr},
      {"a tenth of a millimetre, PDF", {"/S", "/PDF", "j.dok"}, inBand("1x1"), "1x1", nullptr},
      {"a tenth of a millimetre on the command line, RTF", {"/RTF", "/PAGE1x1", "j.dok"}, text, "1x1",
       nullptr},
      {"just narrower than a page, page files", {"/FILE", "/PAGE99x2970", "j.dok"}, text, "99x2970", nullptr},
      {"longer than the longest page, PDF", {"/S", "/PDF", "j.dok"}, inBand("2100x50801"), "2100x50801",
       nullptr},
      {"the smallest page, PDF", {"/S", "/PDF", "/FILE", "j.dok"}, inBand("100x100"), nullptr, "j.PDF"},
      {"the largest page, RTF", {"/S", "/RTF", "/FILE", "/PAGE50800x50800", "j.dok"}, text, nullptr, "j.RTF"},
      {"a label, page files", {"/S", "/FILE", "j.dok"}, inBand("800x500"), nullptr, "j.dok_1.emf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder dir;
    const std::string job = dir.File("job");
    std::filesystem::create_directory(job);
    dir.Write("job/j.dok", c.input);
    auto [status, said] = RunTiskal(c.args, job,
                                    {"HOME=" + dir.Path(), "XDG_CONFIG_HOME=" + dir.File("config"),
                                     "CUPS_SERVER=" + dir.File("no-cups.sock"), "PATH=/usr/bin:/bin"});
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(job))
      if (e.path().filename() != "j.dok" && e.path().filename() != "stderr.txt")
        files.push_back(e.path().filename().string());
    if (c.refused) {
      EXPECT_EQ(status, 1);
      EXPECT_NE(said.find("Paper size " + std::string(c.refused) + " cannot be a page: /PAGE takes the width and "
                          "the height in tenths of a millimetre, each from 100 to 50800"),
                std::string::npos)
          << said;
      EXPECT_EQ(said.find("Cannot write"), std::string::npos) << said;
      EXPECT_TRUE(files.empty()) << files.front();
    } else {
      EXPECT_EQ(status, 0) << said;
      EXPECT_EQ(files, std::vector<std::string>{c.written});
    }
  }
}

}  // namespace
}  // namespace tiskalo
