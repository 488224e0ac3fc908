// pdf_check_fuzzer.cpp - hostile face names and print files through the PDF
// page writer; every document must pass "qpdf --check" without a warning and
// open in poppler (pdfinfo, and pdftoppm drawing its first page).
//
// Input: one byte n (taken modulo 32), n bytes of face name, then the print
// file. Slow by nature (three programs per input): run it with a time limit
// of its own, for example -max_total_time=600.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tiskalo/engine/pdf/pdf_writer.h"
#include "tiskalo/platform/printer_profile.h"

extern char** environ;

namespace {

// Exit status of a program run with its output discarded.
int Status(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int status = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    // The fuzzer's own timer interrupts the wait now and then.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t faceLength = std::min<std::size_t>(data[0] % 32, size - 1);
  const std::string face(reinterpret_cast<const char*>(data + 1), faceLength);
  const std::string stem = "/tmp/zolt-pdf-check-" + std::to_string(getpid());
  const std::string input = stem + ".prn", output = stem + ".pdf";
  if (FILE* f = std::fopen(input.c_str(), "wb")) {
    std::fwrite(data + 1 + faceLength, 1, size - 1 - faceLength, f);
    std::fclose(f);
  }
  {
    tiskalo::CPrinting job;
    job.m_bSilent = 1;
    job.m_szFont = face;
    job.m_nCharset = job.m_nCharsetUsed = 255;
    if (!job.m_fileIn.OpenRead(input, false) || !job.m_fileOut.OpenWrite(output)) return 0;
    tiskalo::WritePdf(job, tiskalo::platform::capsOf({}));
  }
  // qpdf: 0 clean, 2 errors, 3 warnings; only 0 passes.
  if (Status({"/usr/bin/qpdf", "--check", output}) != 0) std::abort();
  if (Status({"/usr/bin/pdfinfo", output}) != 0) std::abort();
  if (Status({"/usr/bin/pdftoppm", "-q", "-r", "10", "-f", "1", "-l", "1", output, stem}) != 0)
    std::abort();
  std::remove(input.c_str());
  std::remove(output.c_str());
  for (const char* page : {"-1.ppm", "-01.ppm", "-001.ppm", "-0001.ppm"})
    std::remove((stem + page).c_str());
  return 0;
}
