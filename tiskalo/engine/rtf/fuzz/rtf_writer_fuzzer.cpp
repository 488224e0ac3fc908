// rtf_writer_fuzzer.cpp - arbitrary print files through the RTF writer.
//
// Every input must give a document whose groups all close, without crashing;
// the output goes to memory.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tiskalo/engine/rtf/rtf_writer.h"
#include "tiskalo/platform/printer_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/zolt-rtf-fuzz-" + std::to_string(getpid()) + ".prn";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  tiskalo::CPrinting job;
  job.m_bSilent = 1;
  if (!job.m_fileIn.OpenRead(path, false)) return 0;
  std::string out;
  tiskalo::WriteRtf(job, tiskalo::platform::capsOf({}), out);
  job.m_fileIn.Close();
  std::remove(path.c_str());
  int depth = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\\') ++i;
    else if (out[i] == '{') ++depth;
    else if (out[i] == '}' && --depth < 0) std::abort();
  }
  if (depth != 0) std::abort();
  return 0;
}
