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

}  // namespace
}  // namespace tiskalo
